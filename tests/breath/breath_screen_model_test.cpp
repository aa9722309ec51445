#include "breath/breath_screen_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "breath/breath_texts.h"

namespace miravel {
namespace {

TEST(BreathScreenModel, GeometryAtBothSizes) {
  const BreathGeometry big = breath_geometry({{0, 0}, {1376, 768}}, BREATH_BACKGROUND_DARK);
  EXPECT_FLOAT_EQ(big.s, 768.0f);
  EXPECT_FLOAT_EQ(big.cx, 688.0f);
  EXPECT_NEAR(big.cy, 384.0f - 34.56f, 1e-3);
  EXPECT_NEAR(big.radius(0.0f), 76.8f, 1e-3);
  EXPECT_NEAR(big.radius(1.0f), 188.16f, 1e-3);
  EXPECT_NEAR(big.ring_r, 218.27f, 1e-2);
  EXPECT_NEAR(big.label, 47.616f, 1e-3);
  EXPECT_NEAR(big.line, 19.968f, 1e-3);
  EXPECT_FLOAT_EQ(breath_geometry({{0, 0}, {1376, 768}}, BREATH_BACKGROUND_BLEND).cy, 384.0f);

  const BreathGeometry small = breath_geometry({{0, 0}, {640, 360}}, BREATH_BACKGROUND_TUNNEL);
  EXPECT_FLOAT_EQ(small.s, 360.0f);
  EXPECT_FLOAT_EQ(small.hint, 13.0f);
  EXPECT_FLOAT_EQ(small.line, 13.0f);
  EXPECT_FLOAT_EQ(small.label, 22.32f);
  // A tall narrow window takes its size from the width.
  EXPECT_FLOAT_EQ(breath_geometry({{0, 0}, {400, 900}}, 0).s, 300.0f);
}

TEST(BreathScreenModel, MomentsAndColours) {
  BreathSettings b;
  b.enabled = b.running = true;
  b.elapsed = -2.5;
  BreathMoment m = breath_moment(b, 0.0);
  EXPECT_TRUE(m.countdown);
  EXPECT_FALSE(m.ring);
  EXPECT_EQ(m.level, 0.0f);
  EXPECT_EQ(breath_target_color(b, m), BREATH_PHASE_COLORS[0]);

  b.elapsed = 5.0;  // 4-6, exhale one sixth in
  m = breath_moment(b, 0.0);
  EXPECT_EQ(m.phase, 2u);
  EXPECT_TRUE(m.ring);
  EXPECT_NEAR(m.sweep, 2.0 * std::numbers::pi / 6.0, 1e-5);

  // First frame snaps, later frames ease with 1 − e^(−2.5 dt).
  b.color_ready = false;
  b.orb_color = {0, 0, 0};
  ease_orb_color(b, BREATH_PHASE_COLORS[2], 0.1f);
  EXPECT_EQ(b.orb_color, BREATH_PHASE_COLORS[2]);
  EXPECT_TRUE(b.color_ready);
  ease_orb_color(b, {0, 0, 0}, 0.1f);
  EXPECT_NEAR(b.orb_color[0], 190.0f * std::exp(-0.25f), 1e-3);

  b.finished = true;
  b.running = false;
  m = breath_moment(b, 0.0);
  EXPECT_NEAR(m.level, 0.35f, 1e-6);
  EXPECT_FALSE(m.ring);

  // A phase of 0.05 s or less never shows a ring.
  BreathSettings tiny;
  tiny.pattern = 5;
  tiny.custom = {4, 0.05f, 4, 0};
  tiny.elapsed = 4.01;
  EXPECT_EQ(breath_moment(tiny, 0.0).ring, false);

  EXPECT_EQ(color_at_alpha({190, 160, 255}, 0.5f), gui::premultiply(190, 160, 255, 128));
  EXPECT_EQ(color_at_alpha({300, -5, 10}, 2.0f), (gui::Rgba{255, 0, 10, 255}));
  EXPECT_EQ(color_at_alpha({190, 160, 255}, 0.0f), gui::TRANSPARENT);
  EXPECT_EQ(light_color({190, 160, 255}, 0.3f), gui::light(57, 48, 76));
  const auto w = mix_white({110, 210, 255}, 0.5f);
  EXPECT_EQ(w, (std::array<float, 3>{182.5f, 231.0f, 250.0f}));
}

TEST(BreathScreenModel, GlowMeshCountsAndColours) {
  const GlowStop stops[] = {{0.0f, gui::Rgba{10, 20, 30, 40}},
                            {0.5f, gui::light(5, 6, 7)},
                            {0.8f, gui::Rgba{1, 2, 3, 4}},
                            {1.0f, gui::TRANSPARENT}};
  GlowMesh m;
  build_glow_mesh(m, {100, 50}, 40, stops);
  ASSERT_EQ(m.pos.size(), 1u + 3u * 72u);
  EXPECT_EQ(m.indices.size(), 3u * (72u + 2u * 72u * 2u));
  EXPECT_EQ(m.pos[0], (gui::Vec2{100, 50}));
  EXPECT_EQ(m.color[0], stops[0].color);
  // Ring k starts at angle 0 (+x) at t_k · radius; angle 18 (of 72) points to +y.
  EXPECT_NEAR(m.pos[1].x, 120.0f, 1e-4);
  EXPECT_NEAR(m.pos[1 + 18].y, 70.0f, 1e-4);
  EXPECT_NEAR(m.pos[1 + 2 * 72].x, 140.0f, 1e-4);
  EXPECT_EQ(m.color[1], stops[1].color);
  EXPECT_EQ(m.color[1 + 72], stops[2].color);
  EXPECT_EQ(m.color[1 + 2 * 72 + 71], gui::TRANSPARENT);
  for (std::uint32_t i : m.indices) ASSERT_LT(i, m.pos.size());
  // The fan closes: its last triangle joins vertex 72 to vertex 1.
  EXPECT_EQ(m.indices[3 * 71 + 1], 72u);
  EXPECT_EQ(m.indices[3 * 71 + 2], 1u);

  build_glow_mesh(m, {0, 0}, 10, std::span<const GlowStop>(stops, 1));
  EXPECT_EQ(m.pos.size(), 1u);
  EXPECT_TRUE(m.indices.empty());
}

// The swirl phase wraps at 0 and 1000; the particles' turn follows the phase
// by its own value, so a wrap moves no particle.
TEST(BreathScreenModel, SwirlAcrossAWrap) {
  const BreathGeometry g = breath_geometry({{0, 0}, {1376, 768}}, 0);
  BreathSettings b;
  b.running = true;
  b.swirl_phase = 0.001f;
  b.swirl_turn = 0.0f;
  const auto before = breath_particles(g, 100, b.swirl_phase, b.swirl_turn, 1);
  step_swirl(b, -0.3f, 0.01f);  // inhale: the phase falls through 0
  EXPECT_NEAR(b.swirl_phase, 999.998f, 1e-3);
  EXPECT_GE(b.swirl_turn, 0.0f);
  EXPECT_LT(b.swirl_turn, 2.0f * std::numbers::pi_v<float>);
  const auto after = breath_particles(g, 100, b.swirl_phase, b.swirl_turn, 1);
  for (std::size_t i = 0; i < BREATH_PARTICLES; ++i) {
    const float dx = after[i].pos.x - before[i].pos.x;
    const float dy = after[i].pos.y - before[i].pos.y;
    // A particle at the end of its way starts again at the orb, unseen.
    const bool unseen = before[i].brightness < 0.01f && after[i].brightness < 0.01f;
    EXPECT_TRUE(std::hypot(dx, dy) < 2.0f || unseen) << i;
  }
  // Paused: nothing moves.
  b.running = false;
  const float phase = b.swirl_phase;
  step_swirl(b, 0.24f, 0.1f);
  EXPECT_EQ(b.swirl_phase, phase);

  // The particles stream outward from 1.12 R, a way of 0.4 S − R.
  for (const BreathParticle& p : after) {
    const float d = std::hypot(p.pos.x - g.cx, p.pos.y - g.cy);
    EXPECT_GE(d, 1.12f * 100 - 1e-3);
    EXPECT_LE(d, 0.4f * g.s + 0.12f * 100 + 1e-3);
    EXPECT_GE(p.radius, 1.0f);
    EXPECT_LE(p.radius, 2.4f + 1e-6);
  }
  // Fully transparent orb: every particle is dark.
  for (const BreathParticle& p : breath_particles(g, 100, 3.0f, 0.0f, 0)) EXPECT_EQ(p.brightness, 0.0f);
}

}  // namespace
}  // namespace miravel
