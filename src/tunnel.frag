// ==== src/tunnel.frag：光之通道 ====
// 每個像素即時計算，沒有任何圖檔。註解只寫在 "//" 之後：送進顯示卡之前會被刪掉。
// 圖層：1 外圈深藍光軌（螺旋臂）2 內圈暖色旋臂 3 中央光核 4 光芒 5 細亮螺旋弧
//       6 出口的光之洪流與金色火花 7 沿途風光 8 音波光環；再依七種畫風上色。
// 效能：軟體繪圖（llvmpipe）連沒有像素走到的分支也照算，uniform 決定的 if 或迴圈
//       都省不了。所以主程式在版本宣告的下一行加上定義，每組設定各編一個程式變體，
//       只編進看得到的圖層：TUNNEL_STYLE 畫風 0..6；TUNNEL_SCENERY 同時最多幾個沿途風光
//       （0 不畫），TUNNEL_KINDS 哪幾種圖形（第 k 位元是種類 k）；
//       TUNNEL_RING 0 沒有音波光環，1..3 是光環形狀 0..2；TUNNEL_ARCS 0 不畫螺旋弧；
//       TUNNEL_SPARKS 0 不畫金色火花；TUNNEL_FLOOD 0 沒有出口的光之洪流（uFlood 為 0）。
//       沒有這些定義時全部圖層都在，由 uniform 選。
#version 330 core

in vec2 vUv;
out vec4 fragColor;

uniform vec2 uRes;
uniform float uT;
uniform float uSeed;
uniform float uZoom;
uniform float uCore;
uniform float uRays;
uniform float uFlood;
uniform float uSpark;
uniform float uArc;
uniform float uDir;
uniform float uTwist;
uniform float uArms;
uniform float uWarmArms;
uniform float uRayN;
uniform int uSceneN;
uniform float uSceneGain;
uniform int uKinds[6];
uniform int uKindN;
uniform int uStyle;
uniform vec3 uBlue;
uniform vec3 uWarm;
uniform int uWarpColor;
uniform vec3 uWarpRgb;
uniform float uWarpT;
uniform float uWarpSwirl;
uniform int uWaveOn;
uniform int uWaveShape;
uniform float uWaveGain;
uniform float uWaveL[64];
uniform float uWaveR[64];
uniform float uSpec[64];
uniform float uHist[64];
uniform float uLevel;
uniform float uPulse;
uniform float uOpacity;
uniform int uCover;
// 六條螺旋弧各自的四個亂數 h21(k, 1.3)、h21(k, 7.7)、h21(k, 13.1)、h21(k, 21.9)：
// 只跟頻道有關，由主程式每個畫面算好傳進來，不必每個像素算 24 次。
uniform vec4 uArcHash[6];

const float TAU = 6.2831853;

#ifdef TUNNEL_RING
#define RING_SHAPE (TUNNEL_RING - 1)
#else
#define RING_SHAPE uWaveShape
#endif

// 曲速的行進距離由主程式取 50000 的餘數；曲速畫面對它做成剛好 50000 一週期，
// 繞回去時畫面不會跳。
const float WARP_WRAP = 50000.0;
// 曲速模式下一輪風光的長度約 7 單位：50000 內剛好 7143 輪。
const float WARP_PASSES = 7143.0;

