// ==== src/exit.frag：出口風光 ====
// 旅程結束後走出通道看到的風景圖。圖片本身放在 uTex，uUV 是要顯示的那一塊
// （左、上、寬、高，y 朝下）。四種效果加一個呼吸，全部跟著 uCloud / uGlow 淡入：
// 1 起伏（雲狀的地方微微晃動）2 飄雲 3 光束 4 星芒 5 呼吸。
// uCloud = uGlow = 0 的第一格，畫面就是圖片原樣。
// 註解只寫在 "//" 之後：送進顯示卡之前會被刪掉。
// 程式變體：主程式在 #version 之後加上 #define（軟體繪圖會把分支兩邊都跑）：
//   EXIT_SRGB  1 材質可能是 sRGB（照 uSrgb 轉換），0 一定不是
//   EXIT_CLOUD 1 起伏與飄雲（uCloud > 0），0 編掉
//   EXIT_GLOW  1 光束、星芒與呼吸（uGlow > 0），0 編掉
//   EXIT_TABLE 1 不畫圖：畫一張雜湊表（視窗大小變了才重畫），CPU 讀回去，
//              每格再從它算出 uTable，光束與星芒就不必每個像素再算雜湊和 sin。
// 雜湊表的第 0 列：光束 n（-16..15）在 x = n + 16：0.08·寬²、中心、±明滅速度（負 = 不發亮）、相位。
// 第 1 列起：星芒格子 (x, y) 在 (x + 1, y + 2)：星芒位置、相位、±閃爍速度（負 = 不閃）。
// uTable 同樣排列：光束是 0.08·寬²、中心、明滅 × 是否發亮；星芒是位置、閃爍 × 是否發亮。
#version 330 core

#ifndef EXIT_SRGB
#define EXIT_SRGB 1
#endif
#ifndef EXIT_CLOUD
#define EXIT_CLOUD 1
#endif
#ifndef EXIT_GLOW
#define EXIT_GLOW 1
#endif
#ifndef EXIT_TABLE
#define EXIT_TABLE 0
#endif

in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uTex;
uniform int uSrgb;
uniform vec4 uUV;
uniform vec2 uRes;
uniform float uT;
uniform float uCloud;
uniform float uGlow;
uniform sampler2D uTable;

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

// 同一個 x 的兩個點 p 與 (p.x, ya) 的數值雜訊，ya 在 p.y 之下不到一格：
// 兩格共用 x 與一列（或全部）的格點雜湊，結果與分開算一樣。
vec2 vnPair(vec2 p, float ya) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = h21(i);
    float b = h21(i + vec2(1.0, 0.0));
    float c = h21(i + vec2(0.0, 1.0));
    float d = h21(i + vec2(1.0, 1.0));
    float e = h21(i + vec2(0.0, -1.0));
    float g = h21(i + vec2(1.0, -1.0));
    float row0 = mix(a, b, w.x);
    float row1 = mix(c, d, w.x);
    float rowm = mix(e, g, w.x);
    float iy = floor(ya);
    float fy = fract(ya);
    float wy = fy * fy * (3.0 - 2.0 * fy);
    bool same = iy == i.y;
    return vec2(mix(row0, row1, w.y), mix(same ? row0 : rowm, same ? row1 : row0, wy));
}

// fbm(p) 與 fbm(p + (0, -dy))（0 < dy，四層後仍不到一格）一起算。
vec2 fbmPair(vec2 p, float dy) {
    vec2 s = vec2(0.0);
    float a = 0.5;
    float ya = p.y - dy;
    for (int i = 0; i < 4; i++) {
        s += a * vnPair(p, ya);
        p = p * 2.03 + vec2(17.1, 9.7);
        ya = ya * 2.03 + 9.7;
        a *= 0.5;
    }
    return s;
}

// 取樣圖片；sRGB 材質取出來是線性值，先轉回編碼值，後面的算法兩種情況都一樣。
vec3 picture(vec2 uv) {
    vec3 c = texture(uTex, uv).rgb;
#if EXIT_SRGB
    if (uSrgb == 1) {
        vec3 lo = 12.92 * c;
        vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
        c = mix(hi, lo, vec3(lessThan(c, vec3(0.0031308))));
    }
#endif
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
    vec2 da = fbmPair(pp, 0.10);
    float d = da.x;
    float above = da.y;
    float density = smoothstep(threshold, threshold + 0.20, d);
    float light = clamp((d - above) * 5.0 + 0.55, 0.0, 1.0);
    return vec2(density, light);
}

