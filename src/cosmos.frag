// ==== src/cosmos.frag：宇宙背景 ====
// 全部用算的，沒有任何圖片。註解只寫在 "//" 之後：送進顯示卡之前會被刪掉。
// 每個場景各自編成一個程式：主程式在 #version 之後加上 "#define SCENE n"，
// 只有那一個場景的程式碼會被編進去（軟體繪圖會把分支兩邊都跑）。
// uStage：0 只畫一個場景；1 交叉淡化的前半：場景 A 未經色調對應寫進浮點畫布；
//         2 交叉淡化的後半：讀回 A，與本場景（B）混合後再做色調對應；
//         3 流星（19）與星系群（23）：不畫圖，把種子 uSeedA 的雜湊值寫進一張小表，
//           CPU 讀回去，每格從它算出整格都一樣的值（uMeteor*、uField*）。
// 流星（19）與星系群（23）另有只畫前 SCENE_ITEMS 顆的程式："#define SCENE_ITEMS n"；
// CPU 把畫面分成幾塊，每塊只把照得到那塊的幾顆排在陣列前面，用夠用的那個程式畫。
#version 330 core

#ifndef SCENE
#define SCENE 0
#endif
#ifndef SCENE_ITEMS
#if SCENE == 19
#define SCENE_ITEMS 12
#else
#define SCENE_ITEMS 14
#endif
#endif

in vec2 vUv;
out vec4 fragColor;

uniform vec2 uRes;
uniform float uT;
uniform int uA;
uniform int uB;
uniform float uSeedA;
uniform float uSeedB;
uniform float uTA;
uniform float uTB;
uniform float uMix;
uniform float uBright;
uniform float uLung;
uniform float uLungAmt;
uniform int uStage;
uniform sampler2D uPrev;
// 流星 i：uMeteorPath = (頭的位置, 方向)，uMeteorLook = (2.5 × 顏色, 亮度；0 = 這格沒有)，
// uMeteorLen = 尾巴長度。
uniform vec4 uMeteorPath[12];
uniform vec4 uMeteorLook[12];
uniform float uMeteorLen[12];
// 星系群的小星系 i：uField = (中心, 半徑)，uFieldRot = (cos, sin) 旋轉角。
uniform vec4 uField[14];
uniform vec2 uFieldRot[14];

const float PI = 3.14159265;
const float TAU = 6.2831853;

