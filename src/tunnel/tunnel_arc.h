#pragma once
// The tunnel's keyframed arc over a journey: zoom, core, rays, flood, sparks
// and arcs as a Catmull-Rom curve through four keys per curve.
#include <array>
#include <optional>

#include "tunnel/tunnel_draw.h"

namespace miravel {

enum ArcCurve { ARC_ZOOM, ARC_CORE, ARC_RAYS, ARC_FLOOD, ARC_SPARK, ARC_ARC, ARC_CURVE_COUNT };

// Keys at journey progress 0, 1/3, 2/3 and 1.
inline constexpr std::array<std::array<float, 4>, ARC_CURVE_COUNT> TUNNEL_ARC_KEYS{{
    {1.0f, 1.06f, 1.34f, 2.6f},  // zoom
    {1.0f, 1.25f, 1.9f, 4.0f},   // core
    {0.0f, 0.95f, 1.55f, 1.2f},  // rays
    {0.0f, 0.0f, 0.1f, 1.0f},    // flood
    {0.0f, 0.0f, 0.04f, 1.0f},   // spark
    {0.0f, 0.4f, 0.65f, 1.0f},   // arc
}};

struct TunnelArc {
  float zoom = 1.0f, core = 1.0f, rays = 0.0f, flood = 0.0f, spark = 0.0f, arc = 0.0f;
  // Breath level that raises the tunnel's pulse; set only while the tunnel
  // breathes with the practice.
  std::optional<float> breath_level;
};

// The raw curve value (before the per-curve limits) at progress p.
float arc_curve_value(int curve, float p);

// breath_level: the practice's breath level when the tunnel breathes with it
// (practice on with the tunnel background), else none.
TunnelArc tunnel_arc_at(float p, std::optional<float> breath_level);

// The tunnel record's inputs take the arc's values.
inline void apply_arc(TunnelFrameInputs& t, const TunnelArc& arc) {
  t.zoom = arc.zoom;
  t.core = arc.core;
  t.rays = arc.rays;
  t.flood = arc.flood;
  t.spark = arc.spark;
  t.arc = arc.arc;
  t.breath_level = arc.breath_level;
}

}  // namespace miravel