// smoothstep 照公式算，第一個邊比第二個大時就是下降的邊。
float sstep(float e0, float e1, float x) {
    float s = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// 次方只用在非負的底數上。
float ppow(float x, float y) {
    return pow(max(x, 0.0), y);
}

// atan(0, 0) 沒有定義：正中心的像素當作角度 0。
float satan(float y, float x) {
    float t = atan(y, x + ((x == 0.0 && y == 0.0) ? 1.0 : 0.0));
    return (x == 0.0 && y == 0.0) ? 0.0 : t;
}

vec3 hue(float h) {
    h = fract(h);
    vec3 c = clamp(abs(fract(h + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return mix(c, vec3(1.0), 0.12);
}

float h21(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973) + 0.0131 * uSeed);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// 值雜訊：x 每 per 格繞一圈，每繞一圈 y 移 k 格（k 不為 0 時亮紋成螺旋）。
// 繞圈自己算圈數，不用內建 mod()：有的顯示卡 mod(44, 44) 會給 44，
// 在中心正右方畫出一條橫縫。
float vnk(vec2 p, float per, float k) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float c0 = floor((i.x + 0.5) / per);
    float c1 = floor((i.x + 1.5) / per);
    float x0 = i.x - per * c0;
    float x1 = i.x + 1.0 - per * c1;
    float y0 = i.y - k * c0;
    float y1 = i.y - k * c1;
    return mix(mix(h21(vec2(x0, y0)), h21(vec2(x1, y1)), f.x),
               mix(h21(vec2(x0, y0 + 1.0)), h21(vec2(x1, y1 + 1.0)), f.x), f.y);
}

// 曲速用的格點編號：[base, base + lap) 之內照原樣，之外每 lap 格繞一圈（lap 為 0 不繞）。
// lap 取成行進距離一整週期移過的格數，所以繞回時圖案接得上；
// 第一週期走到的格點都在保留的範圍內，雜訊和不繞圈時一樣。
float lapIndex(float j, float lap, float base) {
#ifdef WARP_NO_LAP
    return j;
#else
    return lap > 0.0 ? j - lap * floor((j - base + 0.5) / lap) : j;
#endif
}

// vnk(p, per, 0)，格點編號再照 lapIndex 在 x、y 各自繞圈（曲速用）。
float vnkw(vec2 p, float per, vec2 lap, vec2 base) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float i0 = lapIndex(i.x, lap.x, base.x);
    float i1 = lapIndex(i.x + 1.0, lap.x, base.x);
    float x0 = i0 - per * floor((i0 + 0.5) / per);
    float x1 = i1 - per * floor((i1 + 0.5) / per);
    float y0 = lapIndex(i.y, lap.y, base.y);
    float y1 = lapIndex(i.y + 1.0, lap.y, base.y);
    return mix(mix(h21(vec2(x0, y0)), h21(vec2(x1, y0)), f.x),
               mix(h21(vec2(x0, y1)), h21(vec2(x1, y1)), f.x), f.y);
}

float pow5(float x) { float x2 = x * x; return x2 * x2 * x; }
float pow6(float x) { float x2 = x * x; return x2 * x2 * x2; }

// ---- 沿途風光的圖形 ----

float lineGlow(float d, float w) {
    float d2 = d * d;
    float w2 = w * w;
    return exp(-d2 / w2) + 0.22 * exp(-d2 / (25.0 * w2));
}

float sdSeg(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a;
    vec2 ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

vec2 fold6(vec2 q) {
    float an = satan(q.y, q.x);
    float seg = TAU / 6.0;
    an = abs(an - seg * floor(an / seg + 0.5));
    return length(q) * vec2(cos(an), sin(an));
}

// 太極八卦：中間陰陽魚，外圍先天八卦（乾上坤下）。
float shapeTaiji(vec2 q, float w) {
    float R = 0.44;
    float d = length(q);
    float aa = 0.8 * w;
    vec2 up = vec2(0.0, R / 2.0);
    float v = sstep(-aa, aa, q.x);
    v = mix(v, 0.0, sstep(aa, -aa, length(q + up) - R / 2.0));
    v = mix(v, 1.0, sstep(aa, -aa, length(q - up) - R / 2.0));
    v = mix(v, 0.0, sstep(aa, -aa, length(q - up) - 0.15 * R));
    v = mix(v, 1.0, sstep(aa, -aa, length(q + up) - 0.15 * R));
    float I = 0.60 * v * sstep(aa, -aa, d - R) + lineGlow(d - R, w);
    float t = (satan(q.y, q.x) - TAU / 4.0) / (TAU / 8.0);
    float k = floor(t + 0.5);
    float x = (t - k) * (TAU / 8.0) * d;
    k = k - 8.0 * floor(k / 8.0);
    float bits = k < 3.5 ? 7.0 - k : k - 4.0;
    float div = 4.0;
    for (int j = 0; j < 3; j++) {
        float b = floor(bits / div);
        float yang = b - 2.0 * floor(b / 2.0);
        float bar = sstep(aa, -aa, abs(d - (0.63 + 0.115 * float(j))) - 0.032)
                  * sstep(aa, -aa, abs(x) - 0.17);
        bar = bar * mix(sstep(-aa, aa, abs(x) - 0.035), 1.0, yang);
        I = max(I, 0.85 * bar);
        div = div * 0.5;
    }
    return I;
}

// 生命之花：十九個等大的圓排在六角格上，外加一個大圓。
float shapeFlower(vec2 q, float w) {
    float r = 1.0 / 3.0;
    float d = abs(length(q) - 0.985);
    float a2 = q.y / (0.8660254 * r);
    float a1 = q.x / r - 0.5 * a2;
    vec2 base = floor(vec2(a1, a2) + 0.5);
    for (int i = -1; i <= 1; i++) {
        for (int j = -1; j <= 1; j++) {
            vec2 ax = base + vec2(float(i), float(j));
            vec2 c = vec2((ax.x + 0.5 * ax.y) * r, 0.8660254 * ax.y * r);
            if (length(c) < 2.0 * r + 0.01) d = min(d, abs(length(q - c) - r));
        }
    }
    return lineGlow(d, w);
}

// 梅塔特隆立方體：十三個小圓和連起所有圓心的線。
float shapeMetatron(vec2 q, float w) {
    vec2 f = fold6(q);
    float R = 0.80;
    float h = 0.8660254;
    vec2 A = vec2(R, 0.0);
    vec2 B = R * vec2(0.5, h);
    vec2 C = R * vec2(-0.5, h);
    vec2 F = R * vec2(0.5, -h);
    vec2 a = A / 2.0;
    vec2 b = B / 2.0;
    vec2 c = C / 2.0;
    vec2 e = F / 2.0;
    float d = sdSeg(f, A, B);
    d = min(d, sdSeg(f, A, C));
    d = min(d, sdSeg(f, B, F));
    d = min(d, sdSeg(f, vec2(0.0), A));
    d = min(d, sdSeg(f, a, b));
    d = min(d, sdSeg(f, a, c));
    d = min(d, sdSeg(f, b, e));
    d = min(d, sdSeg(f, A, b));
    d = min(d, sdSeg(f, A, c));
    float cr = 0.245 * R;
    d = min(d, abs(length(f) - cr));
    d = min(d, abs(length(f - a) - cr));
    d = min(d, abs(length(f - A) - cr));
    return lineGlow(d, w);
}

// 六芒星：兩個交疊的正三角形，外加圓。
float shapeHexagram(vec2 q, float w) {
    vec2 f = fold6(q);
    float R = 0.90;
    float h = 0.8660254;
    vec2 A = vec2(R, 0.0);
    vec2 B = R * vec2(0.5, h);
    vec2 C = R * vec2(-0.5, h);
    vec2 F = R * vec2(0.5, -h);
    float d = min(sdSeg(f, A, C), sdSeg(f, B, F));
    d = min(d, abs(length(q) - R));
    d = min(d, abs(length(q) - R / 2.0));
    return lineGlow(d, w);
}

// 蓮花：三層各八瓣（瓣尖朝外、兩側外鼓）和小小的花心。
float shapeLotus(vec2 q, float w) {
    float an = satan(q.y, q.x);
    float rr = length(q);
    float t1 = 2.0 * abs(fract(8.0 * an / TAU) - 0.5);
    float t2 = 2.0 * abs(fract(8.0 * an / TAU + 0.5) - 0.5);
    float p1 = 0.96 * (0.55 + 0.45 * sqrt(max(1.0 - t2, 0.0)));
    float p2 = 0.68 * (0.55 + 0.45 * sqrt(max(1.0 - t1, 0.0)));
    float p3 = 0.42 * (0.55 + 0.45 * sqrt(max(1.0 - t2, 0.0)));
    float d = min(min(abs(rr - p1), abs(rr - p2)), min(abs(rr - p3), abs(rr - 0.13)));
    return lineGlow(0.8 * d, w);
}

// 流光：三條飄動的光帶。
float shapeRibbon(vec2 q, float w) {
    float taper = sstep(1.1, 0.15, abs(q.x));
    float I = 0.0;
    for (int k = 0; k < 3; k++) {
        float fk = float(k);
        float y = (0.24 - 0.06 * fk) * sin(2.6 * q.x + 0.45 * uT + 1.3 * fk) + 0.10 * (fk - 1.0);
        I += lineGlow(q.y - y, w * (1.0 + 2.5 * taper)) * taper * (0.75 - 0.15 * fk);
    }
    return min(I, 1.0);
}

// 只算選到的那一種（其他種的迴圈跑 0 次）。
float shape(int kind, vec2 q, float w) {
    float v = 0.0;
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 1) != 0
    for (int n = 0; n < (kind == 0 ? 1 : 0); n++) v = shapeTaiji(q, w);
#endif
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 2) != 0
    for (int n = 0; n < (kind == 1 ? 1 : 0); n++) v = shapeFlower(q, w);
#endif
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 4) != 0
    for (int n = 0; n < (kind == 2 ? 1 : 0); n++) v = shapeMetatron(q, w);
