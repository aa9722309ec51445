/*
 * Computes the breathing screen's numbers from the settings and the time. breath_geometry sizes
 * everything from S = min(H, 0.75 W), and breath_moment reads the phase at the elapsed time.
 * breath_target_color and swirl_speed take that moment, and their results feed ease_orb_color and
 * step_swirl, which keep the orb colour and the swirl in BreathSettings. build_glow_mesh refills
 * the caller's mesh in place.
 */
#include "breath/breath_screen_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "breath/breath_coupling.h"
#include "breath/breath_texts.h"
#include "settings/breath_phase.h"

namespace miravel {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

float clamp01(float v) {
  // The negated test sends NaN as well as negatives to 0.
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

float clamp255(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 255.0f ? 255.0f : v;
}

// x mod m kept in 0 .. m (a negative remainder gets m added).
float wrap(float x, float m) {
  // Infinities and NaN reset to 0 instead of reaching fmod; wrap(−0.5, 1000) gives 999.5.
  if (!std::isfinite(x)) return 0.0f;
  float r = std::fmod(x, m);
  if (r < 0.0f) r += m;
  return r;
}

}  // namespace

BreathGeometry breath_geometry(gui::Rect window, std::uint64_t background) {
  BreathGeometry g;
  const float w = window.width();
  const float h = window.height();
  const float wide = 0.75f * w;
  // A NaN width falls back to the height. A 1200 × 800 window gives S = 800, r_min 80, r_max 196
  // and a label size of 49.6.
  g.s = std::isnan(wide) ? h : std::min(h, wide);
  const gui::Vec2 c = window.center();
  g.cx = c.x;
  // Only the blend background keeps the orb at the window centre; the others raise it by 4.5% of
  // S.
  g.cy = background == BREATH_BACKGROUND_BLEND ? c.y : c.y - 0.045f * g.s;
  g.r_min = 0.1f * g.s;
  g.r_max = 0.245f * g.s;
  g.ring_r = 1.16f * g.r_max;
  g.label = std::max(0.062f * g.s, 22.0f);
  g.number = 0.62f * g.label;
  g.hint = std::max(0.024f * g.s, 13.0f);
  g.line = std::max(0.026f * g.s, 13.0f);
  return g;
}

BreathMoment breath_moment(const BreathSettings& b, double now) {
  BreathMoment m;
  if (b.finished) {
    // A finished practice sways on the wall clock between 0.27 and 0.43; phase stays 3 and ring
    // stays false.
    m.level = 0.35f + 0.08f * static_cast<float>(std::sin(0.8 * now));
    return m;
  }
  if (b.elapsed < 0.0) {
    m.countdown = true;
    return m;
  }
  const std::array<float, 4> d = breath_durations(b);
  const BreathPhase ph = breath_phase_at(d, b.elapsed);
  m.level = ph.level;
  // Clamped so that d[m.phase] stays within the four durations whatever phase is returned.
  m.phase = std::min<std::uint32_t>(ph.phase, 3);
  m.sweep = ph.progress * TWO_PI;
  // Phases of 0.05 s or less draw no progress ring.
  m.ring = d[m.phase] > 0.05f;
  return m;
}

std::array<float, 3> breath_target_color(const BreathSettings& b, const BreathMoment& m) {
  if (b.finished || m.countdown) return BREATH_PHASE_COLORS[0];
  return BREATH_PHASE_COLORS[m.phase];
}

void ease_orb_color(BreathSettings& b, const std::array<float, 3>& target, float dt) {
  // At dt = 1/60, k ≈ 0.041 of the gap closes in the frame, and k stays below 1 for any positive
  // dt.
  if (dt > 0.0f && b.color_ready) {
    const float k = 1.0f - std::exp(-2.5f * dt);
    for (int i = 0; i < 3; ++i) b.orb_color[i] += (target[i] - b.orb_color[i]) * k;
  } else {
    b.orb_color = target;
    b.color_ready = true;
  }
}

float swirl_speed(const BreathMoment& m) {
  if (m.countdown) return 0.02f;
  if (m.phase == 0) return -0.3f;
  if (m.phase == 2) return 0.24f;
  return 0.02f;
}

void step_swirl(BreathSettings& b, float v, float dt) {
  if (!b.running) return;
  // u below uses only the fraction of h + swirl_phase, so wrapping at the whole number 1000 leaves
  // the particles where they were.
  b.swirl_phase = wrap(b.swirl_phase + dt * v, 1000.0f);
  b.swirl_turn = wrap(b.swirl_turn + 0.15f * dt * v, TWO_PI);
}

std::array<BreathParticle, BREATH_PARTICLES> breath_particles(const BreathGeometry& g, float radius, float swirl_phase,
                                                              float swirl_turn, float opacity) {
  std::array<BreathParticle, BREATH_PARTICLES> out;
  for (std::size_t k = 0; k < BREATH_PARTICLES; ++k) {
    const float i = static_cast<float>(k);
    // The fraction of sin(12.9898 i) · 43758.547 gives each particle a fixed start h in [0, 1).
    const float x = std::sin(12.9898f * i) * 43758.547f;
    const float h = std::fabs(x - std::trunc(x));
    const float sum = h + swirl_phase;
    // u is the particle's share of the way out. Adding the swirl moves all particles out or in
    // together, and they reappear at the other end.
    const float u = sum - std::floor(sum);
    const float angle = 2.399963f * i + swirl_turn;
    // dist runs from 1.12 radius at u = 0 to 0.12 radius + 0.4 S at u = 1.
    const float dist = 1.12f * radius + u * (0.4f * g.s - radius);
    // k7 steps through 0..1 in tenths and k5 in sixths; k = 3 gives k7 = 1 and k5 = 1/6.
    const float k7 = static_cast<float>((7 * k) % 11) / 10.0f;
    const float k5 = static_cast<float>((5 * k) % 7) / 6.0f;
    BreathParticle& p = out[k];
    // sin(π u) fades each particle in near the orb and out at the far end.
    p.brightness = clamp01(std::sin(PI * u) * (0.35f + 0.65f * k7) * 0.9f * opacity);
    p.radius = 1.0f + 1.4f * k5;
    p.pos = {g.cx + std::cos(angle) * dist, g.cy + std::sin(angle) * dist};
  }
  return out;
}

gui::Rgba color_at_alpha(const std::array<float, 3>& c, float a) {
  const float al = clamp01(a);
  // An alpha that rounds to byte 0 returns transparent early.
  const std::uint8_t ab = static_cast<std::uint8_t>(std::lround(al * 255.0f));
  if (ab == 0) return gui::TRANSPARENT;
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp255(v))); };
  return gui::premultiply(byte(c[0]), byte(c[1]), byte(c[2]), ab);
}

