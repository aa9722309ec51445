/*
 * Fills the per-frame TunnelDraw record from TunnelFrameInputs. Look values are copied, arc values
 * are floored at 0 (flood is clamped to 0..1) and the warp distance is wrapped. Fixed slices of
 * the analyser block are copied out, and the end fade scales the ring and scenery gains.
 * tunnel_scene_uniforms derives the integer scenery values from a finished record. Both the
 * painter and the variant choice call it, so they get the same counts.
 */
#include "tunnel/tunnel_draw.h"

#include <algorithm>
#include <cmath>

namespace miravel {
namespace {

// Reads 64 values starting at from. Indices past the block's end, or any index of an empty block,
// read as 0, so a short block never reads out of bounds.
void copy_block(std::span<const float> block, std::size_t from, std::array<float, 64>& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t k = from + i;
    out[i] = k < block.size() ? block[k] : 0.0f;
  }
}

float block_at(std::span<const float> block, std::size_t k) { return k < block.size() ? block[k] : 0.0f; }

}  // namespace

float warp_t_from_distance(double warp_distance) {
  // Infinities and NaN become 0 rather than reaching fmod.
  if (!std::isfinite(warp_distance)) return 0.0f;
  double m = std::fmod(warp_distance, WARP_T_WRAP);
  // fmod keeps the dividend's sign, so negatives are shifted up to give a floored modulo: −1
  // becomes 49999.
  if (m < 0.0) m += WARP_T_WRAP;
  // A tiny negative such as −1e-20 plus 50000 rounds to exactly 50000; this maps it to 0 so the
  // result stays below the wrap.
  if (m >= WARP_T_WRAP) m = 0.0;
  return static_cast<float>(m);
}

TunnelDraw make_tunnel_draw(const TunnelFrameInputs& in) {
  TunnelDraw d;
  d.seed = in.look.seed;
  d.dir = in.spin_right ? 1.0f : -1.0f;
  d.twist = in.look.twist;
  d.arms = in.look.arms;
  d.warm_arms = in.look.warm_arms;
  d.ray_n = in.look.ray_n;
  d.blue = in.look.blue;
  d.warm = in.look.warm;
  d.zoom = std::max(in.zoom, 0.0f);
  d.core = std::max(in.core, 0.0f);
  d.rays = std::max(in.rays, 0.0f);
  d.flood = std::clamp(in.flood, 0.0f, 1.0f);
  d.spark = std::max(in.spark, 0.0f);
  d.arc = std::max(in.arc, 0.0f);
  d.style = in.style;
  d.warp_color = in.warp_color;
  d.warp_mono = in.warp_mono;
  d.warp_swirl = in.warp_swirl;
  d.warp_t = warp_t_from_distance(in.warp_distance);
  d.program = in.program;
  d.vertex_array = in.vertex_array;
  d.t = static_cast<float>(in.tunnel_time);
  d.opacity = 1.0f - in.tunnel_transparency;

  const float e = in.end_fade;
  // Saturates to the 32-bit range instead of wrapping.
  d.wave_shape = static_cast<std::uint32_t>(std::min<std::uint64_t>(in.wave_shape, 0xFFFFFFFFu));
  d.wave_gain = in.wave_brightness * e;
  const auto& block = in.analyser_block;
  // Fixed offsets into the 324-value block: four 64-value arrays, then the level at 322 and the
  // pulse at 323.
  copy_block(block, 66, d.wave_l);
  copy_block(block, 130, d.wave_r);
  copy_block(block, 194, d.spec);
  copy_block(block, 258, d.hist);
  d.level = block_at(block, 322);
  // The sound pulse only counts with wave_pulse on, and it fades with the journey's end. A breath
  // level lifts it to at least 0.6 × level: breath 0.5 gives at least 0.3. A NaN breath is
  // ignored.
  float pulse = (in.wave_pulse ? block_at(block, 323) : 0.0f) * e;
  if (in.breath_level) {
    const float raised = 0.6f * *in.breath_level;
    if (!std::isnan(raised)) pulse = std::max(pulse, raised);
  }
  d.pulse = pulse;
  d.wave_on = in.wave_enabled ? 1 : 0;

  d.scenery_density = in.scenery_density;
  d.scenery_brightness = in.scenery_brightness * e;
  for (std::size_t k = 0; k < 6; ++k) d.kinds[k] = in.scenery_kinds[k] ? 1 : 0;
  bool on = in.scenery_enabled;
  // After the journey ends, scenery turns off once its faded brightness is 0.001 or less, or NaN.
  if (in.journey_ended && !(d.scenery_brightness > 0.001f)) on = false;
  d.scenery_on = on ? 1 : 0;
  d.cover = in.cosmos_drawn ? 1 : 0;
  return d;
}

TunnelSceneUniforms tunnel_scene_uniforms(const TunnelDraw& d) {
  TunnelSceneUniforms u;
  for (int k = 0; k < 6; ++k) {
    // Packs the enabled kind indices to the front: flags {0,1,0,1,0,0} give kinds [1,3] and kind_n
    // 2.
    if (d.kinds[static_cast<std::size_t>(k)] != 0) u.kinds[static_cast<std::size_t>(u.kind_n++)] = k;
  }
  if (u.kind_n == 0 || d.scenery_on == 0) {
    u.scene_n = 0;
  } else if (std::isnan(d.scenery_density)) {
    u.scene_n = 0;
  } else {
    // std::round rounds half away from zero.
    const float n = std::round(4.0f * d.scenery_density);
    // Four shapes per unit of density, rounded and kept in 1..10: density 0.625 gives 2.5 → 3,
    // density 0.1 gives 0 → 1, and 3 gives 12 → 10.
    u.scene_n = static_cast<int>(std::clamp(n, 1.0f, 10.0f));
  }
  return u;
}

}  // namespace miravel
