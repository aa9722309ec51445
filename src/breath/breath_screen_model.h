#pragma once
// What the breathing practice screen shows, as plain numbers: the sizes and
// places for a window, the phase values of the moment, the orb colour's
// easing, the particles' swirl and positions, the colour forms and the glow
// meshes. The screen's painter code only draws what these give.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gui_types.h"
#include "settings/names.h"
#include "settings/records.h"

namespace miravel {

// Sizes and places for one window (points).
struct BreathGeometry {
  float s = 0;   // min(H, 0.75 W)
  float cx = 0;  // orb centre
  float cy = 0;
  float r_min = 0;   // orb radius at level 0 (0.1 S)
  float r_max = 0;   // at level 1 (0.245 S)
  float ring_r = 0;  // 1.16 r_max
  float label = 0;   // phase label size F = max(0.062 S, 22)
  float number = 0;  // 0.62 F
  float hint = 0;    // pause hint size max(0.024 S, 13)
  float line = 0;    // pattern and time lines max(0.026 S, 13)
  float radius(float level) const { return r_min + (r_max - r_min) * level; }
};
BreathGeometry breath_geometry(gui::Rect window, std::uint64_t background);

// The moment's phase values.
struct BreathMoment {
  float level = 0;          // orb fullness
  std::uint32_t phase = 3;  // 3 in the countdown and once finished
  bool countdown = false;
  bool ring = false;  // a progress ring is drawn
  float sweep = 0;    // its angle, radians
};
BreathMoment breath_moment(const BreathSettings& b, double now);

// Target colour of the orb for the moment (the inhale colour in the countdown
// and once finished).
std::array<float, 3> breath_target_color(const BreathSettings& b, const BreathMoment& m);

// Eases the orb colour towards the target with 1 − e^(−2.5 dt); snaps (and
// marks the colour ready) when dt is 0 or no colour is held yet.
void ease_orb_color(BreathSettings& b, const std::array<float, 3>& target, float dt);

// Swirl speed: −0.3 inhaling, +0.24 exhaling, 0.02 otherwise.
float swirl_speed(const BreathMoment& m);

// While running: swirl phase += dt · v kept in 0 .. 1000, and the particles'
// turn += 0.15 · dt · v kept in 0 .. 2π, so the turn never jumps when the
// phase wraps.
void step_swirl(BreathSettings& b, float v, float dt);

struct BreathParticle {
  gui::Vec2 pos;
  float radius = 0;
  float brightness = 0;  // 0..1, the light's share of the orb colour
};
inline constexpr std::size_t BREATH_PARTICLES = 64;
std::array<BreathParticle, BREATH_PARTICLES> breath_particles(const BreathGeometry& g, float radius, float swirl_phase,
                                                              float swirl_turn, float opacity);

// Colour forms (premultiplied bytes).
// c at alpha a: unmultiplied c (clamped to 0..255) at alpha a (clamped to 0..1).
gui::Rgba color_at_alpha(const std::array<float, 3>& c, float a);
// Light colour c × k: channels c·k clamped and truncated, alpha 0.
gui::Rgba light_color(const std::array<float, 3>& c, float k);
// Mix w: c moved towards the warm white (255, 252, 245) by w.
std::array<float, 3> mix_white(const std::array<float, 3>& c, float w);

struct GlowStop {
  float t = 0;  // share of the radius
  gui::Rgba color;
};

// A radial glow as a triangle mesh: vertex 0 at the centre, a ring of 72
// vertices per further stop, a fan to the first ring and two triangles per
// segment between rings.
inline constexpr int GLOW_RING_VERTICES = 72;
struct GlowMesh {
  std::vector<gui::Vec2> pos;
  std::vector<gui::Rgba> color;
  std::vector<std::uint32_t> indices;
};
void build_glow_mesh(GlowMesh& out, gui::Vec2 centre, float radius, std::span<const GlowStop> stops);

}  // namespace miravel
