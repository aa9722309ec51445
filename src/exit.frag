// ==== src/exit.frag：出口風光 ====
// 旅程結束後走出通道看到的風景圖。圖片本身放在 uTex，uUV 是要顯示的那一塊
// （左、上、寬、高，y 朝下）。四種效果加一個呼吸，全部跟著 uCloud / uGlow 淡入：
// 1 起伏（雲狀的地方微微晃動）2 飄雲 3 光束 4 星芒 5 呼吸。
// uCloud = uGlow = 0 的第一格，畫面就是圖片原樣。
// 註解只寫在 "//" 之後：送進顯示卡之前會被刪掉。
#version 330 core

in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uTex;
uniform int uSrgb;
uniform vec4 uUV;
uniform vec2 uRes;
uniform float uT;
uniform float uCloud;
uniform float uGlow;

// smoothstep 照公式算，第一個邊比第二個大時就是下降的邊。
float sstep(float e0, float e1, float x) {
    float s = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// 二維點雜湊到 0..1。
float h21(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// 數值雜訊：格子四角的雜湊值，用 f·f·(3 − 2f) 雙線性混合。
float vn(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float a = h21(i);
    float b = h21(i + vec2(1.0, 0.0));
    float c = h21(i + vec2(0.0, 1.0));
    float d = h21(i + vec2(1.0, 1.0));
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// 四層碎形雜訊。
float fbm(vec2 p) {
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4; i++) {
        s += a * vn(p);
        p = p * 2.03 + vec2(17.1, 9.7);
        a *= 0.5;
    }
    return s;
}

// 取樣圖片；sRGB 材質取出來是線性值，先轉回編碼值，後面的算法兩種情況都一樣。
vec3 picture(vec2 uv) {
    vec3 c = texture(uTex, uv).rgb;
    if (uSrgb == 1) {
        vec3 lo = 12.92 * c;
        vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
        c = mix(hi, lo, vec3(lessThan(c, vec3(0.0031308))));
    }
    return c;
}

float luma(vec3 c) {
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// 像雲的程度：亮而且淡的顏色。
float cloudness(vec3 c) {
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float sat = (mx - mn) / max(mx, 0.001);
    return smoothstep(0.42, 0.78, luma(c)) * (1.0 - smoothstep(0.10, 0.30, sat));
}

// 一層雲：x 是濃度，y 是受光（上緣亮、下緣暗）。
vec2 cloudLayer(vec2 p, float t, float speed, float threshold) {
    vec2 w = vec2(fbm(0.55 * p + vec2(0.35 * speed * t, 0.0)),
                  fbm(0.55 * p + vec2(4.1, 2.7) - vec2(0.0, 0.25 * speed * t)));
    vec2 pp = p - vec2(speed * t, 0.0) + 1.3 * (w - 0.5);
    float d = fbm(pp);
    float above = fbm(pp + vec2(0.0, -0.10));
    float density = smoothstep(threshold, threshold + 0.20, d);
    float light = clamp((d - above) * 5.0 + 0.55, 0.0, 1.0);
    return vec2(density, light);
}

void main() {
    // 視窗裡的位置 0..1，y 朝下。
    vec2 s = vec2(vUv.x * 0.5 + 0.5, 0.5 - vUv.y * 0.5);
    float asp = uRes.x / max(uRes.y, 1.0);
    vec2 uv = uUV.xy + s * uUV.zw;
    float t = uT;

    // 1 起伏：只有像雲的地方會動，最多約顯示範圍的 1%。
    vec3 c0 = picture(uv);
    float cl = cloudness(c0) * uCloud;
    vec2 q = uv * vec2(4.0 * asp, 4.0);
    vec2 d = vec2(fbm(q + vec2(0.09 * t, 0.02 * t)),
                  fbm(q + vec2(5.2, 1.3) - vec2(0.075 * t, -0.03 * t))) - 0.5;
    vec3 c = picture(uv + d * 0.010 * cl * uUV.zw);

    // 2 飄雲：遠近兩層往右飄，左右兩邊和下方多，上方中間留白。
    vec2 sp = s * vec2(asp, 1.0);
    float side = sstep(0.26, 0.0, min(s.x, 1.0 - s.x));
    float clear = 1.0 - 0.75 * (1.0 - smoothstep(0.14, 0.32, abs(s.x - 0.5)))
                             * (1.0 - smoothstep(0.42, 0.62, s.y));
    vec3 shade = vec3(0.70, 0.76, 0.88);
    vec3 lit = vec3(1.0, 0.99, 0.97);
    vec2 far = cloudLayer(3.4 * sp + vec2(3.0, 7.0), t, 0.05, 0.50);
    float farWeight = (0.30 + 0.45 * side) * clear;
    c = mix(c, mix(shade, lit, far.y), far.x * farWeight * 0.50 * uCloud);
    vec2 near = cloudLayer(2.0 * sp + vec2(11.0, 2.0), t, 0.075, 0.52);
    float nearWeight = max(smoothstep(0.58, 0.98, s.y), 0.8 * side) * clear;
    c = mix(c, mix(shade, lit, near.y), near.x * nearWeight * 0.78 * uCloud);

    // 3 光束：從畫面上方正中外面射下來，慢慢擺動、明滅。
    vec2 v = (s - vec2(0.5, -0.32)) * vec2(asp, 1.0);
    float angle = atan(v.x, v.y) + 0.04 * sin(0.07 * t);
    float dist = length(v);
    float k = 9.0 * angle;
    float id = floor(k);
    float fk = fract(k);
    float beams = 0.0;
    for (int j = -1; j <= 1; j++) {
        float n = id + float(j);
        float width = 0.18 + 0.25 * h21(vec2(n, 3.7));
        float centre = 0.5 + 0.6 * (h21(vec2(n, 7.1)) - 0.5);
        float x = fk - float(j) - centre;
        float shape = exp(-x * x / (0.08 * width * width));
        float wave = 0.5 + 0.5 * sin(t * (0.35 + 0.5 * h21(vec2(n, 1.9))) + 6.283 * h21(vec2(n, 5.3)));
        float pulse = 0.35 + 0.65 * wave * wave;
        float shines = step(0.45, h21(vec2(n, 9.4)));
        beams += shape * pulse * shines;
    }
    float cone = 1.0 - smoothstep(0.55, 1.05, abs(angle));
    float falloff = exp(-1.15 * max(dist - 0.32, 0.0));
    c += vec3(1.0, 0.95, 0.82) * beams * cone * falloff * 0.20 * uGlow;

    // 4 星芒：只在圖片亮的地方閃。
    float lum = luma(c0);
    vec2 g = s * vec2(asp, 1.0) * 26.0;
    vec2 base = floor(g);
    float glints = 0.0;
    for (int yy = -1; yy <= 1; yy++) {
        for (int xx = -1; xx <= 1; xx++) {
            vec2 cell = base + vec2(float(xx), float(yy));
            vec2 o = g - (cell + vec2(h21(cell + 0.3), h21(cell + 7.7)));
            float phase = 6.283 * h21(cell + 2.1);
            float rate = 0.4 + 0.9 * h21(cell + 4.4);
            // max(sin, 0) 的 40 次方，用連乘算（x^8 · x^32）。
            float tw1 = max(sin(t * rate + phase), 0.0);
            float tw2 = tw1 * tw1;
            float tw8 = tw2 * tw2;
            tw8 *= tw8;
            float tw32 = tw8 * tw8;
            tw32 *= tw32;
            float twinkle = tw8 * tw32;
            // 兩道十字光：e^a · e^b 合成 e^(a + b)。
            vec2 ao = abs(o);
            float cross = exp(-22.0 * ao.x - 2.6 * ao.y) + exp(-22.0 * ao.y - 2.6 * ao.x);
            float core = exp(-60.0 * dot(o, o));
            float lit_cell = step(0.55, h21(cell + 5.5));
            glints += lit_cell * twinkle * (0.55 * cross + core);
        }
    }
    c += vec3(1.0, 0.97, 0.88) * glints * smoothstep(0.45, 0.8, lum) * 0.9 * uGlow;

    // 5 呼吸
    c *= 1.0 + 0.025 * sin(0.45 * t) * uGlow;

    fragColor = vec4(min(c, vec3(1.0)), 1.0);
}