gui::Rgba light_color(const std::array<float, 3>& c, float k) {
  // Channels are truncated here, while color_at_alpha rounds them.
  auto byte = [k](float v) { return static_cast<std::uint8_t>(clamp255(v * k)); };
  return gui::light(byte(c[0]), byte(c[1]), byte(c[2]));
}

std::array<float, 3> mix_white(const std::array<float, 3>& c, float w) {
  constexpr std::array<float, 3> white{255.0f, 252.0f, 245.0f};
  return {c[0] + (white[0] - c[0]) * w, c[1] + (white[1] - c[1]) * w, c[2] + (white[2] - c[2]) * w};
}

void build_glow_mesh(GlowMesh& out, gui::Vec2 centre, float radius, std::span<const GlowStop> stops) {
  out.pos.clear();
  out.color.clear();
  out.indices.clear();
  // No stops leave an empty mesh; a single stop gives only the centre vertex and no triangles.
  if (stops.empty()) return;
  constexpr int N = GLOW_RING_VERTICES;
  const std::size_t rings = stops.size() - 1;
  out.pos.reserve(1 + rings * N);
  out.color.reserve(1 + rings * N);
  out.indices.reserve(rings * N * 6);
  out.pos.push_back(centre);
  out.color.push_back(stops[0].color);
  // The unit circle is computed once, on the first call, and kept in the static.
  static const auto unit = [] {
    std::array<gui::Vec2, N> u{};
    for (int i = 0; i < N; ++i) {
      const double a = i * 2.0 * std::numbers::pi / N;
      u[i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return u;
  }();
  for (std::size_t k = 1; k < stops.size(); ++k) {
    const float d = stops[k].t * radius;
    for (int i = 0; i < N; ++i) {
      out.pos.push_back({centre.x + unit[i].x * d, centre.y + unit[i].y * d});
      out.color.push_back(stops[k].color);
    }
  }
  if (rings == 0) return;
  // A fan from the centre to the first ring; (i + 1) % N closes it back onto vertex 1.
  for (std::uint32_t i = 0; i < N; ++i) {
    out.indices.insert(out.indices.end(), {0u, 1 + i, 1 + (i + 1) % N});
  }
  for (std::uint32_t k = 1; k < rings; ++k) {
    // Ring k − 1 starts at vertex 1 + (k − 1) N. With three stops there are 145 vertices and 72 ·
    // 3 + 72 · 6 = 648 indices.
    const std::uint32_t a = 1 + (k - 1) * N;
    const std::uint32_t b = 1 + k * N;
    for (std::uint32_t i = 0; i < N; ++i) {
      const std::uint32_t j = (i + 1) % N;
      out.indices.insert(out.indices.end(), {a + i, b + i, b + j, a + i, b + j, a + j});
    }
  }
}

}  // namespace miravel
