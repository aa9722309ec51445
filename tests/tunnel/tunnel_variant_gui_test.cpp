// The tunnel's program variants draw what the full shader draws.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "embedded/tunnel.frag.h"
#include "support/gl_context_gui.h"
#include "support/programs_gui.h"
#include "tunnel/tunnel_paint.h"
#include "tunnel/tunnel_programs.h"

namespace miravel {
namespace {

constexpr int W = 97;
constexpr int H = 55;

// Takes the record by value, so the program and vertex array can be swapped in without touching
// the caller's copy. The target is cleared to transparent black before painting, and blending is
// switched off afterwards so paint state does not carry into the next render.
std::vector<float> render(TunnelDraw d, const GlProgram& program) {
  d.program = program.program;
  d.vertex_array = program.vertex_array;
  testing::OffscreenTarget target(W, H, true);
  tunnel_paint_callback(d, testing::clear_for_paint(target, 0, 0, 0, 0));
  glDisable(GL_BLEND);
  return target.read_rgba32f();
}

TEST(TunnelVariants, DrawLikeTheFullShader) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  // The unspecialised shader is the reference that every variant is measured against.
  auto full_built = tunnel::build_program(EMBED_tunnel_frag);
  ASSERT_TRUE(std::holds_alternative<GlProgram>(full_built)) << std::get<std::string>(full_built);
  const GlProgram full = std::get<GlProgram>(full_built);
  ProgramCache variants;

  struct Case {
    std::uint64_t style;
    float p;  // 0 start, 1 leaving the tunnel (flood and sparks)
    bool ring, scenery, cover;
    float swirl;
  };
  // The cases cover styles 0 to 6 plus 9, which is beyond the range. Between them they switch
  // flood and sparks, ring, scenery, cover and warp swirl on and off.
  const Case cases[] = {
      {0, 0, false, false, false, 0}, {1, 0, false, false, false, 0}, {2, 1, false, false, true, 0},
      {3, 1, true, false, false, 0},  {4, 0, false, true, false, 0},  {5, 1, true, true, true, 0},
      {6, 0, false, false, false, 0}, {6, 1, true, true, true, 0.5f}, {9, 0, false, false, false, 0},
  };
  for (const Case& c : cases) {
    TunnelFrameInputs in;
    // Offsetting the channel by the style gives each case its own look seed.
    in.look = ChannelLook::from_channel(c.style + 3);
    in.style = c.style;
    in.tunnel_time = 37.0;
    in.warp_distance = 12.0;
    in.warp_swirl = c.swirl;
    in.rays = 1.0f;
    in.arc = 0.6f;
    in.flood = c.p > 0 ? 0.6f : 0.0f;
    in.spark = c.p > 0 ? 0.7f : 0.0f;
    in.zoom = c.p > 0 ? 2.0f : 1.0f;
    in.wave_enabled = c.ring;
    in.wave_shape = c.style % 3;
    in.wave_brightness = 1.0f;
    in.scenery_enabled = c.scenery;
    in.scenery_density = 2.5f;
    in.scenery_brightness = 1.0f;
    in.scenery_kinds = {true, false, true, true, false, true};
    in.cosmos_drawn = c.cover;
    const TunnelDraw d = make_tunnel_draw(in);
    // The variant is chosen from the record itself, so a wrong style or layer choice in
    // tunnel_variant_of shows up as a pixel difference.
    const ProgramResult& built =
        testing::program_from(variants, tunnel_program_request(EMBED_tunnel_frag, tunnel_variant_of(d), c.cover, 0));
    ASSERT_TRUE(std::holds_alternative<GlProgram>(built)) << std::get<std::string>(built);
    const auto a = render(d, full), b = render(d, std::get<GlProgram>(built));
    float worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    // Any channel may differ by at most two 8-bit steps.
    EXPECT_LE(worst, 2.0f / 255.0f) << "style " << c.style << " p " << c.p;
  }
}

TEST(TunnelVariants, AFailedBuildGivesItsErrorTextAndIsKept) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  ProgramCache cache;
  // TUNNEL_NOPE is not defined anywhere in this text, so compiling it must fail.
  const ProgramRequest broken = tunnel_program_request(
      "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = TUNNEL_NOPE; }\n", TunnelVariant{}, false, 0);
  const ProgramResult& first = testing::program_from(cache, broken);
  ASSERT_TRUE(std::holds_alternative<std::string>(first));
  EXPECT_TRUE(std::get<std::string>(first).starts_with("著色器編譯失敗：")) << std::get<std::string>(first);
  // A second request for the same failed text returns the very same stored result instead of
  // compiling again. The build counter confirms that only one compile happened.
  EXPECT_EQ(&testing::program_from(cache, broken), &first);  // not built again
  EXPECT_EQ(cache.sync_build_count(), 1u);
}

}  // namespace
}  // namespace miravel
