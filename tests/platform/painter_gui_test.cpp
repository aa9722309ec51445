// Draws known shapes with the painter in a real window and checks the
// captured pixels.
#include "platform/ui/gui.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

namespace miravel::gui {
namespace {

struct TestApp final : App {
  std::function<void(Frame&)> draw;
  RgbaImage* shot = nullptr;
  int frames = 0;
  bool captured = false;
  void update(Frame& f) override {
    ++frames;
    if (captured || frames > 20) {
      f.close();
      return;
    }
    draw(f);
    if (frames == 2)  // the first frame also builds the font atlas
      f.capture([this](RgbaImage&& img) {
        *shot = std::move(img);
        captured = true;
      });
  }
};

// Runs a window that draws with `draw` and returns the captured frame.
RgbaImage render(std::function<void(Frame&)> draw) {
  RgbaImage shot;
  WindowOptions opt;
  opt.title = "painter test";
  opt.inner_size = {640, 360};
  const std::string err = run_native(opt, [&](CreationContext&) {
    auto app = std::make_unique<TestApp>();
    app->draw = draw;
    app->shot = &shot;
    return app;
  });
  EXPECT_EQ(err, "");
  return shot;
}

std::array<int, 4> px(const RgbaImage& img, int x, int y) {
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void expect_rgb(const RgbaImage& img, int x, int y, int r, int g, int b, int tol = 2) {
  auto p = px(img, x, y);
  EXPECT_LE(std::abs(p[0] - r), tol) << "r at " << x << "," << y << " = " << p[0];
  EXPECT_LE(std::abs(p[1] - g), tol) << "g at " << x << "," << y << " = " << p[1];
  EXPECT_LE(std::abs(p[2] - b), tol) << "b at " << x << "," << y << " = " << p[2];
}

TEST(Painter, PremultipliedAndAdditiveColours) {
  const RgbaImage img = render([](Frame& f) {
    Painter& p = f.background();
    // Opaque colour: drawn as given. Top-left corner checks row order.
    p.rect_filled({{0, 0}, {40, 20}}, {200, 50, 140, 255});
    // Additive light over black, twice: the light adds up.
    p.circle_filled({100, 100}, 30, light(100, 50, 0));
    p.circle_filled({100, 100}, 30, light(100, 50, 0));
    // Half-transparent premultiplied colour over grey 200.
    p.rect_filled({{200, 50}, {300, 150}}, rgb(200, 200, 200));
    p.rect_filled({{220, 70}, {280, 130}}, {50, 0, 0, 128});
    // Colour brighter than its alpha: over part plus added light.
    p.rect_filled({{320, 50}, {360, 90}}, {200, 100, 50, 100});
    // Anti-aliased edges over grey 100 must stay between the ground and the
    // shape's inside: a half-transparent disc and an additive disc.
    p.rect_filled({{400, 0}, {640, 360}}, rgb(100, 100, 100));
    p.circle_filled({460, 60}, 25.3f, {60, 60, 60, 128});
    p.circle_filled({560, 60}, 25.3f, light(80, 80, 80));
    p.line({420, 150}, {620, 170}, {60, 60, 60, 128}, 3.0f);
    // Untextured mesh: premultiplied values interpolate exactly.
    const std::array<MeshVertex, 4> v{{{{20, 200}, {}, {200, 0, 0, 200}},
                                       {{220, 200}, {}, {0, 0, 0, 0}},
                                       {{220, 260}, {}, {0, 0, 0, 0}},
                                       {{20, 260}, {}, {200, 0, 0, 200}}}};
    const std::array<std::uint32_t, 6> idx{0, 1, 2, 0, 2, 3};
    p.mesh(v, idx);
  });
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 360);
  expect_rgb(img, 5, 5, 200, 50, 140, 1);
  EXPECT_EQ(px(img, 5, 5)[3], 255);
  expect_rgb(img, 100, 100, 200, 100, 0);
  expect_rgb(img, 100, 140, 0, 0, 0, 0);  // outside the disc
  // 50 + 200 * (1 - 128/255) = 149.6, 0 + 200 * (127/255) = 99.6
  expect_rgb(img, 250, 100, 150, 100, 100);
  // 200 + 0 = over (100 of alpha 100) + extra 100, ground black
  expect_rgb(img, 340, 70, 200, 100, 50);
  // inside: 60 + 100 * 127/255 = 109.8; additive: 180
  expect_rgb(img, 460, 60, 110, 110, 110);
  expect_rgb(img, 560, 60, 180, 180, 180);
  for (int y = 0; y < 360; ++y) {
    for (int x = 420; x < 500; ++x) {
      auto p = px(img, x, y);
      ASSERT_GE(p[0], 99) << x << "," << y;   // no dark fringe
      ASSERT_LE(p[0], 111) << x << "," << y;  // no glowing fringe
    }
    for (int x = 520; x < 600; ++x) {
      auto p = px(img, x, y);
      ASSERT_GE(p[0], 99) << x << "," << y;
      ASSERT_LE(p[0], 181) << x << "," << y;
    }
  }
  // Half-way along the mesh: half of (200, 0, 0, 200) over black.
  expect_rgb(img, 120, 230, 100, 0, 0, 3);
}

TEST(Painter, PaintCallbacksTexturesAndText) {
  auto payload = std::make_shared<int>(0);
  PaintInfo seen;
  int calls = 0;
  const RgbaImage img = render([&](Frame& f) {
    Painter& p = f.background();
    p.paint_callback({{100, 50}, {200, 150}}, [&, keep = payload](const PaintInfo& info) {
      ++calls;
      seen = info;
      glDisable(GL_BLEND);
      glClearColor(0, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);  // limited to the rectangle by the scissor
    });
    // Drawn after the callback: the toolkit's state is back.
    p.rect_filled({{150, 100}, {250, 200}}, {0, 0, 128, 128});
    const std::array<std::uint8_t, 16> red{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    static Texture tex;
    if (!tex) tex = create_texture(2, 2, red);
    p.image(tex.id, {{300, 50}, {340, 90}}, {0, 0}, {1, 1}, {128, 128, 128, 128});
    // Glow text adds light only where the glyphs are.
    p.text(nullptr, 40.0f, {400, 200}, light(0, 200, 0), "MMMM");
    ImGui::SetNextWindowPos({560, 300});
    ImGui::Begin("panel");
    ImGui::Text("widget");
    ImGui::End();
  });
  EXPECT_GE(calls, 1);
  EXPECT_EQ(payload.use_count(), 1);  // the frame released the payload
  EXPECT_EQ(seen.viewport.x, 100);
  EXPECT_EQ(seen.viewport.y, 360 - 150);
  EXPECT_EQ(seen.viewport.width, 100);
  EXPECT_EQ(seen.viewport.height, 100);
  EXPECT_EQ(seen.framebuffer_width, 640);
  expect_rgb(img, 120, 70, 0, 255, 0, 0);
  expect_rgb(img, 99, 70, 0, 0, 0, 0);  // scissor kept the clear inside
  expect_rgb(img, 120, 151, 0, 0, 0, 0);
  // blue rect (0,0,128,128) over green: green * 127/255
  expect_rgb(img, 175, 125, 0, 127, 128);
  expect_rgb(img, 225, 175, 0, 0, 128);
  // red texture tinted with half-transparent white: half red over black
  expect_rgb(img, 320, 70, 128, 0, 0);
  int lit = 0, max_g = 0;
  for (int y = 200; y < 250; ++y)
    for (int x = 400; x < 540; ++x) {
      auto q = px(img, x, y);
      EXPECT_EQ(q[0], 0);
      if (q[1] > 0) ++lit;
      max_g = std::max(max_g, q[1]);
    }
  EXPECT_GT(lit, 100);
  EXPECT_GE(max_g, 190);
  EXPECT_LE(max_g, 201);
}

}  // namespace
}  // namespace miravel::gui