#if EXIT_TABLE
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    if (at.y == 0) {
        float n = float(at.x - 16);
        float width = 0.18 + 0.25 * h21(vec2(n, 3.7));
        float centre = 0.5 + 0.6 * (h21(vec2(n, 7.1)) - 0.5);
        float rate = 0.35 + 0.5 * h21(vec2(n, 1.9));
        float shines = step(0.45, h21(vec2(n, 9.4)));
        fragColor = vec4(0.08 * width * width, centre, shines > 0.5 ? rate : -rate, 6.283 * h21(vec2(n, 5.3)));
        return;
    }
    vec2 cell = vec2(float(at.x - 1), float(at.y - 2));
    vec2 pos = cell + vec2(h21(cell + 0.3), h21(cell + 7.7));
    float phase = 6.283 * h21(cell + 2.1);
    float rate = 0.4 + 0.9 * h21(cell + 4.4);
    float lit_cell = step(0.55, h21(cell + 5.5));
    fragColor = vec4(pos, phase, lit_cell > 0.5 ? rate : -rate);
}
#else
void main() {
    // 視窗裡的位置 0..1，y 朝下。
    vec2 s = vec2(vUv.x * 0.5 + 0.5, 0.5 - vUv.y * 0.5);
    float asp = uRes.x / max(uRes.y, 1.0);
    vec2 uv = uUV.xy + s * uUV.zw;
    float t = uT;

    vec3 c0 = picture(uv);
    vec3 c = c0;
#if EXIT_CLOUD
    // 1 起伏：只有像雲的地方會動，最多約顯示範圍的 1%。
    float cl = cloudness(c0) * uCloud;
    vec2 q = uv * vec2(4.0 * asp, 4.0);
    vec2 d = vec2(fbm(q + vec2(0.09 * t, 0.02 * t)),
                  fbm(q + vec2(5.2, 1.3) - vec2(0.075 * t, -0.03 * t))) - 0.5;
    c = picture(uv + d * 0.010 * cl * uUV.zw);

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
#endif

#if EXIT_GLOW
    // 3 光束：從畫面上方正中外面射下來，慢慢擺動、明滅。
    vec2 v = (s - vec2(0.5, -0.32)) * vec2(asp, 1.0);
    float angle = atan(v.x, v.y) + 0.04 * sin(0.07 * t);
    float dist = length(v);
    float k = 9.0 * angle;
    float id = floor(k);
    float fk = fract(k);
    float beams = 0.0;
    for (int j = -1; j <= 1; j++) {
        vec4 b = texelFetch(uTable, ivec2(clamp(int(id) + j + 16, 0, 31), 0), 0);
        float x = fk - float(j) - b.y;
        beams += exp(-x * x / b.x) * b.z;
    }
    float cone = 1.0 - smoothstep(0.55, 1.05, abs(angle));
    float falloff = exp(-1.15 * max(dist - 0.32, 0.0));
    c += vec3(1.0, 0.95, 0.82) * beams * cone * falloff * 0.20 * uGlow;

    // 4 星芒：只在圖片亮的地方閃。
    float lum = luma(c0);
    vec2 g = s * vec2(asp, 1.0) * 26.0;
    ivec2 base = ivec2(floor(g)) + ivec2(1, 2);
    ivec2 top = textureSize(uTable, 0) - 1;
    float glints = 0.0;
    for (int yy = -1; yy <= 1; yy++) {
        for (int xx = -1; xx <= 1; xx++) {
            vec3 cell = texelFetch(uTable, clamp(base + ivec2(xx, yy), ivec2(0, 1), top), 0).rgb;
            vec2 o = g - cell.xy;
            // 兩道十字光：e^a · e^b 合成 e^(a + b)。
            vec2 ao = abs(o);
            float cross = exp(-22.0 * ao.x - 2.6 * ao.y) + exp(-22.0 * ao.y - 2.6 * ao.x);
            float core = exp(-60.0 * dot(o, o));
            glints += cell.z * (0.55 * cross + core);
        }
    }
    c += vec3(1.0, 0.97, 0.88) * glints * smoothstep(0.45, 0.8, lum) * 0.9 * uGlow;

    // 5 呼吸
    c *= 1.0 + 0.025 * sin(0.45 * t) * uGlow;
#endif

    fragColor = vec4(min(c, vec3(1.0)), 1.0);
}
#endif
