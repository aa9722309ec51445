// Renders the real tunnel shader into small off-screen frames and checks pixels.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <variant>

#include "embedded/tunnel.frag.h"
#include "support/fragment_program_gui.h"
#include "tunnel/tunnel_paint.h"

namespace miravel {
namespace {

constexpr int W = 65;  // odd: the middle pixel sits exactly on the centre
constexpr int H = 37;

struct Frame {
  int w = W, h = H;
  std::vector<float> px;  // RGBA, rows bottom-up
  const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
  float lum(int x, int y) const {
    const float* p = at(x, y);
    return (p[0] + p[1] + p[2]) / 3.0f;
  }
};

class TunnelShader : public testing::FragmentProgramTest<EMBED_tunnel_frag> {
 protected:
  // The start of a journey on channel 1, as the App would fill it.
  static TunnelFrameInputs start_inputs(std::uint64_t channel = 1, std::uint64_t style = 0) {
    TunnelFrameInputs in;
    in.look = ChannelLook::from_channel(channel);
    in.style = style;
    in.tunnel_time = 20.0;
    in.warp_distance = 30.0;
    in.program = program.program;
    in.vertex_array = program.vertex_array;
    return in;
  }

  static Frame render(const TunnelFrameInputs& in, int w = W, int h = H) {
    testing::OffscreenTarget target(w, h, true);
    tunnel_paint_callback(make_tunnel_draw(in), testing::clear_for_paint(target, 0, 0, 0, 0));
    glDisable(GL_BLEND);
    Frame f;
    f.w = w;
    f.h = h;
    f.px = target.read_rgba32f();
    return f;
  }

  static double mean_abs_diff(const Frame& a, const Frame& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) s += std::fabs(a.px[i] - b.px[i]);
    return s / static_cast<double>(a.px.size());
  }
};

TEST_F(TunnelShader, JourneyStartHasWarmWhiteCentreAndDarkCorners) {
  const Frame f = render(start_inputs());
  const float* c = f.at(W / 2, H / 2);
  EXPECT_GT(c[0], 0.9f);
  EXPECT_GT(c[1], 0.8f);
  EXPECT_GT(c[2], 0.6f);
  EXPECT_GE(c[0], c[2]);  // warm, not blue
  for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}}) {
    EXPECT_LT(f.lum(x, y), 0.08f) << x << "," << y;
  }
  EXPECT_FLOAT_EQ(f.at(3, 3)[3], 1.0f);  // opaque without a cosmic background
}

TEST_F(TunnelShader, EveryStyleIsFiniteDistinctAndLitInTheMiddle) {
  std::vector<Frame> frames;
  for (std::uint64_t style = 0; style <= 7; ++style) {
    auto in = start_inputs(1, style);
    in.flood = 0.5f;  // flood, sparks and arcs on, so every layer is evaluated
    in.spark = 0.5f;
    in.arc = 0.8f;
    in.rays = 1.0f;
    in.warp_swirl = 0.5f;
    Frame f = render(in);
    for (std::size_t i = 0; i < f.px.size(); ++i) {
      ASSERT_TRUE(std::isfinite(f.px[i])) << "style " << style << " value " << i;
      ASSERT_GE(f.px[i], 0.0f) << "style " << style;
      ASSERT_LE(f.px[i], 1.01f) << "style " << style;
    }
    EXPECT_GT(f.lum(W / 2, H / 2), 0.85f) << "style " << style;
    frames.push_back(std::move(f));
  }
  for (std::size_t a = 0; a < 7; ++a)
    for (std::size_t b = a + 1; b < 7; ++b) EXPECT_GT(mean_abs_diff(frames[a], frames[b]), 0.02) << a << " vs " << b;
  EXPECT_EQ(mean_abs_diff(frames[0], frames[7]), 0.0);  // out of range draws as style 0
}

TEST_F(TunnelShader, ChannelsDifferAndFramesRepeatExactly) {
  for (std::uint64_t style : {0u, 6u}) {
    const Frame a = render(start_inputs(1, style));
    const Frame again = render(start_inputs(1, style));
    const Frame b = render(start_inputs(2, style));
    EXPECT_EQ(a.px, again.px) << style;
    EXPECT_GT(mean_abs_diff(a, b), 0.005) << style;
  }
}

// Across the line straight right of the centre, neighbouring rows differ no
// more than neighbouring rows beside it do.
TEST_F(TunnelShader, NoSeamRightOfTheCentre) {
  constexpr int w = 241, h = 121;
  for (std::uint64_t style = 0; style <= 6; ++style) {
    auto in = start_inputs(3, style);
    in.rays = 1.2f;
    in.arc = 1.0f;
    in.warp_swirl = 0.3f;
    const Frame f = render(in, w, h);
    const int cx = w / 2, cy = h / 2;
    double seam = 0, ref = 0;
    for (int d = 8; d < cx; ++d) {
      seam += std::fabs(f.lum(cx + d, cy + 1) - f.lum(cx + d, cy - 1));
      ref += 0.5 * (std::fabs(f.lum(cx + d, cy + 3) - f.lum(cx + d, cy + 1)) +
                    std::fabs(f.lum(cx + d, cy - 1) - f.lum(cx + d, cy - 3)));
    }
    EXPECT_LT(seam, 1.3 * ref + 0.05) << "style " << style;
  }
}

