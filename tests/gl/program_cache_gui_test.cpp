// Programs built ahead on the builder thread's shared context: handed over,
// they draw exactly what a program built on the UI thread draws; a failed
// build brings back the same text; the cache's end waits for the builder.
#include "gl/program_cache.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "cosmos/cosmos_paint.h"
#include "support/gl_context_gui.h"

namespace miravel {
namespace {

using Clock = std::chrono::steady_clock;

class ProgramCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
    cache.start_builder(testing::make_shared_gl_context());
    if (!cache.has_builder()) GTEST_SKIP() << "no shared GL context";
  }

  // Frames (wishing for `requests` each time) until every key is settled.
  void build_ahead(const std::vector<ProgramRequest>& requests) {
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    double now = 0.0;
    for (;;) {
      bool all = true;
      for (const ProgramRequest& r : requests) all = cache.settled(r.key, now) && all;
      if (all || Clock::now() > deadline) break;
      for (const ProgramRequest& r : requests) cache.want(r);
      cache.end_frame(now);
      now += 0.02;
      SDL_Delay(20);
    }
  }

  ProgramCache cache;
};

std::vector<std::uint8_t> render(const CosmosDraw& d, CosmosFadeTarget& fade) {
  testing::OffscreenTarget target(48, 27, false);
  const gui::PaintInfo info = testing::clear_for_paint(target, 0, 0, 0, 1);
  CosmosDraw copy = d;
  copy.fade_target = &fade;
  cosmos_paint_callback(copy, info);
  return target.read_rgba8();
}

CosmosDraw crossfade(GlProgram a, GlProgram b) {
  CosmosDraw d;
  d.program = a.program;
  d.vertex_array = a.vertex_array;
  d.uA = 4;
  d.uB = 21;
  d.uSeedA = 3.0f;
  d.uSeedB = 61.7f;
  d.uTA = 20.0f;
  d.uTB = 2.0f;
  d.uT = 7.25f;
  d.uBright = 0.85f;
  d.uMix = 0.4f;
  if (b.program != 0) {
    d.program_b = b.program;
    d.vertex_array_b = b.vertex_array;
  }
  return d;
}

// Scenes 4 and 21, alone and in a crossfade (float picture and sampled
// texture): byte for byte what programs built here draw.
TEST_F(ProgramCacheTest, HandedOverProgramsDrawWhatProgramsBuiltHereDraw) {
  const std::vector<ProgramRequest> requests = {cosmos_scene_request(4, 0), cosmos_scene_request(21, 1)};
  build_ahead(requests);
  const ProgramResult* a = cache.find(requests[0].key, 0.0);
  const ProgramResult* b = cache.find(requests[1].key, 0.0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(*a)) << std::get<std::string>(*a);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(*b)) << std::get<std::string>(*b);
  EXPECT_EQ(cache.sync_build_count(), 0u);

  CosmosPrograms here;
  const auto here_a = ensure_cosmos_scene(here, 4);
  const auto here_b = ensure_cosmos_scene(here, 21);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(here_a));
  ASSERT_TRUE(std::holds_alternative<GlProgram>(here_b));

  CosmosFadeTarget fade;
  make_fade_target(fade);
  for (const float mix : {0.0f, 0.4f}) {
    CosmosDraw ahead = crossfade(std::get<GlProgram>(*a), std::get<GlProgram>(*b));
    CosmosDraw built_here = crossfade(std::get<GlProgram>(here_a), std::get<GlProgram>(here_b));
    ahead.uMix = built_here.uMix = mix;
    const std::vector<std::uint8_t> want = render(built_here, fade);
    const std::vector<std::uint8_t> got = render(ahead, fade);
    ASSERT_EQ(got.size(), want.size());
    std::size_t lit = 0, differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (i % 4 != 3 && want[i] > 8) ++lit;
      if (got[i] != want[i]) ++differ;
    }
    EXPECT_GT(lit, 50u) << "mix " << mix;  // the comparison is about a real picture
    EXPECT_EQ(differ, 0u) << "mix " << mix;
  }
}

// The failed build's text is the one a build on this thread gives, and it is
// kept: the key is not built again.
TEST_F(ProgramCacheTest, AFailedBuildBringsBackItsText) {
  const std::string broken = "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = NOPE; }\n";
  ProgramRequest r;
  r.key = "broken";
  r.text = [broken] { return broken; };
  r.uses = {ProgramUse{}};
  build_ahead({r});
  const ProgramResult* got = cache.find("broken", 0.0);
  ASSERT_NE(got, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(*got));
  const tunnel::CompileResult here = tunnel::compile(broken);
  EXPECT_EQ(std::get<std::string>(*got), here.error);
  EXPECT_TRUE(std::get<std::string>(*got).starts_with("著色器編譯失敗："));
  cache.end_frame(100.0);  // long after: an error is not forgotten and built again
  EXPECT_NE(cache.find("broken", 100.0), nullptr);
}

// Stopping while the builder is in the middle of its list: the stop returns
// once the build in progress is done, nothing more is handed over, and the
// window's context still builds and draws.
TEST_F(ProgramCacheTest, StoppingWhileTheBuilderWorksEndsCleanly) {
  double now = 0.0;
  for (std::uint64_t scene : {7, 19, 23, 25}) cache.want(cosmos_scene_request(scene, 0));
  cache.end_frame(now);
  SDL_Delay(50);  // the first build is under way
  const auto t0 = Clock::now();
  cache.stop_builder();
  EXPECT_FALSE(cache.has_builder());
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(60));
  cache.end_frame(now += 1.0);
  EXPECT_EQ(cache.program_count(), 0u);  // what the builder made after the wish was never taken over
  // Without a builder the cache builds here, as before.
  const ProgramResult& r = cache.build_now(cosmos_scene_request(1, 0), now);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(r));
  EXPECT_EQ(cache.sync_build_count(), 1u);
}

}  // namespace
}  // namespace miravel
