// Programs built ahead on the builder threads' shared contexts: handed over,
// they draw exactly what a program built on the UI thread draws; a failed
// build brings back the same text; what a frame waits for goes before what
// was queued for later; a builder that cannot use its context leaves the
// building to the UI thread; the cache's end waits for the builder.
#include "gl/program_cache.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "cosmos/cosmos_paint.h"
#include "exitview/exit_programs.h"
#include "gl/program_use.h"
#include "support/gl_context_gui.h"
#include "support/programs_gui.h"

#include "embedded/exit.frag.h"

namespace miravel {
namespace {

using Clock = std::chrono::steady_clock;

class ProgramCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
    cache.start_builder(testing::make_shared_gl_context(), testing::make_shared_gl_context());
    if (!cache.has_builder()) GTEST_SKIP() << "no shared GL context";
  }

  // Frames (wishing for `requests` each time) until every key is settled.
  void build_ahead(const std::vector<ProgramRequest>& requests) {
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    double now = 0.0;
    for (;;) {
      bool all = true;
      for (const ProgramRequest& r : requests) all = cache.ready_to_draw(r.key, r.uses, now) && all;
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

  ProgramCache here;
  const ProgramResult& here_a = testing::program_from(here, cosmos_scene_request(4, 0));
  const ProgramResult& here_b = testing::program_from(here, cosmos_scene_request(21, 0));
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

// The request with a text of its own (a define no other run has), so that
// no shader cache holds its code: building it takes the compiler's time.
ProgramRequest uncached(ProgramRequest r) {
  const std::string nonce =
      std::to_string(Clock::now().time_since_epoch().count()) + "_" + std::to_string(r.key.size());
  r.text = [text = r.text, nonce] {
    std::string t = text();
    t.insert(t.find('\n') + 1, "#define TEST_NONCE_" + nonce + "\n");
    return t;
  };
  return r;
}

// Ending the cache while the builder is in the middle of its list: the end
// comes (the step in progress finishes, or its thread is left to finish it
// alone, touching nothing more), and the window's context still builds and
// draws.
TEST(ProgramCacheEnd, EndingWhileTheBuilderWorksComesAndLeavesGlWorking) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  auto cache = std::make_unique<ProgramCache>();
  cache->start_builder(testing::make_shared_gl_context(), testing::make_shared_gl_context());
  if (!cache->has_builder()) GTEST_SKIP() << "no shared GL context";
  for (std::uint64_t scene : {7, 19, 23, 25}) cache->want(uncached(cosmos_scene_request(scene, scene == 7 ? 0 : 3)));
  cache->end_frame(0.0);
  const auto t0 = Clock::now();
  cache.reset();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(60));
  ProgramCache here;  // without a builder: built here, as before
  const ProgramResult& r = *here.get(cosmos_scene_request(1, 0), 0.0, ProgramCache::IfMissing::go_without);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(r));
  EXPECT_EQ(here.sync_build_count(), 1u);
}

// A small program of its own text, the frame waits for it or not.
ProgramRequest small_request(const std::string& key, int priority) {
  ProgramRequest r;
  r.key = key;
  r.priority = priority;
  r.text = [key] {
    return "#version 330 core\nout vec4 fragColor;\n// " + key + "\nvoid main() { fragColor = vec4(0.25); }\n";
  };
  r.uses = {ProgramUse{}};
  return r;
}