TEST_F(TunnelShader, WarpDistanceWrapsWithoutAJump) {
  auto before = start_inputs(5, 6);
  before.warp_distance = WARP_T_WRAP - 0.01;
  auto after = before;
  after.warp_distance = WARP_T_WRAP + 0.01;
  auto far = before;
  far.warp_distance = WARP_T_WRAP - 1.0;
  const Frame a = render(before), b = render(after), c = render(far);
  // Crossing the wrap moves the picture as little as any 0.02 step does.
  EXPECT_LT(mean_abs_diff(a, b), 0.25 * mean_abs_diff(a, c));
}

TEST_F(TunnelShader, WarpNoiseIsUnwrappedUntilTheFirstWrap) {
  // The same shader with the warp's lattice wrap switched off computes the
  // value noise by its plain formula; before the warp distance first wraps
  // the real shader must draw exactly that.
  static GlProgram plain;
  if (plain.program == 0) {
    std::string text(EMBED_tunnel_frag);
    const std::size_t version = text.find("#version");
    ASSERT_NE(version, std::string::npos);
    text.insert(text.find('\n', version) + 1, "#define WARP_NO_LAP\n");
    auto built = tunnel::build_program(text);
    ASSERT_TRUE(std::holds_alternative<GlProgram>(built)) << std::get<std::string>(built);
    plain = std::get<GlProgram>(built);
  }
  for (double distance : {30.0, 75.0, 900.0, 20000.0, 42000.0}) {
    for (std::uint64_t channel : {1u, 5u}) {
      auto in = start_inputs(channel, 6);
      in.warp_distance = distance;
      in.warp_swirl = 0.4f;
      in.core = 1.5f;
      auto unwrapped = in;
      unwrapped.program = plain.program;
      unwrapped.vertex_array = plain.vertex_array;
      const Frame a = render(in, 97, 55), b = render(unwrapped, 97, 55);
      EXPECT_EQ(a.px, b.px) << "distance " << distance << " channel " << channel;
    }
  }
  // Beyond the lap the two part ways: the wrap really is in the picture.
  auto late = start_inputs(5, 6);
  late.warp_distance = WARP_T_WRAP - 0.5;
  auto late_plain = late;
  late_plain.program = plain.program;
  late_plain.vertex_array = plain.vertex_array;
  EXPECT_GT(mean_abs_diff(render(late, 97, 55), render(late_plain, 97, 55)), 0.0);
}

TEST_F(TunnelShader, LongJourneyStaysSmooth) {
  // Tunnel time after a day at the highest flow: one frame's step changes the
  // picture about as much as the same step near the start.
  auto at = [&](double t) {
    auto in = start_inputs(7, 0);
    in.tunnel_time = t;
    in.rays = 1.0f;
    return render(in);
  };
  const double early = mean_abs_diff(at(20.0), at(20.0 + 5.0 / 60.0));
  const double late = mean_abs_diff(at(432000.0), at(432000.0 + 5.0 / 60.0));
  EXPECT_GT(early, 0.0);
  EXPECT_LT(late, 3.0 * early);
}

TEST_F(TunnelShader, SoundRingSitsAtItsRadius) {
  constexpr int w = 81, h = 81;
  auto off = start_inputs(1, 0);
  auto on = off;
  on.wave_enabled = true;
  on.wave_brightness = 1.0f;
  on.wave_shape = 0;
  const Frame a = render(off, w, h), b = render(on, w, h);
  // Straight up from the centre: where does the ring add the most light?
  const int cx = w / 2, cy = h / 2;
  int best = 0;
  float best_gain = 0;
  for (int d = 1; d < cy; ++d) {
    const float g = b.lum(cx, cy + d) - a.lum(cx, cy + d);
    if (g > best_gain) best_gain = g, best = d;
  }
  // R = 0.27 at zoom 1; a pixel is 2 / h in these units; the second ring is at 1.07 R.
  const double radius = 0.27 * h / 2.0;
  EXPECT_NEAR(best, radius, 2.0);
  EXPECT_GT(best_gain, 0.2f);
  EXPECT_LT(std::fabs(b.lum(cx, cy + 4) - a.lum(cx, cy + 4)), 0.01f);  // nothing inside half the radius
}

TEST_F(TunnelShader, SceneryAddsShapesOnlyWhenKindsAreOn) {
  auto off = start_inputs(1, 0);
  auto on = off;
  on.scenery_enabled = true;
  on.scenery_density = 2.5f;
  on.scenery_brightness = 1.0f;
  on.scenery_kinds = {true, true, true, true, true, true};
  auto none = on;
  none.scenery_kinds = {};
  const Frame a = render(off, 97, 55), b = render(on, 97, 55), c = render(none, 97, 55);
  EXPECT_GT(mean_abs_diff(a, b), 0.002);
  EXPECT_EQ(a.px, c.px);
}

TEST_F(TunnelShader, CoverOutputsPremultipliedTransparency) {
  auto in = start_inputs(1, 0);
  in.cosmos_drawn = true;
  const Frame f = render(in);
  const float* corner = f.at(0, 0);
  const float* centre = f.at(W / 2, H / 2);
  EXPECT_LT(corner[3], 0.2f);
  EXPECT_FLOAT_EQ(centre[3], 1.0f);
  in.tunnel_transparency = 1.0f;
  const Frame gone = render(in);
  for (float v : gone.px) ASSERT_EQ(v, 0.0f);
  in.cosmos_drawn = false;
  const Frame black = render(in);
  EXPECT_EQ(black.at(W / 2, H / 2)[0], 0.0f);
  EXPECT_EQ(black.at(W / 2, H / 2)[3], 1.0f);
}

}  // namespace
}  // namespace miravel
