/*
 * Checks tunnel_arc_at, the progress-driven tunnel shape, at fixed points and under a breath
 * level. Also checks the travel helpers that turn breath flags and a frame step into tunnel time
 * and warp distance. Every expectation is a hand-worked number, so moving a curve key shows up
 * here.
 */
#include "tunnel/tunnel_arc.h"
#include "tunnel/travel.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(TunnelArc, SamplePoints) {
  const TunnelArc a0 = tunnel_arc_at(0.0f, std::nullopt);
  EXPECT_EQ(a0.zoom, 1.0f);
  EXPECT_EQ(a0.core, 1.0f);
  EXPECT_EQ(a0.rays, 0.0f);
  EXPECT_EQ(a0.flood, 0.0f);
  EXPECT_EQ(a0.spark, 0.0f);
  EXPECT_EQ(a0.arc, 0.0f);
  EXPECT_FALSE(a0.breath_level.has_value());

  const TunnelArc a1 = tunnel_arc_at(1.0f, std::nullopt);
  EXPECT_FLOAT_EQ(a1.zoom, 2.6f);
  EXPECT_FLOAT_EQ(a1.core, 4.0f);
  EXPECT_FLOAT_EQ(a1.rays, 1.2f);
  EXPECT_FLOAT_EQ(a1.flood, 1.0f);
  EXPECT_FLOAT_EQ(a1.spark, 1.0f);
  EXPECT_FLOAT_EQ(a1.arc, 1.0f);

  const TunnelArc h = tunnel_arc_at(0.5f, std::nullopt);
  // At half way the zoom is still near its start. The rays, at 1.33125, already exceed their end
  // value of 1.2, so the curves are not straight lines between the ends.
  EXPECT_NEAR(h.zoom, 1.125f, 1e-6f);
  EXPECT_NEAR(h.rays, 1.33125f, 1e-6f);
  // The flood curve dips below zero near p = 0.2; the value is clamped.
  EXPECT_NEAR(arc_curve_value(ARC_FLOOD, 0.2f), -0.0072f, 1e-6f);
  EXPECT_EQ(tunnel_arc_at(0.2f, std::nullopt).flood, 0.0f);
  // Keys are met at the thirds; progress outside 0 … 1 is held at the ends.
  EXPECT_NEAR(tunnel_arc_at(1.0f / 3.0f, std::nullopt).core, 1.25f, 1e-5f);
  EXPECT_FLOAT_EQ(tunnel_arc_at(7.0f, std::nullopt).zoom, 2.6f);
  EXPECT_EQ(tunnel_arc_at(-2.0f, std::nullopt).zoom, 1.0f);
}

TEST(TunnelArc, BreathCoupling) {
  // At p = 0 and L = 1: zoom 1·1.18, core 1·1.5, rays max(0, .55)·1.3, arc max(0, .3)·1.2.
  const TunnelArc a = tunnel_arc_at(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(a.zoom, 1.18f);
  EXPECT_FLOAT_EQ(a.core, 1.5f);
  EXPECT_FLOAT_EQ(a.rays, 0.55f * 1.3f);
  EXPECT_FLOAT_EQ(a.arc, 0.3f * 1.2f);
  EXPECT_EQ(a.flood, 0.0f);
  EXPECT_EQ(a.breath_level, 1.0f);
  // At breath level 0 the zoom factor is 0.9, against 1.18 at level 1.
  EXPECT_FLOAT_EQ(tunnel_arc_at(0.0f, 0.0f).zoom, 0.9f);
}

TEST(Travel, FactorAndStep) {
  EXPECT_EQ(travel_breath_factor(false, true, 2, 0.5f), 1.0f);
  EXPECT_EQ(travel_breath_factor(true, false, 0, 0.5f), 0.15f);
  // With both flags on, the expected values sit at 0.15 − 1 for phase 2 and 0.15 + 2.2 for phase
  // 0. Phases 1 and 3 keep the 0.15 of the single-flag case.
  EXPECT_NEAR(travel_breath_factor(true, true, 2, 0.5f), -0.85f, 1e-6f);
  EXPECT_NEAR(travel_breath_factor(true, true, 0, 0.5f), 2.35f, 1e-6f);
  EXPECT_EQ(travel_breath_factor(true, true, 1, 0.5f), 0.15f);
  EXPECT_EQ(travel_breath_factor(true, true, 3, 0.5f), 0.15f);

  Travel t{20.0, 100.0};
  // The expected values fit time gaining 2 × 0.1 = 0.2 and distance gaining 2 × 3 × 1 × 0.1 = 0.6.
  advance_travel(t, 2.0f, 3.0f, 1.0f, 0.1f);
  EXPECT_NEAR(t.tunnel_time, 20.2, 1e-6);
  EXPECT_NEAR(t.warp_distance, 100.6, 1e-6);
  advance_travel(t, 0.0f, 3.0f, 1.0f, 0.1f);  // flow 0 stops the travel
  EXPECT_NEAR(t.tunnel_time, 20.2, 1e-6);
}

}  // namespace
}  // namespace miravel