#endif
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 8) != 0
    for (int n = 0; n < (kind == 3 ? 1 : 0); n++) v = shapeHexagram(q, w);
#endif
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 16) != 0
    for (int n = 0; n < (kind == 4 ? 1 : 0); n++) v = shapeLotus(q, w);
#endif
#if !defined(TUNNEL_KINDS) || (TUNNEL_KINDS & 32) != 0
    for (int n = 0; n < ((kind < 0 || kind > 4) ? 1 : 0); n++) v = shapeRibbon(q, w);
#endif
    return v;
}

// ---- 音波陣列取樣 ----

float waveL(float x) {
    x = clamp(x, 0.0, 63.0);
    int i = int(floor(x));
    return mix(uWaveL[i], uWaveL[min(i + 1, 63)], fract(x));
}

float waveR(float x) {
    x = clamp(x, 0.0, 63.0);
    int i = int(floor(x));
    return mix(uWaveR[i], uWaveR[min(i + 1, 63)], fract(x));
}

float specAt(float x) {
    x = clamp(x, 0.0, 63.0);
    int i = int(floor(x));
    return mix(uSpec[i], uSpec[min(i + 1, 63)], fract(x));
}

float histAt(float x) {
    x = clamp(x, 0.0, 63.0);
    int i = int(floor(x));
    return mix(uHist[i], uHist[min(i + 1, 63)], fract(x));
}