// Later work is queued (and under way) when a frame comes to wait for a
// program: that one is handed over before the later ones, with one builder
// thread (which puts its later work back between steps) and with two.
TEST(ProgramBuilderOrder, AWishTheFrameWaitsForGoesBeforeLaterWork) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    ProgramCache cache;
    cache.start_builder(testing::make_shared_gl_context(), threads == 2 ? testing::make_shared_gl_context() : nullptr);
    if (!cache.has_builder()) GTEST_SKIP() << "no shared GL context";
    std::vector<ProgramRequest> later;
    for (const std::uint64_t scene : {7, 19, 23, 25, 11, 16}) later.push_back(uncached(cosmos_scene_request(scene, 3)));
    double now = 0.0;
    const auto frame = [&](bool waited) {
      for (const ProgramRequest& r : later) cache.want(r);
      if (waited) cache.want(small_request("waited for", PRIORITY_WAITED_FOR));
      cache.end_frame(now += 0.02);
      SDL_Delay(20);
    };
    frame(false);
    frame(false);
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    while (cache.find("waited for", now) == nullptr && Clock::now() < deadline) frame(true);
    ASSERT_NE(cache.find("waited for", now), nullptr);
    // The later build under way since the first frame (a big shader the
    // compiler has not seen: a second or more) has not come first.
    EXPECT_EQ(cache.held_keys(), std::vector<std::string>{"waited for"});
    EXPECT_EQ(cache.sync_build_count(), 0u);
  }
}

// The exit picture's glow variant samples the frame's table on unit 1: its
// uses say so, the drawing ahead binds a texture of that kind there with
// the sampler pointed at it, and the window's first drawing is of that use.
TEST_F(ProgramCacheTest, TheGlowVariantsTableIsWarmedOnItsUnit) {
  const ProgramRequest r = exit_program_request(EMBED_exit_frag, exit_variant_of(1.0f, 1.0f, false), 0);
  ASSERT_EQ(r.uses.size(), 1u);
  const ProgramUse& use = r.uses[0];
  EXPECT_EQ(use.units[0], (ProgramUse::Unit{ProgramUse::Texture::rgba8_linear, "uTex"}));
  EXPECT_EQ(use.units[1], (ProgramUse::Unit{ProgramUse::Texture::rgba32f_nearest, "uTable"}));
  EXPECT_EQ(exit_program_request(EMBED_exit_frag, exit_variant_of(0.0f, 0.0f, false), 0).uses[0].units[1],
            ProgramUse::Unit{});

  build_ahead({r});
  const ProgramResult* built = cache.find(r.key, 0.0);
  ASSERT_NE(built, nullptr);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(*built)) << std::get<std::string>(*built);
  EXPECT_TRUE(cache.ready_to_draw(r.key, r.uses, 0.0));

  const GLuint program = std::get<GlProgram>(*built).program;
  const UseTargets targets;
  targets.bind(program, use);
  const auto unit = [&](int u, GLint& format, GLint& filter, GLint& sampler, const char* name) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    ASSERT_NE(texture, 0);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetUniformiv(program, glGetUniformLocation(program, name), &sampler);
  };
  GLint format = 0, filter = 0, sampler = -1;
  unit(1, format, filter, sampler, "uTable");
  EXPECT_EQ(format, GL_RGBA32F);
  EXPECT_EQ(filter, GL_NEAREST);
  EXPECT_EQ(sampler, 1);
  unit(0, format, filter, sampler, "uTex");
  EXPECT_EQ(format, GL_RGBA8);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(sampler, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A context that cannot be made current.
class RefusingContext final : public gui::SharedGlContext {
 public:
  RefusingContext() : SharedGlContext(nullptr, nullptr) {}
  bool make_current() override { return false; }
  void release() override {}
};

// The builder thread cannot use its context: the cache notices, stops it,
// and from then on builds what it is asked for here, as without a builder.
TEST(ProgramBuilderFailure, AContextThatCannotBeUsedLeavesTheBuildingHere) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  ProgramCache cache;
  cache.start_builder(std::make_unique<RefusingContext>(), std::make_unique<RefusingContext>());
  ASSERT_TRUE(cache.has_builder());
  double now = 0.0;
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (cache.has_builder() && Clock::now() < deadline) {
    cache.want(small_request("wanted", 3));
    cache.end_frame(now += 0.02);
    SDL_Delay(5);
  }
  EXPECT_FALSE(cache.has_builder());
  EXPECT_EQ(cache.find("wanted", now), nullptr);
  const ProgramResult* r = cache.get(small_request("wanted", 0), now, ProgramCache::IfMissing::go_without);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(std::holds_alternative<GlProgram>(*r));
  EXPECT_EQ(cache.sync_build_count(), 1u);
}

}  // namespace
}  // namespace miravel