// smoothstep 照公式算，第一個邊比第二個大時就是下降的邊。
float sstep(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// atan(0, 0) 沒有定義：正中心當作角度 0。
float satan(float y, float x) {
    bool zero = (x == 0.0 && y == 0.0);
    float t = atan(y, zero ? 1.0 : x);
    return zero ? 0.0 : t;
}

vec2 rot(float a, vec2 v) {
    float c = cos(a), s = sin(a);
    return vec2(c * v.x + s * v.y, -s * v.x + c * v.y);
}

vec3 rotY(vec3 v, float a) {
    float c = cos(a), s = sin(a);
    return vec3(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
}

float angDiff(float a, float b) {
    return atan(sin(a - b), cos(a - b));
}

// ---- 雜湊與雜訊 ----

float h11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float h21(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 h22(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract(vec2(q.x + q.y, q.x + q.z) * vec2(q.z, q.y));
}

float h31(vec3 p) {
    vec3 q = fract(p * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float n2(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(h21(i), h21(i + vec2(1.0, 0.0)), f.x),
               mix(h21(i + vec2(0.0, 1.0)), h21(i + vec2(1.0, 1.0)), f.x), f.y);
}

float n3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = mix(mix(h31(i), h31(i + vec3(1.0, 0.0, 0.0)), f.x),
                  mix(h31(i + vec3(0.0, 1.0, 0.0)), h31(i + vec3(1.0, 1.0, 0.0)), f.x), f.y);
    float b = mix(mix(h31(i + vec3(0.0, 0.0, 1.0)), h31(i + vec3(1.0, 0.0, 1.0)), f.x),
                  mix(h31(i + vec3(0.0, 1.0, 1.0)), h31(i + vec3(1.0, 1.0, 1.0)), f.x), f.y);
    return mix(a, b, f.z);
}

float fbm2(vec2 p) {
    float v = 0.0, a = 0.5;
    for (int i = 0; i < 5; i++) {
        v += a * n2(p);
        p = p * 2.03 + vec2(17.1, 9.7);
        a *= 0.5;
    }
    return v / 0.96875;
}

float fbm3(vec3 p) {
    float v = 0.0, a = 0.5;
    for (int i = 0; i < 5; i++) {
        v += a * n3(p);
        p = p * 2.03 + vec3(17.1, 9.7, 4.3);
        a *= 0.5;
    }
    return v / 0.96875;
}

// ---- 星星與銀河 ----

// 三層方格，每格最多一顆星。光暈在格子邊緣之前淡到 0，不會被格線切成方塊。
vec3 stars(vec2 p, float sd, float dens) {
    vec3 col = vec3(0.0);
    for (int li = 0; li < 3; li++) {
        float l = float(li);
        float sc = 14.0 + 16.0 * l;
        vec2 q = sc * p + vec2(17.3 * sd + 41.0 * l, 7.1 * sd - 13.0 * l);
        vec2 id = floor(q);
        vec2 f = fract(q) - 0.5;
        float hh = h21(id + 91.7 * l);
        if (hh > 0.28 * dens) continue;
        vec2 o = (h22(id + 3.1) - 0.5) * 0.7;
        float d = length(f - o);
        float m1 = h21(id + 11.3);
        float mag = m1 * m1 * m1;
        float px = sc / uRes.y;
        float core = exp(-(d * d) / (px * px * (0.7 + 2.2 * mag)));
        float halo = exp(-d / (px * (2.0 + 7.0 * mag))) * mag * 0.3;
        halo *= sstep(0.5, 0.2, max(abs(f.x), abs(f.y)));
        float tw = 0.78 + 0.22 * sin(uT * (0.7 + 2.5 * h21(id + 5.5)) + 40.0 * hh);
        float tc = h21(id + 8.8);
        vec3 tint = tc < 0.2 ? vec3(1.0, 0.74, 0.55) : (tc < 0.45 ? vec3(1.0, 0.93, 0.82) : vec3(0.78, 0.86, 1.0));
        col += tint * (core * (0.4 + 1.8 * mag) + halo) * tw / (1.0 + 0.45 * l);
    }
    return col;
}

vec3 milky(vec2 p, float sd, float amt) {
    vec2 q = rot(0.05 + 0.9 * h11(5.1 * sd), p);
    float y = q.y + 0.07 * sin(1.4 * q.x + 3.0 * sd);
    float y2 = y * y;
    float band = exp(-y2 / 0.03);
    float cl = fbm2(q * vec2(2.2, 4.0) + 7.0 * sd);
    float dust = sstep(0.48, 0.66, fbm2(q * vec2(3.5, 9.0) + 3.0 * sd + 11.0)) * exp(-y2 / 0.004);
    float e = h11(2.7 * sd) < 0.5 ? -1.0 : 1.0;
    float bx = q.x - 0.35 * e;
    float core = exp(-1.6 * bx * bx - y2 / 0.012);
    vec3 col = 1.1 * vec3(0.50, 0.56, 0.78) * band * sstep(0.3, 0.8, cl)
             + 0.9 * vec3(1.0, 0.80, 0.55) * core * (0.5 + cl);
    col += 0.25 * vec3(1.0, 0.45, 0.6) * sstep(0.72, 0.9, 1.6 * n2(30.0 * q + sd) * fbm2(6.0 * q + sd)) * band;
    col *= 1.0 - 0.85 * dust;
    col += 0.9 * band * stars(1.7 * p + 3.0, sd + 4.0, 0.4 + 2.6 * band);
    return col * amt;
}

vec4 over(vec3 bg, vec4 x) {
    return vec4(x.rgb + bg * (1.0 - x.a), 1.0);
}

// ---- 太陽 ----

vec3 sun(vec2 p, vec2 c, float R, float sd, float st, vec3 bg) {
    vec2 q = (p - c) / R;
    float r = length(q);
    vec3 col = bg * sstep(0.8, 2.2, r);
    vec2 cq = q / max(r, 0.0001);
    float streamer = fbm2(2.5 * cq + vec2(1.2 * r - 0.02 * st, 9.0 * sd));
    float out1 = max(r - 1.0, 0.0);
    col += vec3(1.0, 0.60, 0.28) * (0.8 * exp(-2.4 * out1) * (0.35 + 0.9 * streamer) + 1.4 * exp(-13.0 * out1))
         * sstep(0.96, 1.02, r);
    col += 0.22 * vec3(1.0, 0.55, 0.25) * exp(-0.55 * r);
    float pr = sstep(0.60, 0.78, fbm2(6.0 * cq + vec2(7.0 * r, 0.04 * st + sd)))
             * sstep(1.2, 1.03, r) * sstep(0.99, 1.01, r);
    col += 2.2 * vec3(1.0, 0.28, 0.08) * pr;
    col += 0.35 * vec3(1.0, 0.72, 0.45) * exp(-140.0 * abs(p.y - c.y)) * exp(-abs(p.x - c.x));
    if (r < 1.0) {
        // 邊緣的 1 - r² 可能捨入成負數：先夾到 0 再開根號。
        vec3 n = vec3(q, sqrt(max(0.0, 1.0 - r * r)));
        float gran = fbm3(16.0 * n + vec3(0.0, 0.0, 0.03 * st));
        float spots = sstep(0.69, 0.73, fbm3(2.2 * n + 5.0 * sd));
        float limb = sqrt(n.z);
        vec3 surf = mix(vec3(1.0, 0.36, 0.05), vec3(1.0, 0.88, 0.60), limb) * (0.65 + 0.7 * gran)
                  * (1.0 - 0.8 * spots) * 3.0;
        float cover = sstep(1.0, 1.0 - 2.0 / (R * uRes.y), r);
        col = mix(col, surf, cover);
    }
    return col;
}

// ---- 星系 ----

vec3 spiral(vec2 q, float sd, float st, vec3 tint, bool detail) {
    float r = length(q);
    if (r > 1.8) return vec3(0.0);
    float th = satan(q.y, q.x) - 0.004 * st;
    // 0.5 + 0.5 cos 可能捨入到 0 以下：底數先夾到 0，pow 才有定義。
    float arm = pow(max(0.5 + 0.5 * cos(2.0 * (th + 3.2 * log(r + 0.04)) + 6.0 * sd), 0.0), 2.5);
    float disk = exp(-3.0 * r);
    float n = detail ? fbm2(5.0 * q + 9.0 * sd) : n2(6.0 * q + 9.0 * sd);
    vec3 col = tint * disk * (0.25 + 1.6 * arm * (0.5 + 0.8 * n));
    col *= 1.0 - 0.6 * sstep(0.35, 0.75, 1.0 - arm) * sstep(0.06, 0.3, r) * sstep(1.0, 0.4, r) * n;
    col += vec3(1.0, 0.85, 0.62) * (2.2 * exp(-55.0 * r * r) + 0.5 * exp(-9.0 * r));
    if (detail) col += 2.0 * vec3(0.6, 0.75, 1.0) * sstep(0.82, 0.95, n2(38.0 * q + sd)) * arm * disk;
    return col;
}

vec3 elliptical(vec2 q) {
    float r = length(q);
    return vec3(1.0, 0.86, 0.66) * (0.8 * exp(-5.0 * r) + 1.2 * exp(-60.0 * r * r));
}

vec3 galaxies(vec2 p, float sd, float st, int layers, float fill) {
    vec3 col = vec3(0.0);
    for (int li = 0; li < layers; li++) {
        float l = float(li);
        float sc = 5.0 + 6.0 * l;
        vec2 q = sc * p + vec2(13.0 * sd + 7.3 * l, 3.1 * l + 0.004 * st * sc);
        vec2 id = floor(q);
        vec2 f = fract(q) - 0.5;
        float hh = h21(id + 19.0 * l + sd);
        if (hh > fill) continue;
        vec2 o = (h22(id + 2.0) - 0.5) * 0.35;
        float gs = 0.10 + 0.16 * h21(id + 3.0);
        float tl = 0.25 + 0.75 * h21(id + 4.0);
        vec2 lq = rot(TAU * h21(id + 5.0), f - o);
        lq.y = lq.y / tl;
        lq = lq / gs;
        float win = sstep(0.5, 0.38, max(abs(f.x), abs(f.y)));
        float dim = 1.0 / (1.0 + 0.8 * l);
        vec3 red = mix(vec3(1.0), vec3(1.0, 0.6, 0.45), l / 3.0);
        if (h21(id + 6.0) < 0.45) {
            col += 0.8 * spiral(lq, 9.0 * hh, st, vec3(0.6, 0.72, 1.0), false) * win * dim * red;
        } else {
            col += elliptical(1.4 * lq) * win * dim * red;
        }
    }
    return col;
}

// ---- 小行星與流星 ----

vec3 asteroids(vec2 p, float sd, float st, vec3 L, vec3 bg) {
    vec3 col = bg;
    for (int li = 0; li < 4; li++) {
        float l = float(li);
        float sc = 10.0 - 2.4 * l;
        vec2 v = vec2(0.016 + 0.014 * l, 0.004 * l - 0.003);
        vec2 q = sc * p + 0.6 * sc * st * v + vec2(13.7 * l, 5.0 * sd);
        vec2 id = floor(q);
        vec2 f = fract(q) - 0.5;
        float hh = h21(id + 31.0 * l + sd);
        if (hh < 0.52) continue;
        vec2 o = (h22(id + 7.0 * l) - 0.5) * 0.3;
        float rad = 0.08 + 0.16 * h21(id + 5.3);
        vec2 x = rot(0.5 * st * (h21(id + 2.2) - 0.5) + 6.0 * hh, f - o);
        float a = satan(x.y, x.x);
        vec3 dv = vec3(cos(a), sin(a), l + 10.0 * hh);
        float bump = 0.45 * n3(1.6 * dv) + 0.15 * n3(4.0 * dv);
        float bound = rad * (0.7 + 0.6 * bump);
        float d = length(x) / bound;
        if (d > 1.0) continue;
        vec3 nrm = vec3(x / bound, sqrt(max(0.0, 1.0 - d * d)));
        nrm.xy += 0.9 * (vec2(n2(4.0 * x / rad + id), n2(4.0 * x / rad + id + 5.0)) - 0.5);
        // 邊緣上被擾動的法線可能變成零向量：那裡就不受光，不要 NaN。
        float nl = length(nrm);
        nrm = nl > 1e-6 ? nrm / nl : vec3(0.0);
        float ndl = max(dot(nrm, L), 0.0);
        vec3 rock = mix(vec3(0.32, 0.29, 0.26), vec3(0.52, 0.45, 0.38), h21(id + 9.0))
                  * (0.6 + 0.8 * fbm2(2.0 * x / rad + 3.0 * id));
        float haze = 0.45 + 0.2 * l;
        col = mix(col, rock * (0.015 + 1.4 * ndl) * haze, sstep(1.0, 0.9, d));
    }
    return col;
}

vec3 meteors(vec2 p) {
    vec3 col = vec3(0.0);
    for (int i = 0; i < SCENE_ITEMS; i++) {
        vec2 head = uMeteorPath[i].xy;
        vec2 dir = uMeteorPath[i].zw;
        float len = uMeteorLen[i];
        float flare = uMeteorLook[i].w;
        vec2 pa = p - head;
        float along = dot(pa, -dir);
        float side = length(pa + along * dir);
        float k = clamp(along / max(len, 1e-6), 0.0, 1.0);
        float trail = (along >= 0.0 && along <= len) ? exp(-(side * side) / 0.000006) * (1.0 - k) : 0.0;
        col += uMeteorLook[i].rgb * trail * flare;
        col += 1.5 * vec3(0.9, 0.95, 1.0) * exp(-dot(pa, pa) / 0.00002) * flare;
    }
    return col;
}

// uStage 3 的小表：第 0 列每顆流星（或小星系）一格，第 1 列第 0 格是方向 s 的雜湊。
vec4 sceneHashes(ivec2 at, float sd) {
#if SCENE == 19
    float fi = float(at.x) + 13.0 * sd;
    if (at.y == 0) return vec4(h11(3.1 * fi), h11(7.7 * fi), h11(1.3 * fi), h11(2.9 * fi));
    return vec4(h11(fi), h11(7.31 * sd), 0.0, 0.0);
#elif SCENE == 23
    float fi = float(at.x) + sd;
    if (at.y == 0) return vec4(h11(3.7 * fi), h11(5.3 * fi), h11(7.1 * fi), h11(9.3 * fi));
    return vec4(0.0, h11(7.31 * sd), 0.0, 0.0);
#else
    return vec4(0.0);
#endif
}

// ---- 星雲與黑洞 ----

vec3 nebula(vec2 p, float sd, float st) {
    vec2 q = 1.4 * p + 3.0 * sd;
    vec2 w = vec2(fbm2(q + vec2(0.0, 0.006 * st)), fbm2(q + vec2(5.2, 1.3)));
    float f = fbm2(q + 2.2 * w);
    float g = fbm2(2.0 * q - 1.5 * w + 3.7);
    float k = h11(3.3 * sd);
    vec3 c1, c2;
    if (k < 0.33) {
        c1 = vec3(0.95, 0.25, 0.45); c2 = vec3(0.20, 0.50, 0.95);
    } else if (k < 0.66) {
        c1 = vec3(0.20, 0.72, 0.85); c2 = vec3(0.95, 0.32, 0.58);
    } else {
        c1 = vec3(1.0, 0.52, 0.18); c2 = vec3(0.40, 0.22, 0.80);
    }
    vec3 col = 1.6 * mix(c1, c2, sstep(0.38, 0.62, w.x)) * pow(sstep(0.38, 0.75, f), 1.6);
    float fil = sstep(0.5, 0.75, 1.7 * g * f);
    col += 0.9 * vec3(1.0, 0.92, 0.82) * fil * fil;
    col *= 1.0 - 0.8 * sstep(0.52, 0.66, fbm2(2.6 * q + 2.0 * w + 9.0));
    col += 2.5 * stars(0.6 * p + 7.0, sd + 2.0, 0.12) * sstep(0.45, 0.7, f);
    return col;
}

vec3 blackhole(vec2 p, vec2 c, float R, float sd, float st, vec3 bg) {
    vec2 q = rot(0.12, p - c) / R;
    float r = length(q);
    vec2 u = vec2(q.x, q.y / 0.2);
    float rd = length(u);
    float spin = 0.35 * st / max(rd, 0.6);
    float flow = fbm2(rot(spin, u) * 1.6 + 5.0 * sd);
    float disk = sstep(1.3, 1.6, rd) * sstep(4.2, 1.9, rd);
    float dop = 0.65 - 0.35 * u.x / max(rd, 0.01);
    vec3 dc = 2.2 * mix(vec3(1.0, 0.42, 0.12), vec3(1.0, 0.92, 0.78), sstep(3.0, 1.4, rd)) * disk
            * (0.35 + 1.3 * flow) * dop;
    float e1 = (r - 1.35) / 0.17;
    float lr = exp(-(e1 * e1)) * (0.45 + 0.7 * fbm2(rot(0.25 * st, q) * 2.2 + sd));
    vec3 ringc = 1.3 * vec3(1.0, 0.58, 0.22) * lr * (0.75 - 0.25 * q.x / max(r, 0.01));
    float e2 = (r - 1.04) / 0.022;
    vec3 col = bg * sstep(1.0, 2.6, r) + ringc + 1.6 * vec3(1.0, 0.85, 0.6) * exp(-(e2 * e2));
    col = mix(col, vec3(0.0), sstep(1.02, 0.98, r));
    if (u.y < 0.0 || r > 1.0) col += dc;
    col += 0.12 * vec3(1.0, 0.5, 0.2) * exp(-0.7 * r);
    return col;
}

// ---- 行星 ----

// 大氣的顏色與厚度（0 = 沒有大氣）。
vec4 atmos(int k) {
    if (k == 4) return vec4(0.35, 0.62, 1.0, 1.0);
    if (k == 3) return vec4(1.0, 0.88, 0.62, 0.7);
    if (k == 6) return vec4(0.95, 0.62, 0.42, 0.25);
    if (k == 7 || k == 8) return vec4(0.85, 0.75, 0.55, 0.3);
    if (k == 9) return vec4(0.6, 0.92, 1.0, 0.6);
    if (k == 10) return vec4(0.4, 0.6, 1.0, 0.6);
    if (k == 11) return vec4(0.6, 0.7, 0.9, 0.15);
    if (k == 13 || k == 14) return vec4(0.45, 0.68, 1.0, 0.8);
    if (k == 15) return vec4(0.4, 0.6, 1.0, 0.6);
    if (k == 17) return vec4(1.0, 0.55, 0.25, 0.6);
    if (k == 12) return vec4(0.9, 0.55, 0.45, 0.2);
    return vec4(0.0);
}

float craters(vec3 q) {
    float s = 0.0;
    for (int li = 0; li < 3; li++) {
        float l = float(li);
        vec3 g = q * (4.0 + 6.0 * l);
        vec3 id = floor(g);
        vec3 f = fract(g) - 0.5;
        float h = h31(id + 7.0 * l);
        if (h < 0.55) continue;
        float rad = 0.12 + 0.22 * h31(id + 3.0);
        vec3 o = (vec3(h31(id + 1.0), h31(id + 2.0), h31(id + 4.0)) - 0.5) * 0.3;
        float d = length(f - o) / rad;
        s += (-0.30 * sstep(0.95, 0.5, d) + 0.28 * sstep(0.7, 0.95, d) * sstep(1.3, 0.95, d)) / (1.0 + 0.5 * l);
    }
    return s;
}

// 表面：反照率、自身發光、雲量、水面。
void surface(int k, vec3 m, float sd, float st, out vec3 albedo, out vec3 emit, out float cloud, out float wet) {
    emit = vec3(0.0);
    cloud = 0.0;
    wet = 0.0;
    albedo = vec3(0.5);
    float lat = asin(clamp(m.y, -1.0, 1.0));
    // 兩極的 atan(0, 0) 沒有定義：當作經度 0。
    float lon = satan(m.x, m.z);
    vec3 q = m + sd * vec3(1.7, 3.1, 2.3);
    if (k == 2) {
        float f = fbm3(3.0 * q);
        albedo = vec3(0.46, 0.43, 0.40) * (0.65 + 0.7 * f) * (1.0 + craters(1.3 * q));
    } else if (k == 3) {
        float w = fbm3(2.0 * q);
        float f = fbm3(vec3(1.2 * m.x, 5.0 * m.y + 2.5 * w, 1.2 * m.z) + sd + vec3(0.01 * st, 0.0, 0.0));
        albedo = mix(vec3(0.78, 0.58, 0.32), vec3(1.0, 0.92, 0.74), sstep(0.3, 0.7, f));
    } else if (k == 4 || k == 13 || k == 14) {
        float T = k == 4 ? 0.52 : (k == 14 ? 0.47 : 0.62);
        float I = k == 13 ? 0.85 : 1.2;
        float c = fbm3(1.8 * q);
        float d2 = fbm3(4.0 * q + 7.0);
        float land = sstep(T, T + 0.025, c);
        wet = 1.0 - land;
        float os = sstep(T - 0.12, T, c);
        vec3 ocean = k == 13 ? mix(vec3(0.02, 0.08, 0.20), vec3(0.08, 0.28, 0.38), os)
                             : mix(vec3(0.01, 0.05, 0.17), vec3(0.03, 0.22, 0.40), os);
        float gs = sstep(0.35, 0.65, d2);
        vec3 green = k == 14 ? mix(vec3(0.30, 0.36, 0.10), vec3(0.52, 0.46, 0.22), gs)
                             : mix(vec3(0.09, 0.26, 0.07), vec3(0.30, 0.34, 0.13), gs);
        float dry = sstep(0.30, 0.0, abs(abs(lat) - 0.42)) * sstep(0.45, 0.6, d2);
        vec3 landc = mix(green, vec3(0.64, 0.50, 0.32), dry);
        albedo = mix(ocean, landc, land);
        float ice = sstep(I, I + 0.12, abs(lat) + 0.15 * (d2 - 0.5));
        albedo = mix(albedo, vec3(0.90, 0.93, 0.96), ice);
        wet *= 1.0 - ice;
        cloud = sstep(0.50, 0.72, fbm3(2.4 * q + vec3(0.012 * st, 0.0, 0.004 * st) + 31.0)) * (k == 14 ? 0.95 : 0.85);
        if (k == 4) emit = land * (1.0 - ice) * sstep(0.62, 0.78, n3(38.0 * q)) * vec3(1.0, 0.72, 0.38) * 0.7;
    } else if (k == 5) {
        float mare = sstep(0.50, 0.57, fbm3(1.4 * q));
        albedo = mix(vec3(0.64, 0.62, 0.60), vec3(0.30, 0.30, 0.31), mare) * (0.8 + 0.35 * fbm3(6.0 * q))
               * (1.0 + craters(1.1 * q + 3.0));
    } else if (k == 6 || k == 12) {
        float f = fbm3(2.2 * q);
        vec3 A = k == 6 ? vec3(0.80, 0.42, 0.22) : vec3(0.50, 0.32, 0.24);
        vec3 B = k == 6 ? vec3(0.45, 0.22, 0.14) : vec3(0.24, 0.16, 0.13);
        albedo = mix(A, B, sstep(0.45, 0.62, f)) * (0.8 + 0.4 * fbm3(7.0 * q));
        if (k == 6) albedo = mix(albedo, vec3(0.95, 0.94, 0.92), sstep(1.28, 1.38, abs(lat) + 0.1 * f));
    } else if (k == 7 || k == 8 || k == 15 || k == 17) {
        float F = k == 7 ? 16.0 : (k == 8 ? 12.0 : 10.0);
        vec3 c1, c2, c3;
        if (k == 7) {
            c1 = vec3(0.93, 0.87, 0.75); c2 = vec3(0.70, 0.50, 0.34); c3 = vec3(0.55, 0.38, 0.27);
        } else if (k == 8) {
            c1 = vec3(0.92, 0.84, 0.62); c2 = vec3(0.80, 0.68, 0.46); c3 = vec3(0.86, 0.76, 0.54);
        } else if (k == 15) {
            c1 = vec3(0.18, 0.36, 0.90); c2 = vec3(0.06, 0.14, 0.50); c3 = vec3(0.42, 0.62, 1.0);
        } else {
            c1 = vec3(0.98, 0.58, 0.26); c2 = vec3(0.55, 0.18, 0.08); c3 = vec3(1.0, 0.82, 0.45);
        }
        float w = fbm3(q * vec3(2.0, 3.0, 2.0) + vec3(0.01 * st, 0.0, 0.0));
        float b = 0.5 + 0.5 * sin(F * lat + 3.0 * w);
        float b2 = 0.5 + 0.5 * sin(2.3 * F * lat + 5.0 * w + 1.0);
        albedo = mix(mix(c1, c2, sstep(0.2, 0.8, b)), c3, 0.35 * b2);
        if (k == 7) {
            float dl = 2.0 * (lat + 0.38);
            float d = length(vec2(angDiff(lon, 1.0 + sd) * cos(lat), dl));
            float sw = fbm3(6.0 * q);
            albedo = mix(albedo, vec3(0.80, 0.40, 0.26) * (0.85 + 0.3 * sw), sstep(0.20, 0.13, d + 0.03 * sw));
        }
        if (k == 17) emit = 0.45 * vec3(1.0, 0.32, 0.08) * (1.0 - b);
    } else if (k == 9) {
        float w = fbm3(2.0 * q);
        albedo = mix(vec3(0.58, 0.82, 0.86), vec3(0.72, 0.91, 0.93), sstep(0.3, 0.7, 0.5 + 0.5 * sin(6.0 * lat + 2.0 * w)));
    } else if (k == 10) {
        float w = fbm3(2.5 * q);
        float b = 0.5 + 0.5 * sin(9.0 * lat + 3.0 * w);
        albedo = mix(vec3(0.20, 0.36, 0.86), vec3(0.12, 0.24, 0.68), b);
        float d = length(vec2(angDiff(lon, 2.0 + sd) * cos(lat), 1.8 * (lat + 0.35)));
        albedo = mix(albedo, vec3(0.07, 0.11, 0.38), sstep(0.17, 0.11, d));
        albedo = mix(albedo, vec3(0.92, 0.95, 1.0), 0.8 * sstep(0.66, 0.80, fbm3(vec3(2.0 * m.x, 14.0 * m.y, 2.0 * m.z) + sd)));
    } else if (k == 11) {
        float f = fbm3(2.5 * q);
        albedo = mix(vec3(0.84, 0.74, 0.60), vec3(0.50, 0.32, 0.22), sstep(0.46, 0.60, f));
        vec2 hp = vec2(1.1 * angDiff(lon, 0.3 + sd), lat - 0.15);
        float heart = min(length(hp - vec2(-0.18, 0.12)), length(hp - vec2(0.18, 0.12))) - 0.24;
        heart = min(heart, max(0.85 * abs(hp.x) + 0.6 * hp.y - 0.12, -hp.y - 0.35));
        albedo = mix(albedo, vec3(0.96, 0.94, 0.90), sstep(0.05, -0.03, heart + 0.05 * (f - 0.5)));
    } else if (k == 16) {
        float f = fbm3(3.5 * q);
        float crack = 1.0 - abs(2.0 * f - 1.0);
        float c2 = crack * crack;
        float c4 = c2 * c2;
        float c8 = c4 * c4;
        float sea = sstep(0.56, 0.62, fbm3(1.4 * q + 5.0));
        emit = vec3(1.0, 0.32, 0.05) * (2.5 * c8 * c2 + 1.6 * sea) + vec3(1.0, 0.7, 0.2) * sea * c4;
        albedo = vec3(0.08, 0.06, 0.06) * (0.6 + 0.8 * fbm3(6.0 * q)) * (1.0 - sea);
    }
}

// 一顆行星（預乘的顏色與覆蓋率），以及圓盤外的大氣光暈。光暈在圓盤柔邊底下
// 以邊上的亮度延伸進來，柔邊疊在光暈上，邊緣才不會出現一圈暗線；
// 完全蓋住的地方看不到光暈，那裡算成 0（圓心的方向沒有定義）。
vec4 planet(vec2 p, vec2 c, float R, int k, float tilt, float spin, float sd, float st, vec3 L, vec3 lc,
            out vec3 halo) {
    vec2 q = (p - c) / R;
    float r = length(q);
    vec4 at = atmos(k);
    vec3 A = at.rgb;
    float a = at.a;
    float inner = 1.0 - 2.0 / (R * uRes.y);
    halo = r > inner
        ? 0.8 * A * lc * a * exp(-16.0 * max(r - 1.0, 0.0)) * sstep(-0.5, 0.6, dot(normalize(vec3(q, 0.0)), L))
        : vec3(0.0);
    if (r > 1.0) return vec4(0.0);
    float cover = sstep(1.0, inner, r);
    vec3 n = vec3(q, sqrt(max(0.0, 1.0 - r * r)));
    vec3 m = vec3(rot(tilt, n.xy), n.z);
    m = rotY(m, spin);
    vec3 albedo, emit;
    float cloud, wet;
    surface(k, m, sd, st, albedo, emit, cloud, wet);
    float ndl = dot(n, L);
    float dif = clamp(1.05 * ndl + 0.04, 0.0, 1.0);
    vec3 col = albedo * (0.012 + 1.25 * dif) * lc;
    col = mix(col, lc * (0.015 + 1.15 * dif), cloud);
    float night = sstep(0.08, -0.2, ndl);
    col += emit * ((k == 16 || k == 17) ? 1.0 : night) * (1.0 - cloud);
    vec3 h = normalize(L + vec3(0.0, 0.0, 1.0));
    col += 0.6 * lc * pow(max(dot(n, h), 0.0), 60.0) * wet * (1.0 - cloud);
    col += 0.9 * A * lc * pow(max(1.0 - n.z, 0.0), 2.5) * a * sstep(-0.3, 0.5, ndl);
    return vec4(col * cover, cover);
}

// 行星環的一半（back：環面上 q.y >= 0 的那一半）。
vec4 ring(vec2 p, vec2 c, float R, float angle, float flat_, float r0, float r1, float density, vec3 tint,
          vec3 lc, out bool back) {
    vec2 q = rot(angle, p - c) / R;
    back = q.y >= 0.0;
    float rr = length(vec2(q.x, q.y / flat_));
    if (rr < r0 || rr > r1) return vec4(0.0);
    float t = (rr - r0) / (r1 - r0);
    float a = sstep(0.0, 0.04, t) * sstep(1.0, 0.95, t) * (0.55 + 0.45 * n2(vec2(70.0 * rr, 0.5)))
            * mix(0.35, 1.0, sstep(0.18, 0.3, t)) * (1.0 - 0.9 * sstep(0.025, 0.0, abs(t - 0.72))) * density;
    return vec4(tint * lc * (0.25 + 0.9 * a) * a, a);
}

vec3 planets(vec2 p, float sd, float st, float s, float asp, vec3 L, vec3 bg) {
    const int K = SCENE;
    vec3 lc = 1.1 * vec3(1.0, 0.97, 0.92);
    vec3 starc = vec3(1.0, 0.85, 0.6);
    float z = 0.0;
    if (K == 2) { lc = 1.35 * vec3(1.0, 0.95, 0.85); z = 0.6; }
    else if (K == 3) { lc = 1.2 * vec3(1.0, 0.95, 0.85); z = 0.4; }
    else if (K == 12) { lc = 1.15 * vec3(1.0, 0.55, 0.35); starc = vec3(1.0, 0.42, 0.22); z = 0.7; }
    else if (K == 13) { lc = 1.1 * vec3(1.0, 0.62, 0.42); starc = vec3(1.0, 0.5, 0.28); z = 0.6; }
    else if (K == 14) { lc = 1.1 * vec3(1.0, 0.94, 0.80); starc = vec3(1.0, 0.9, 0.7); z = 0.35; }
    else if (K == 15) { lc = 1.1 * vec3(1.0, 0.82, 0.62); starc = vec3(1.0, 0.72, 0.45); z = 0.6; }
    else if (K == 16) { lc = 1.25 * vec3(1.0, 0.85, 0.65); starc = vec3(1.0, 0.78, 0.5); z = 1.2; }
    else if (K == 17) { lc = 1.3 * vec3(1.0, 0.93, 0.78); starc = vec3(1.0, 0.9, 0.68); z = 1.1; }
#if SCENE == 2 || SCENE == 3 || (SCENE >= 12 && SCENE <= 17)
    vec2 sp = vec2(-0.58 * s * asp, 0.30);
    float ds = length(p - sp);
    bg += starc * (3.0 * exp(-30.0 * ds / z) + 0.35 * z * exp(-4.0 * ds / z));
#endif
    bg += milky(p, sd, 0.25);

    float R = 0.38, tilt = 0.0, spd = 0.03;
    vec2 c = vec2(s * (0.5 * asp - 0.19), -0.13);
    if (K == 4) { R = 0.42; tilt = 0.41; }
    else if (K == 5) { R = 0.36; spd = 0.01; }
    else if (K == 6) { R = 0.34; tilt = 0.44; }
    else if (K == 7) { R = 0.42; tilt = 0.05; spd = 0.05; }
    else if (K == 8) { R = 0.19; tilt = 0.47; spd = 0.05; c = vec2(0.27 * s * asp, -0.04); }
    else if (K == 9) { R = 0.28; tilt = 1.71; c = vec2(0.3 * s * asp, -0.08); }
    else if (K == 10) { R = 0.30; tilt = 0.49; c = vec2(0.3 * s * asp, -0.10); }
    else if (K == 11) { R = 0.27; tilt = 2.1; spd = 0.015; c = vec2(0.3 * s * asp, -0.10); }
    else if (K == 15 || K == 17) { R = 0.36; }

    vec3 col = bg;
#if SCENE == 8 || SCENE == 9
    bool back;
#if SCENE == 8
    vec4 rg = ring(p, c, R, 0.32 * s, 0.36, 1.25, 2.3, 0.95, vec3(0.88, 0.78, 0.60), lc, back);
#else
    vec4 rg = ring(p, c, R, 1.71 - 1.5708, 0.25, 1.6, 2.0, 0.25, vec3(0.7, 0.85, 0.9), lc, back);
#endif
    if (back) col = over(col, rg).rgb;
#endif
    vec3 halo;
    vec4 pl = planet(p, c, R, K, tilt, spd * st + 10.0 * sd, sd, st, L, lc, halo);
    col = over(col + halo, pl).rgb;
#if SCENE == 8 || SCENE == 9
    if (!back) col = over(col, rg).rgb;
#endif

#if SCENE == 4 || SCENE == 5 || SCENE == 7 || SCENE == 11
    vec2 cm = vec2(-0.26 * s * asp, 0.27);
    vec3 chalo;
    vec4 comp;
#if SCENE == 4
    comp = planet(p, cm, 0.055, 5, 0.0, 0.0, sd, st, L, lc, chalo);
    col = over(col, comp).rgb;
#elif SCENE == 5
    comp = planet(p, cm, 0.07, 4, 0.41, 0.03 * st + sd, sd, st, L, lc, chalo);
    col = over(col + chalo, comp).rgb;
#elif SCENE == 7
    comp = planet(p, c + vec2(-1.5 * s * R, 0.55 * R), 0.016, 3, 0.0, 0.0, sd, st, L, 0.9 * lc, chalo);
    col = over(col, comp).rgb;
#else
    comp = planet(p, cm, 0.07, 5, 0.0, 0.0, sd + 1.0, st, L, 0.9 * lc, chalo);
    col = over(col, comp).rgb;
#endif
#endif
    return col;
}

// ---- 場景 ----

vec3 scene(vec2 p0, float sd, float st) {
    float asp = uRes.x / uRes.y;
    float s = h11(7.31 * sd) < 0.5 ? -1.0 : 1.0;
    float zoom = 1.0 + 0.12 * (1.0 - exp(-st / 90.0));
    vec2 p = p0 / zoom;
    vec3 bg = stars(p + vec2(0.0015 * st * s, 0.0), sd, 1.0);
    vec3 L = normalize(vec3(-0.8 * s, 0.35, 0.55));
#if SCENE == 0
    return bg + milky(p, sd, 0.45);
#elif SCENE == 20
    return 0.6 * bg + milky(0.8 * p, sd, 1.15);
#elif SCENE == 21
    return 0.7 * bg + nebula(p, sd, st);
#elif SCENE == 1
    return sun(p, vec2(s * (0.5 * asp - 0.06), 0.10), 0.30, sd, st, bg);
#elif SCENE == 18
    vec2 sp = vec2(-0.62 * s * asp, 0.32);
    float ds = length(p - sp);
    bg += vec3(1.0, 0.85, 0.6) * (1.6 * exp(-9.0 * ds) + 0.25 * exp(-2.2 * ds));
    return asteroids(p, sd, st, normalize(vec3(-0.9 * s, 0.4, 0.4)), bg + milky(p, sd, 0.2));
#elif SCENE == 19
    vec3 col = bg + milky(p, sd, 0.5) + meteors(p0);
    vec3 halo;
    vec4 e = planet(p, vec2(0.0, -2.05), 1.65, 4, 0.4, 0.01 * st + 10.0 * sd, sd, st,
                    normalize(vec3(0.3 * s, 0.9, 0.3)), vec3(1.0), halo);
    return over(col + halo, e).rgb;
#elif SCENE == 22
    vec2 c = vec2(0.16 * s * asp, 0.04);
    vec2 q = rot(0.62 * s, p - c);
    q.y = q.y / 0.30;
    vec3 col = bg + 0.95 * spiral(q / 0.55, sd, st, vec3(0.72, 0.80, 1.0), true);
    col += 0.8 * elliptical(rot(0.4, p - c - vec2(-0.08 * s, -0.07)) / vec2(0.035, 0.03));
    col += 0.5 * elliptical(rot(0.9 * s, p - c - vec2(0.22 * s, 0.17)) / vec2(0.07, 0.035));
    return col;
#elif SCENE == 23
    vec2 c = vec2(0.22 * s * asp, -0.02);
    vec3 col = 0.7 * bg + 1.3 * galaxies(p, sd, st, 3, 0.62);
    col += 1.6 * elliptical((p - c) / vec2(0.10, 0.075)) + 0.35 * vec3(1.0, 0.85, 0.65) * exp(-4.0 * length(p - c));
    for (int i = 0; i < SCENE_ITEMS; i++) {
        vec2 cs = uFieldRot[i];
        vec2 v = p - uField[i].xy;
        col += 0.9 * elliptical(vec2(cs.x * v.x + cs.y * v.y, -cs.y * v.x + cs.x * v.y) / max(uField[i].zw, vec2(1e-6)));
    }
    float r = length(p - c);
    float a = satan(p.y - c.y, p.x - c.x);
    float a1 = (r - 0.30) / 0.004;
    float a2 = (r - 0.42) / 0.004;
    float arcs = exp(-(a1 * a1)) * sstep(0.72, 0.86, n2(vec2(3.0 * a + 9.0 * sd, 0.5)))
               + exp(-(a2 * a2)) * sstep(0.78, 0.9, n2(vec2(2.0 * a + 5.0 * sd, 3.5)));
    return col + 1.3 * vec3(0.7, 0.82, 1.0) * arcs;
#elif SCENE == 24
    return 0.35 * bg + 1.6 * galaxies(p, sd, st, 4, 0.85);
#elif SCENE == 25
    return blackhole(p, vec2(0.2 * s * asp, 0.0), 0.10, sd, st, bg + milky(p, sd, 0.3));
#else
    return planets(p, sd, st, s, asp, L, bg);
#endif
}

void main() {
    if (uStage == 3) {
        fragColor = sceneHashes(ivec2(gl_FragCoord.xy), uSeedA);
        return;
    }
    vec2 p = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
    p = p / (1.0 + 0.16 * uLungAmt * uLung);
    bool second = uStage == 2;
    vec3 a = scene(p, second ? uSeedB : uSeedA, second ? uTB : uTA);
    if (uStage == 1) {
        fragColor = vec4(a, 1.0);
        return;
    }
    if (second) a = mix(texelFetch(uPrev, ivec2(gl_FragCoord.xy), 0).rgb, a, sstep(0.0, 1.0, uMix));
    a = 1.0 - exp(-1.15 * a);
    a = a * uBright * mix(1.0, 0.62 + 0.55 * uLung, uLungAmt);
    a += (h21(gl_FragCoord.xy + fract(uT) * 91.0) - 0.5) / 255.0;
    fragColor = vec4(max(a, vec3(0.0)), 1.0);
}