void main() {
    float resY = max(uRes.y, 1.0);
    float zoom = max(uZoom, 0.001);
#ifdef TUNNEL_STYLE
    const int style = TUNNEL_STYLE;
#else
    int style = (uStyle >= 1 && uStyle <= 6) ? uStyle : 0;
#endif

    // ---- 座標 ----
    vec2 p = vUv;
    p.x *= uRes.x / resY;
    float r = length(p);
    float ang = satan(p.y, p.x);
    float a = ang * uDir;                 // 鏡像後的角度：所有旋轉都用它
    float a01 = fract(ang / TAU);         // 沒鏡像的角度 0..1：角向雜訊用它
    float rz = r / zoom;
    float lr = log(rz + 0.015);

    // ---- 圖層 1、2：外圈光軌與內圈暖臂（曲速不顯示，不算）----
    float sB = 0.0, hiB = 0.0, wash = 0.0, envB = 0.0, sW = 0.0;
    float dimB = 1.0 - 0.92 * uFlood;     // 離開通道時外圈淡去
    for (int once = 0; once < (style == 6 ? 0 : 1); once++) {
        float sw = 0.0, broad = 0.0;
        for (int i = 0; i < 5; i++) {
            float fi = float(i);
            float tw = uTwist * (0.70 + 0.20 * fi);
            float aa = fract((a + tw * lr + uT * (0.030 + 0.008 * fi)) / TAU + 0.37 * fi);
            float nx = 3.0 + 3.0 * fi;
            float k = 2.0 + fi;
            float w = sqrt(rz) * (34.0 + 26.0 * fi) + k * aa - uT * (0.20 + 0.06 * fi) + 17.3 * fi;
            float n = vnk(vec2(aa * nx, w), nx, k);
            sw += pow6(n) * (1.0 - 0.10 * fi);
            broad += n;
        }
        float armA = a + 1.1 * uTwist * lr + 0.03 * uT;
        float arm = 0.5 + 0.5 * cos(uArms * armA + 3.0 * vnk(vec2(6.0 * a01, 5.0 * rz), 6.0, 0.0));
        arm = mix(0.16, 1.0, arm * arm);
        envB = sstep(0.05, 0.30, rz) * exp(-ppow(rz / 0.76, 3.0));
        sB = (1.05 * sw + 0.022 * broad) * arm * envB * dimB;
        float hs = 0.6 * sw;
        hiB = hs * hs * hs * arm * envB * 0.45 * dimB;
        wash = broad / 5.0;

        float lw = log(rz + 0.004);
        float wa = a + 1.6 * uTwist * lw + 0.05 * uT;
        float warm = ppow(0.5 + 0.5 * cos(uWarmArms * wa + 2.0 * vnk(vec2(5.0 * a01, 6.0 * rz), 5.0, 0.0)), 2.2);
        float ws = 0.0;
        for (int i = 0; i < 3; i++) {
            float fi = float(i);
            float aa = fract(wa / TAU + 0.21 * fi);
            float nx = 4.0 + 4.0 * fi;
            float k = 1.0 + fi;
            float w = sqrt(rz) * (46.0 + 34.0 * fi) + k * aa - 0.3 * uT + 9.1 * fi;
            float wn = max(vnk(vec2(aa * nx, w), nx, k), 0.0);
            ws += wn * wn * wn * sqrt(wn);   // wn 的 3.5 次方
        }
        float envW = exp(-ppow(rz / 0.33, 2.2));
        sW = (warm * (0.10 + 1.5 * ws) + 0.10 * ws) * envW;
    }

    // ---- 圖層 3：光核（隨聲音脈動）----
    float core = 2.6 * exp(-rz * rz / (2.0 * 0.050 * 0.050)) + 0.005 / (rz * rz + 0.008);
    float cC = core * uCore * (1.0 + 0.75 * uPulse);

    // ---- 圖層 4：光芒（細、密、長短不一）----
    float dense = floor(2.3 * uRayN);
    float denser = floor(4.1 * uRayN);
    float n1 = vnk(vec2(a01 * uRayN, 0.07 * uT), uRayN, 0.0);
    float n2 = vnk(vec2(a01 * dense, 5.0 + 0.05 * uT), dense, 0.0);
    float n3 = vnk(vec2(a01 * denser, 9.0 + 0.04 * uT), denser, 0.0);
    float ry = 1.2 * n1 * n1 * n1 + 1.4 * pow5(n2) + 1.2 * pow6(n3);
    float len = vnk(vec2(a01 * uRayN, 31.7), uRayN, 0.0);
    float rl = zoom * (0.07 + 0.30 * len * len);
    float rays = ry * exp(-r / rl) * sstep(0.0, 0.05, r);
    float rR = rays * uRays;

    // ---- 圖層 5：細亮螺旋弧（曲速只在有漩渦時顯示）----
    float arcs = 0.0;
#if !defined(TUNNEL_ARCS) || TUNNEL_ARCS != 0
    for (int once = 0; once < ((style != 6 || uWarpSwirl > 0.0) ? 1 : 0); once++) {
        for (int k = 0; k < 6; k++) {
            float fk = float(k);
            vec4 hk = uArcHash[k];
            float h1 = hk.x;
            float h2 = hk.y;
            float h3 = hk.z;
            float h4 = hk.w;
            float R0 = (0.13 + 0.40 * h1 * h1) * zoom * mix(1.0, 1.3, uFlood);
            float kap = 0.04 + 0.09 * h2;
            float span = 2.6 + 3.0 * h3;
            float dx = a - h4 * TAU + 0.04 * uT;
            float d = dx - TAU * floor(dx / TAU);
            float R = R0 * exp(kap * d);
            float wd = (0.0022 + 0.003 * h2) * (0.6 + 0.4 * zoom);
            float e = (r - R) / wd;
            float ln = exp(-e * e) + 0.22 * exp(-e * e / 30.0);
            float fade = d < span ? ppow(sin(3.14159 * d / span), 0.8) : 0.0;
            arcs += ln * fade * (0.45 + 0.55 * h3);
        }
    }
#endif
    float aA = arcs * uArc;

    // ---- 圖層 6：離開通道的光之洪流與金色火花 ----
#if !defined(TUNNEL_FLOOD) || TUNNEL_FLOOD != 0
    float fl = uFlood * uFlood;
    float f1 = 5.0 * fl * exp(-(r / 0.62) * (r / 0.62));
    float f2 = fl * (1.7 * exp(-ppow(r / 1.28, 4.0)) + 0.45 * ry * exp(-ppow(r / 1.15, 3.0)));
#else
    const float f1 = 0.0;
    const float f2 = 0.0;
#endif
    float sp = 0.0;
#if !defined(TUNNEL_SPARKS) || TUNNEL_SPARKS != 0
    for (int once = 0; once < (uSpark > 0.001 ? 1 : 0); once++) {
        vec2 g = vec2(150.0 * a01, 26.0 * log(r + 0.001) - 0.35 * uT);
        vec2 id = floor(g);
        vec2 f = fract(g);
        float hh = h21(id + 3.1);
        vec2 c = 0.7 * vec2(h21(id + 9.7), h21(id + 15.3)) + 0.15;
        vec2 dd = (f - c) * vec2(1.0, 0.35);
        float s = sstep(0.09, 0.0, length(dd)) * step(0.50, hh);
        float envS = sstep(0.10, 0.35, r) * exp(-ppow(r / 1.45, 4.0));
        sp = s * envS * uSpark * 1.8 * (0.55 + 0.45 * sin(3.0 * uT + 40.0 * hh));
    }
#endif

    // ---- 圖層 7：沿途風光 ----
    float sc = 0.0;
    bool warp = style == 6;
#if !defined(TUNNEL_SCENERY) || TUNNEL_SCENERY != 0
#ifdef TUNNEL_SCENERY
    int sceneN = uKindN < 1 ? 0 : min(uSceneN, TUNNEL_SCENERY);
#else
    int sceneN = uKindN < 1 ? 0 : min(uSceneN, 10);
#endif
    for (int i = 0; i < sceneN; i++) {
        float fi = float(i);
        // 曲速的一輪約 7 單位行進距離（50000 內剛好 7143 輪），其他畫風 46 秒。
        float ph = warp ? uWarpT * (WARP_PASSES / WARP_WRAP) + 0.618034 * fi + 0.37
                        : uT / 46.0 + 0.618034 * fi + 0.37;
        float cyc = floor(ph);
        float u = ph - cyc;
        float cy = warp ? cyc - WARP_PASSES * floor(cyc / WARP_PASSES) : cyc;
        float g1 = h21(vec2(3.1 * fi + 0.5, cy));
        float g2 = h21(vec2(5.7 * fi + 2.5, cy + 11.0));
        float g3 = h21(vec2(7.3 * fi + 4.5, cy + 23.0));
        float rho = warp ? 0.07 * exp(2.2 * u * u + 1.2 * u) : 0.11 * exp(3.05 * u);
        float th = warp ? TAU * g1 - 0.9 * uDir * uWarpSwirl * u : TAU * g1 - 1.3 * uDir * u;
        float s = (warp ? 0.46 : 0.33) * rho * (0.75 + 0.5 * g2);
        vec2 d0 = p - rho * vec2(cos(th), sin(th));
        for (int inside = 0; inside < (dot(d0, d0) > 1.7 * s * s ? 0 : 1); inside++) {
            int ki = clamp(int(floor(0.999 * g3 * float(uKindN))), 0, 5);
            int kind = uKinds[ki];
            bool ribbon = kind < 0 || kind > 4;
            float phi = ribbon ? th
                      : (warp ? TAU * g2 - uDir * uWarpSwirl * u : TAU * g2 - 0.03 * uDir * uT);
            float cp = cos(phi);
            float sn = sin(phi);
            vec2 q = vec2(cp * d0.x + sn * d0.y, -sn * d0.x + cp * d0.y) / s;
            float w = max(0.0065, 1.5 / (resY * s));
            float fade = sstep(0.0, 0.12, u) * (1.0 - sstep(0.78, 1.0, u));
            sc = max(sc, fade * min(shape(kind, q, w), 1.0));
        }
    }
    sc = sc * uSceneGain * (1.0 - 0.9 * uFlood);
#endif

    // ---- 圖層 8：音波光環 ----
#if !defined(TUNNEL_RING) || TUNNEL_RING != 0
    for (int once = 0; once < (uWaveOn == 1 ? 1 : 0); once++) {
        float R = 0.27 * ppow(zoom, 0.55);
        float ua = satan(p.x, p.y) + 0.05 * uDir * uT;   // 從正上方量起
        ua = ua - TAU * floor((ua + 3.14159265) / TAU);
        float x = 63.0 * abs(ua) / 3.14159265;            // 0 正上方，63 正下方，左右對稱
        float lw = max(0.0032, 2.2 / resY);
        float wv = 0.0;
        for (int n = 0; n < (RING_SHAPE == 0 ? 1 : 0); n++) {
            float A = 0.30 * R;
            float e1 = (r - (R + waveL(x) * A)) / lw;
            float e2 = (r - (1.07 * R + waveR(x) * A)) / lw;
            wv = exp(-e1 * e1) + 0.25 * exp(-e1 * e1 / 30.0)
               + 0.75 * (exp(-e2 * e2) + 0.25 * exp(-e2 * e2 / 30.0));
            wv = wv * (0.45 + 0.55 * uLevel);
        }
        for (int n = 0; n < (RING_SHAPE == 1 ? 1 : 0); n++) {
            float s = specAt(x);
            float blen = R * (0.08 + 1.10 * s);
            float inside = sstep(R - lw, R + lw, r) * sstep(R + blen + 2.0 * lw, R + blen - 2.0 * lw, r);
            float bar = sstep(0.42, 0.18, abs(fract(x) - 0.5));
            float fadeOut = 1.0 - 0.6 * clamp((r - R) / max(blen, 0.001), 0.0, 1.0);
            float e = (r - R) / lw;
            float base = exp(-e * e);
            wv = inside * bar * fadeOut * (0.35 + 0.9 * s) + base * (0.5 + 0.5 * uLevel);
        }
        for (int n = 0; n < ((RING_SHAPE == 0 || RING_SHAPE == 1) ? 0 : 1); n++) {
            float rr = r + 0.04 * R * waveL(x);
            float age = (rr / R - 1.0) / 1.5;
            wv = 0.0;
            if (age > 0.0 && age < 1.0) {
                float h = histAt(63.0 * age);
                float ripple = pow6(0.5 + 0.5 * cos(TAU * (7.0 * age - 0.45 * uT)));
                wv = h * (0.15 + 2.4 * ripple) * (1.0 - age);
            }
            float e = (r - R) / (1.4 * lw);
            wv = wv + (exp(-e * e) + 0.3 * exp(-e * e / 30.0)) * (0.6 + 0.8 * uLevel);
        }
        wv = 1.5 * wv * uWaveGain * (1.0 - 0.9 * uFlood) * sstep(0.5 * R, 0.8 * R, r);
        sc = max(sc, min(wv, 1.4));
    }
#endif

    // ---- 上色 ----
    vec3 gold = vec3(1.0, 0.76, 0.34);
    vec3 col = vec3(0.0);

    // 1 水墨：光軌是墨，光是留白的紙。
    for (int once = 0; once < (style == 1 ? 1 : 0); once++) {
        float grain = vnk(0.9 * gl_FragCoord.xy, 8192.0, 0.0);
        float bloom = vnk(0.035 * gl_FragCoord.xy, 8192.0, 0.0);
        float dry = 0.65 + 0.7 * vnk(vec2(90.0 * a01, 170.0 * sqrt(rz)), 90.0, 0.0);
        float ink = 1.0 - exp(-(2.6 * sB + 2.0 * hiB + 1.2 * sW + 0.5 * aA + 0.22 * wash * envB)
                              * dry * (0.8 + 0.4 * bloom));
        float light = 1.0 - exp(-(0.9 * cC + 0.7 * rR + f1 + 1.3 * f2));
        vec3 paper = vec3(0.925, 0.895, 0.825) * (0.955 + 0.07 * grain);
        vec3 inkc = mix(vec3(0.24, 0.26, 0.30), vec3(0.05, 0.05, 0.065), sstep(0.15, 0.85, ink));
        col = mix(paper, inkc, 0.95 * ink);
        col = mix(col, vec3(0.07, 0.07, 0.09), 0.80 * min(sc, 1.0));
        col = mix(col, vec3(1.0, 0.99, 0.96), light);
        col = mix(col, vec3(0.72, 0.52, 0.20), 0.55 * min(sp, 1.0));
    }

    // 2 水彩：顏料越疊越深，光是沒上色的白紙。
    for (int once = 0; once < (style == 2 ? 1 : 0); once++) {
        float grain = vnk(0.9 * gl_FragCoord.xy, 8192.0, 0.0);
        float bloom = vnk(0.035 * gl_FragCoord.xy, 8192.0, 0.0);
        float h = uDir * a01 + 0.30 * lr + 0.013 * uSeed + 0.30 * vnk(vec2(4.0 * a01, 3.0 * rz), 4.0, 0.0);
        vec3 pg = 0.5 + 0.5 * cos(TAU * (h + vec3(0.0, 0.33, 0.67)));
        float soft = wash * sstep(0.03, 0.25, rz) * exp(-ppow(rz / 0.88, 3.0)) * dimB;
        float dens = (1.2 * soft + 1.4 * sB + hiB + 0.9 * sW) * (0.65 + 0.7 * bloom) * (0.92 + 0.16 * grain);
        float light = 1.0 - exp(-(0.8 * cC + 0.5 * rR + f1 + 1.3 * f2));
        vec3 paper = vec3(0.965, 0.945, 0.90) * (0.96 + 0.06 * grain);
        col = paper * exp(-(1.0 - 0.95 * mix(pg, vec3(0.80, 0.78, 0.74), 0.30)) * dens * 1.35);
        col = mix(col, vec3(0.28, 0.22, 0.36), 0.65 * min(sc, 1.0));
        col = mix(col, vec3(1.0, 0.985, 0.93), light);
        col = mix(col, vec3(0.80, 0.60, 0.25), 0.5 * min(sp, 1.0));
    }

    // 3 塔羅：深紫夜空與金箔線：雙環、刻度、太陽光芒、四角星。
    for (int once = 0; once < (style == 3 ? 1 : 0); once++) {
        col = vec3(0.035, 0.022, 0.085) + vec3(0.06, 0.03, 0.12) * exp(-(r / 0.9) * (r / 0.9));
        col += 0.8 * vec3(0.42, 0.28, 0.80) * sB + gold * (1.2 * hiB + 0.9 * sW);
        float rw = 0.0024;
        float g = 0.0;
        float e;
        e = (rz - 0.360) / rw; g += exp(-e * e);
        e = (rz - 0.385) / rw; g += exp(-e * e);
        e = (rz - 0.640) / rw; g += exp(-e * e);
        e = (rz - 0.690) / rw; g += exp(-e * e);
        float ta = fract((a + 0.02 * uT) / TAU * 72.0);
        g += step(0.640, rz) * step(rz, 0.690) * sstep(0.10, 0.04, abs(ta - 0.5)) * 0.8;
        float sa = (a + 0.015 * uT) / TAU * 16.0;
        float fsa = floor(sa);
        float slen = mix(0.335, 0.235, fsa - 2.0 * floor(fsa / 2.0));
        float spike = step(0.085, rz)
                    * sstep(0.0, 0.03, 0.40 * (1.0 - (rz - 0.085) / (slen - 0.085)) - abs(fract(sa) - 0.5));
        vec2 sid = floor(7.0 * p);
        vec2 sf = fract(7.0 * p) - 0.5 - 0.6 * (vec2(h21(sid + 1.7), h21(sid + 5.3)) - 0.5);
        float star = exp(-1500.0 * abs(sf.x) * abs(sf.y)) * exp(-60.0 * dot(sf, sf))
                   * step(0.72, h21(sid + 8.9)) * sstep(0.45, 0.8, rz)
                   * (0.6 + 0.4 * sin(1.3 * uT + 30.0 * h21(sid)));
        col += gold * ((0.9 * g + 0.5 * spike) * (1.0 - 0.85 * uFlood) + 1.2 * star + 0.9 * sc);
        col += vec3(1.0, 0.93, 0.80) * cC + 0.77 * gold * rR + mix(gold, vec3(1.0), 0.3) * aA;
        col += vec3(1.0, 0.90, 0.68) * f1 + vec3(1.0, 0.72, 0.36) * f2 + gold * sp;
    }

    // 4 幾何：一層層往外推的多邊形框，像走過多邊形隧道。
    for (int once = 0; once < (style == 4 ? 1 : 0); once++) {
        float n = uArms + 3.0;
        float seg = TAU / n;
        float g = 0.0;
        for (int j = 0; j < 2; j++) {
            float fj = float(j);
            float ar = a + 0.5 * fj * seg + 0.02 * uT * (1.0 - 2.0 * fj);
            float q = ar - seg * floor(ar / seg + 0.5);
            float pr = rz * cos(q) / cos(seg / 2.0);
            float kf = 5.0 + 2.0 * fj;
            float dl = abs(fract(kf * log(pr + 0.0001) - 0.12 * uT * (1.0 + 0.3 * fj)) - 0.5);
            float wl = min(0.0030 * kf / max(pr, 0.02), 0.25);
            g += exp(-dl * dl / (wl * wl)) * (1.0 - 0.35 * fj);
            float ds = (seg / 2.0 - abs(q)) * rz;
            g += 0.55 * exp(-ds * ds / (0.0022 * 0.0022)) * (1.0 - 0.5 * fj);
        }
        float envG = sstep(0.03, 0.14, rz) * exp(-ppow(rz / 0.98, 4.0)) * (1.0 - 0.8 * uFlood);
        vec3 lineC = mix(vec3(0.45, 0.80, 1.0), vec3(1.0, 0.86, 0.55), sstep(0.55, 0.12, rz));
        col = vec3(0.008, 0.010, 0.028) + 0.40 * uBlue * sB + 0.85 * lineC * g * envG
            + 0.35 * uWarm * sW + 0.8 * mix(lineC, vec3(1.0), 0.35) * sc;
        col += vec3(1.0, 0.93, 0.80) * cC + uWarm * rR + mix(lineC, vec3(1.0), 0.5) * aA;
        col += vec3(0.95, 0.97, 1.0) * f1 + vec3(0.70, 0.86, 1.0) * f2 + vec3(0.8, 0.95, 1.0) * sp;
    }

    // 5 靈氣：一圈圈彩虹光暈（七彩由內往外流），緩緩呼吸。
    for (int once = 0; once < (style == 5 ? 1 : 0); once++) {
        float h = 0.42 * lr - 0.015 * uT + 0.14 * vnk(vec2(5.0 * a01, 4.0 * rz - 0.05 * uT), 5.0, 0.0)
                + 0.01 * uSeed;
        vec3 au = mix(0.5 + 0.5 * cos(TAU * (h + vec3(0.0, 0.33, 0.67))), vec3(1.0), 0.12);
        float breath = 0.85 + 0.15 * sin(0.5 * uT);
        float envA = sstep(0.02, 0.20, rz) * exp(-ppow(rz / 1.05, 2.5)) * dimB;
        col = au * (ppow(wash, 1.5) * envA * 0.9 * breath + 1.5 * sB + hiB) + 0.8 * mix(au, vec3(1.0), 0.55) * sc;
        col += 0.8 * mix(au, vec3(1.0), 0.6) * sW + vec3(1.0, 0.97, 0.93) * cC + mix(au, vec3(1.0), 0.5) * rR;
        col += 0.8 * aA + vec3(1.0, 0.97, 0.94) * f1 + 1.2 * mix(au, vec3(1.0, 0.92, 0.85), 0.5) * f2
             + mix(au, vec3(1.0), 0.6) * sp;
    }

    // 6 曲速：超空間隧道，沿半徑拉長的光絲朝觀者衝來。深度 v = c / r。
    for (int once = 0; once < (style == 6 ? 1 : 0); once++) {
        float k1 = fract(sin(12.9898 * uSeed) * 43758.5453);
        float k2 = fract(0.3113 * uSeed);
        float k3 = fract(0.0731 * uSeed);
        float k4 = fract(0.5237 * uSeed);
        float k5 = fract(0.2179 * uSeed);
        float k6 = fract(0.0419 * uSeed);
        // 深度感的倍率取到 50000 一週期內 200 的整數倍，每個雜訊的格點一週期移過整數格，
        // 格點編號照那個格數繞圈，所以行進距離繞回 0 時整個畫面剛好接上。
        float span = 200.0 * floor(WARP_WRAP * (0.85 + 0.30 * k5) / 200.0 + 0.5);
        float T = uWarpT * (span / WARP_WRAP);
        float v = (0.38 + 0.40 * k4) / (rz + 0.05) + T;
        float swirl = uWarpSwirl * uDir;
        float ua = a01 + swirl * (0.35 * lr + 0.03 * uT);
        float per0 = floor(12.0 + 22.0 * k3);
        float wisp = 0.0;
        float oct = 1.0;
        for (int i = 0; i < 4; i++) {
            float lapW = floor(0.55 * oct * span + 0.5);
            wisp += 0.55 * (1.0 / oct) * vnkw(vec2(ua * per0 * oct, 0.55 * oct * v + 7.3 * float(i)), per0 * oct,
                                              vec2(0.0, lapW), vec2(0.0));
            oct *= 2.0;
        }
        float jb = 0.5 + 0.5 * cos(TAU * uArms * ua + 4.0 * vnkw(vec2(4.0 * ua, 0.05 * v), 4.0,
                                                                 vec2(0.0, floor(0.05 * span + 0.5)), vec2(0.0)));
        float jets = mix(1.0, 0.35 + 0.65 * jb * jb, k6);
        float fine = pow5(vnkw(vec2(4.0 * per0 * ua, 0.30 * v), 4.0 * per0,
                               vec2(0.0, floor(0.30 * span + 0.5)), vec2(0.0)));
        float hn = vnkw(vec2(9.0 * per0 * ua, 0.18 * v + 3.0), 9.0 * per0,
                        vec2(0.0, floor(0.18 * span + 0.5)), vec2(0.0));
        float hn2 = hn * hn;
        float hair = hn2 * hn2 * hn2 * hn2 * hn;
        float tint = vnkw(vec2(5.0 * ua, 0.07 * v + 11.0), 5.0, vec2(0.0, floor(0.07 * span + 0.5)), vec2(0.0));
        float streak = (1.7 * sstep(0.40, 1.0, wisp) + fine + 1.4 * hair) * jets;
        float envX = sstep(0.02, 0.16, rz) * (0.55 + 0.45 * exp(-(rz / 1.1) * (rz / 1.1))) * (1.0 - 0.6 * uFlood);
        vec3 cA;
        vec3 cB;
        if (uWarpColor == 1) {
            float hA = ua + 0.035 * v - 0.04 * uT;
            cA = hue(hA);
            cB = hue(hA + 0.18);
        } else if (uWarpColor == 2) {
            cA = uWarpRgb;
            cB = 0.85 * mix(uWarpRgb, vec3(1.0), 0.30);
        } else {
            float hA = k1 < 0.3 ? 0.52 + 0.08 * k1 : (k1 - 0.3) / 0.7;
            float hB = k1 < 0.3 ? hA - 0.09 : hA + 0.06 + 0.16 * k2;
            cA = hue(hA);
            cB = hue(hB);
        }
        vec3 teal = 0.9 * mix(cA, cB, tint) + 0.08;
        vec3 deep = mix(vec3(0.02, 0.03, 0.08), 0.10 * teal, 0.7);
        col = deep * (0.6 + 0.8 * wisp) + teal * streak * envX + 0.6 * mix(teal, vec3(1.0), 0.75) * hair * envX;
        float re = (rz - 0.07) / 0.07;
        float rim = exp(-re * re) * sstep(0.35, 0.9, wisp);
        col += 1.6 * mix(teal, vec3(1.0), 0.45) * rim * (0.6 + 0.6 * uCore);
        // 雲的格點離中心最多 cm 格；往前移的座標保留 [-cm, 一週期 - cm)，往後移的反過來。
        vec2 cq = 9.0 * p / zoom;
        float cm = ceil(2.3 * 9.0 * max(uRes.x / resY, 1.0) / zoom) + 2.0;
        vec2 lap1 = vec2(floor(0.6 * span + 0.5), floor(0.4 * span + 0.5));
        vec2 lap2 = vec2(floor(0.9 * span + 0.5), floor(0.7 * span + 0.5));
        float cl = 0.6 * vnkw(cq + vec2(0.6 * T, -0.4 * T), 8192.0, lap1, vec2(-cm, cm - lap1.y))
                 + 0.4 * vnkw(2.3 * cq - vec2(0.9 * T, 0.7 * T), 8192.0, lap2, vec2(cm) - lap2);
        col += 2.2 * mix(teal, vec3(1.0), 0.55) * cl * cl * exp(-rz / 0.11) * (0.6 + 0.4 * uCore);
        col += 1.3 * mix(teal, vec3(1.0), 0.65) * sc;
        col += vec3(0.90, 0.97, 1.0) * cC + 0.8 * mix(teal, vec3(1.0), 0.5) * rR
             + 0.6 * uWarpSwirl * mix(teal, vec3(1.0), 0.5) * aA;
        col += vec3(0.92, 0.97, 1.0) * f1 + mix(teal, vec3(1.0), 0.4) * f2 + mix(teal, vec3(1.0), 0.6) * sp;
    }

    // 0 星雲（預設，也用於範圍外的值）：深藍光軌、暖色旋臂、金色光暈。
    for (int once = 0; once < (style == 0 ? 1 : 0); once++) {
        col = uBlue * sB + vec3(0.75, 0.80, 1.0) * hiB + uWarm * sW + 0.8 * vec3(1.0, 0.84, 0.55) * sc;
        col += vec3(1.0, 0.93, 0.80) * cC + 1.3 * uWarm * rR + mix(uWarm, vec3(1.0, 0.97, 0.90), 0.5) * aA;
        col += vec3(1.0, 0.92, 0.74) * f1 + vec3(1.0, 0.76, 0.46) * f2 + vec3(1.0, 0.80, 0.45) * sp;
    }

    // 發光的畫風在黑底上加光，最後做色調映射；水墨、水彩是紙。
    if (style != 1 && style != 2) col = 1.0 - exp(-1.25 * col);

    // ---- 收尾 ----
    col += (h21(gl_FragCoord.xy) - 0.5) / 255.0;   // 一點雜訊，暗部漸層不起環
    col = max(col, vec3(0.0));
    if (uCover == 1) {
        float lum = max(col.r, max(col.g, col.b));
        float alpha = (style == 1 || style == 2) ? uOpacity : uOpacity * clamp(1.6 * lum, 0.0, 1.0);
        fragColor = vec4(col * uOpacity, alpha);
    } else {
        fragColor = vec4(col * uOpacity, 1.0);
    }
}
