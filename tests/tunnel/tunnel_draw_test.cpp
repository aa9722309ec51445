/*
 * Feeds hand-set TunnelFrameInputs to make_tunnel_draw and checks the per-frame record it builds:
 * the scenery count and kind list, clamped arc values, direction, opacity and the wrapped warp
 * time. It also checks the slices taken from the analyser block and how a journey's end fades the
 * ring and scenery, with tunnel_scene_uniforms read as a view of that record.
 */
#include "tunnel/tunnel_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace miravel {
namespace {

TEST(TunnelDraw, SceneryCountAndKindsFollowTheSettings) {
  struct Case {
    float density;
    std::array<bool, 6> kinds;
    bool on;
    int scene_n, kind_n;
    std::array<int, 6> list;
  };
  const std::array<bool, 6> all{true, true, true, true, true, true};
  // The scene count is the density times 4, rounded half away from zero, with at least 1 for any
  // finite density. A NaN density, scenery off, or no enabled kind gives 0. Kind lists pack the
  // enabled indices to the front and pad with 0, so kinds 0 and 4 give {0, 4, 0, 0, 0, 0}.
  const Case cases[] = {
      {0.25f, all, true, 1, 6, {0, 1, 2, 3, 4, 5}},
      {1.0f, all, true, 4, 6, {0, 1, 2, 3, 4, 5}},
      {2.5f, all, true, 10, 6, {0, 1, 2, 3, 4, 5}},
      {0.0f, all, true, 1, 6, {0, 1, 2, 3, 4, 5}},
      {0.375f, all, true, 2, 6, {0, 1, 2, 3, 4, 5}},  // 1.5 rounds away from zero
      {std::numeric_limits<float>::quiet_NaN(), all, true, 0, 6, {0, 1, 2, 3, 4, 5}},
      {1.0f, all, false, 0, 6, {0, 1, 2, 3, 4, 5}},
      {1.0f, {}, true, 0, 0, {}},
      {1.0f, {true, false, false, false, true, false}, true, 4, 2, {0, 4, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TunnelFrameInputs in;
    in.scenery_enabled = c.on;
    in.scenery_density = c.density;
    in.scenery_brightness = 1.0f;
    in.scenery_kinds = c.kinds;
    const auto u = tunnel_scene_uniforms(make_tunnel_draw(in));
    EXPECT_EQ(u.scene_n, c.scene_n) << c.density;
    EXPECT_EQ(u.kind_n, c.kind_n) << c.density;
    EXPECT_EQ(u.kinds, c.list) << c.density;
  }
}

TEST(TunnelDraw, FillsLookSpinArcAndTravel) {
  TunnelFrameInputs in;
  in.look = ChannelLook::from_channel(0);
  in.spin_right = false;
  in.zoom = 1.2f;
  in.rays = -0.1f;
  in.flood = 1.4f;
  in.spark = -1.0f;
  in.tunnel_transparency = 1.0f;
  in.warp_distance = 50000.5;
  in.tunnel_time = 123.25;
  in.cosmos_drawn = true;
  const auto d = make_tunnel_draw(in);
  EXPECT_EQ(d.dir, -1.0f);
  EXPECT_EQ(d.seed, in.look.seed);
  EXPECT_EQ(d.ray_n, in.look.ray_n);
  // Rays and spark are held at 0 from below and flood at 1 from above. A transparency of 1 leaves
  // an opacity of 0.
  EXPECT_EQ(d.rays, 0.0f);
  EXPECT_EQ(d.flood, 1.0f);
  EXPECT_EQ(d.spark, 0.0f);
  EXPECT_EQ(d.opacity, 0.0f);
  // The warp time is the distance wrapped at 50000, so 50000.5 gives 0.5 and −0.5 gives 49999.5.
  EXPECT_EQ(d.warp_t, 0.5f);
  EXPECT_EQ(d.t, 123.25f);
  EXPECT_EQ(d.cover, 1);
  EXPECT_EQ(warp_t_from_distance(-0.5), 49999.5f);
  EXPECT_EQ(warp_t_from_distance(std::nan("")), 0.0f);
}

TEST(TunnelDraw, SoundBlockPulseAndEndFade) {
  std::vector<float> block(ANALYSER_BLOCK_SIZE);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
  TunnelFrameInputs in;
  in.analyser_block = block;
  in.wave_enabled = true;
  in.wave_brightness = 0.5f;
  in.scenery_enabled = true;
  in.scenery_brightness = 0.8f;
  in.scenery_kinds[0] = true;
  auto d = make_tunnel_draw(in);
  // Because each sample equals its own index, the expected values show where each slice starts:
  // wave_l from 66, wave_r ending at 193, spec from 194 and hist from 258, then level at 322 and
  // pulse at 323.
  EXPECT_EQ(d.wave_l[0], 66.0f);
  EXPECT_EQ(d.wave_r[63], 193.0f);
  EXPECT_EQ(d.spec[0], 194.0f);
  EXPECT_EQ(d.hist[0], 258.0f);
  EXPECT_EQ(d.level, 322.0f);
  EXPECT_EQ(d.pulse, 323.0f);
  EXPECT_EQ(d.wave_gain, 0.5f);
  EXPECT_EQ(d.wave_on, 1);

  in.wave_pulse = false;
  EXPECT_EQ(make_tunnel_draw(in).pulse, 0.0f);
  in.breath_level = 0.5f;
  // A breath level drives the pulse even with wave pulse off: a level of 0.5 gives 0.3.
  EXPECT_FLOAT_EQ(make_tunnel_draw(in).pulse, 0.3f);
  in.breath_level = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(make_tunnel_draw(in).pulse, 0.0f);
  in.breath_level.reset();

  // 2.5 s after the end: ring and scenery are gone.
  in.wave_pulse = true;
  in.journey_ended = true;
  in.end_fade = 0.0f;
  d = make_tunnel_draw(in);
  EXPECT_EQ(d.wave_gain, 0.0f);
  EXPECT_EQ(d.pulse, 0.0f);
  EXPECT_EQ(d.scenery_on, 0);
  EXPECT_EQ(tunnel_scene_uniforms(d).scene_n, 0);
  in.end_fade = 0.5f;
  EXPECT_EQ(make_tunnel_draw(in).scenery_on, 1);
}

}  // namespace
}  // namespace miravel
