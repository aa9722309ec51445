/*
 * Evaluates the tunnel's keyframed arc. Each curve is a uniform Catmull-Rom spline through four
 * keys. tunnel_arc_at samples all six curves, floors them at 0 (flood is clamped to 0..1) and,
 * while a breath level is given, scales zoom, core, rays and arc by it.
 */
#include "tunnel/tunnel_arc.h"

#include <algorithm>
#include <cmath>

namespace miravel {

float arc_curve_value(int curve, float p) {
  if (!(p > 0.0f)) p = 0.0f;  // NaN and below 0
  if (p > 1.0f) p = 1.0f;
  const float s = 3.0f * p;
  // Progress 1 gives s = 3; the min keeps it in the last segment with u = 1, so the curve ends
  // exactly on the last key.
  const int seg = std::min(static_cast<int>(std::floor(s)), 2);
  const float u = s - static_cast<float>(seg);
  // curve indexes the key table directly, so it must be an ArcCurve below ARC_CURVE_COUNT.
  const auto& k = TUNNEL_ARC_KEYS[static_cast<std::size_t>(curve)];
  // End segments repeat the outer key as the missing control point: seg 0 uses keys 0, 0, 1, 2.
  const float p0 = k[static_cast<std::size_t>(std::max(seg - 1, 0))];
  const float p1 = k[static_cast<std::size_t>(seg)];
  const float p2 = k[static_cast<std::size_t>(seg + 1)];
  const float p3 = k[static_cast<std::size_t>(std::min(seg + 2, 3))];
  // Worked case: zoom at p = 0.5 gives seg 1, u = 0.5, and 0.5 × (2.12 + 0.17 − 0.135 + 0.095) =
  // 1.125.
  return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u * u +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * u * u * u);
}

TunnelArc tunnel_arc_at(float p, std::optional<float> breath_level) {
  TunnelArc a;
  const float zoom = arc_curve_value(ARC_ZOOM, p);
  const float core = arc_curve_value(ARC_CORE, p);
  const float rays = arc_curve_value(ARC_RAYS, p);
  const float arc = arc_curve_value(ARC_ARC, p);
  a.zoom = std::max(zoom, 0.0f);
  a.core = std::max(core, 0.0f);
  a.rays = std::max(rays, 0.0f);
  a.arc = std::max(arc, 0.0f);
  a.spark = std::max(arc_curve_value(ARC_SPARK, p), 0.0f);
  a.flood = std::clamp(arc_curve_value(ARC_FLOOD, p), 0.0f, 1.0f);
  if (breath_level.has_value()) {
    const float l = *breath_level;
    // The breath branch starts again from the raw values. Rays and arc get raised floors, so at l
    // = 0 rays is still 0.55 × 0.45. At l = 1, core is scaled by 1.5.
    a.zoom = std::max(zoom, 0.0f) * (0.9f + 0.28f * l);
    a.core = std::max(core, 0.0f) * (0.55f + 0.95f * l);
    a.rays = std::max(rays, 0.55f) * (0.45f + 0.85f * l);
    a.arc = std::max(arc, 0.3f) * (0.6f + 0.6f * l);
    a.breath_level = l;
  }
  return a;
}

}  // namespace miravel
