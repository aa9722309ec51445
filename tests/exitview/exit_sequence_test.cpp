// The exit sequence's rules: when a picture is chosen and loaded, and the
// arithmetic of the crop, zoom, flash and halo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exitview/exit_sequence.h"

namespace miravel {
namespace {

// Fake world for the choosing step: a folder listing, fixed numbers, and
// loads that finish at once (or not) into their slot.
struct World {
  std::vector<std::filesystem::path> folder;
  int listings = 0;
  std::uint64_t next_number = 0;
  std::vector<std::string> loads;
  bool finish_loads = true;
  ExitPictureResult result = gui::RgbaImage{2, 1, std::vector<std::uint8_t>(8, 255)};

  ExitChoiceServices services() {
    ExitChoiceServices s;
    s.list_pictures = [this] {
      ++listings;
      return folder;
    };
    s.draw_number = [this] { return next_number; };
    s.start_load = [this](const std::string& path, const ExitPictureSlot& slot) {
      loads.push_back(path);
      if (finish_loads) {
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->value = result;
      }
    };
    return s;
  }
};

std::optional<gui::RgbaImage> frame(ExitPictureView& v, World& w, float p, bool ended, const std::string& file = {}) {
  ExitChoiceInputs in;
  in.progress = p;
  in.ended = ended;
  in.exit_file = &file;
  return exit_choose_and_poll(v, in, w.services());
}

TEST(ExitChoice, NothingHappensBeforeThreeQuarters) {
  World w;
  w.folder = {"/f/a.png"};
  ExitPictureView v;
  for (float p : {0.0f, 0.5f, 0.74f}) EXPECT_FALSE(frame(v, w, p, false).has_value());
  EXPECT_EQ(w.listings, 0);
  EXPECT_TRUE(w.loads.empty());
  // At 0.75, or once ended at any progress, the pick is made and loaded.
  EXPECT_TRUE(frame(v, w, 0.75f, false).has_value());
  EXPECT_EQ(w.loads, (std::vector<std::string>{"/f/a.png"}));
  ExitPictureView v2;
  EXPECT_TRUE(frame(v2, w, 0.1f, true).has_value());
}

TEST(ExitChoice, PickSurvivesAPauseButNotANewJourney) {
  World w;
  w.folder = {"/f/a.png", "/f/b.png", "/f/c.png"};
  w.next_number = 4;  // 4 mod 3 = entry 1
  ExitPictureView v;
  frame(v, w, 0.8f, false);
  ASSERT_EQ(v.pick, std::optional<std::string>("/f/b.png"));
  EXPECT_EQ(v.loaded_path, "/f/b.png");
  // Stopped at 0.6 and running again: same pick, no second listing or load.
  w.next_number = 0;
  frame(v, w, 0.6f, false);
  frame(v, w, 0.9f, false);
  EXPECT_EQ(v.pick, std::optional<std::string>("/f/b.png"));
  EXPECT_EQ(w.listings, 1);
  EXPECT_EQ(w.loads.size(), 1u);
  // Below a half the journey is a new one: the next three quarters pick again.
  frame(v, w, 0.4f, false);
  EXPECT_FALSE(v.pick.has_value());
  frame(v, w, 0.8f, false);
  EXPECT_EQ(v.pick, std::optional<std::string>("/f/a.png"));
  EXPECT_EQ(w.loads.size(), 2u);
  // While ended, a low progress does not forget the pick.
  frame(v, w, 0.1f, true);
  EXPECT_TRUE(v.pick.has_value());
}

TEST(ExitChoice, ChosenFileWinsAndTheFolderIsNeverListed) {
  World w;
  w.folder = {"/f/a.png"};
  ExitPictureView v;
  EXPECT_TRUE(frame(v, w, 1.0f, true, "/mine.jpg").has_value());
  EXPECT_EQ(w.listings, 0);
  EXPECT_EQ(v.loaded_path, "/mine.jpg");
  // The same path later reuses what is loaded: no second load.
  EXPECT_FALSE(frame(v, w, 1.0f, true, "/mine.jpg").has_value());
  EXPECT_EQ(w.loads.size(), 1u);
}

TEST(ExitChoice, EmptyFolderListsEveryFrameAndLoadsNothing) {
  World w;
  ExitPictureView v;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(v, w, 1.0f, true).has_value());
  EXPECT_EQ(w.listings, 3);
  EXPECT_TRUE(w.loads.empty());
  EXPECT_TRUE(v.loaded_path.empty());
}

TEST(ExitChoice, ErrorsAreKeptAndPendingLoadsPolled) {
  World w;
  w.finish_loads = false;
  ExitPictureView v;
  EXPECT_FALSE(frame(v, w, 1.0f, true, "/a.jpg").has_value());
  ASSERT_TRUE(v.slot);
  ExitPictureSlot first = v.slot;
  // Still loading: polled again next frame. Then another file: the old slot
  // is dropped at once and a new load starts.
  EXPECT_FALSE(frame(v, w, 1.0f, true, "/a.jpg").has_value());
  frame(v, w, 1.0f, true, "/b.jpg");
  EXPECT_NE(v.slot, first);
  EXPECT_EQ(first.use_count(), 1);  // the view let go of the old load at once
  {
    std::lock_guard<std::mutex> lock(v.slot->mutex);
    v.slot->value = ExitPictureResult(std::string("Corrupt JPEG"));
  }
  EXPECT_FALSE(frame(v, w, 1.0f, true, "/b.jpg").has_value());
  EXPECT_EQ(v.error, std::optional<std::string>("Corrupt JPEG"));
  EXPECT_FALSE(v.slot);
  // Emptying the chosen file with an empty folder clears the error and the path.
  frame(v, w, 1.0f, true, "");
  EXPECT_FALSE(v.error.has_value());
  EXPECT_TRUE(v.loaded_path.empty());
}

TEST(ExitArithmetic, CropAndZoom) {
  struct Case {
    float tw, th, W, H, zoom;
    ExitUv want;
  };
  const float pano = (16.0f / 9.0f) / 4.0f;
  const Case cases[] = {
      {1600, 900, 1600, 900, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {4000, 1000, 1600, 900, 1.0f, {0.5f - pano / 2, 0.0f, pano, 1.0f}},
      {1600, 900, 1600, 900, 1.13f, {0.5f - 0.5f / 1.13f, 0.46f - 0.5f / 1.13f, 1 / 1.13f, 1 / 1.13f}},
      // A tall picture in a wide window: the full width, a band of the height
      // a little above the middle.
      {1000, 2000, 1600, 900, 1.0f, {0.0f, 0.46f - 0.28125f / 2, 1.0f, 0.28125f}},
      // Degenerate windows and pictures never give NaN.
      {0, 0, 0, 0, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const ExitUv uv = exit_view_uv(c.tw, c.th, c.W, c.H, c.zoom);
    EXPECT_NEAR(uv.x, c.want.x, 1e-5f) << c.tw << "x" << c.th;
    EXPECT_NEAR(uv.y, c.want.y, 1e-5f) << c.tw << "x" << c.th;
    EXPECT_NEAR(uv.w, c.want.w, 1e-5f) << c.tw << "x" << c.th;
    EXPECT_NEAR(uv.h, c.want.h, 1e-5f) << c.tw << "x" << c.th;
  }
  // At zoom 1.13 the window-aspect picture shows 0.885 with its top at 0.0175.
  const ExitUv z = exit_view_uv(1600, 900, 1600, 900, 1.13f);
  EXPECT_NEAR(z.w, 0.885f, 5e-4f);
  EXPECT_NEAR(z.y, 0.0175f, 5e-4f);
  EXPECT_FLOAT_EQ(exit_zoom(0.0f), 1.0f);
  EXPECT_NEAR(exit_zoom(2.0f), 1.0f + 0.13f * (1.0f - std::exp(-2.0f / 0.85f)) + 0.0018f, 1e-6f);
  EXPECT_NEAR(exit_zoom(1000.0f), 1.25f, 1e-5f);  // the creep stops at a further 12 %
}

TEST(ExitArithmetic, FlashHaloAndPlan) {
  EXPECT_FLOAT_EQ(exit_flash_alpha(0.08f), 0.5f);
  EXPECT_FLOAT_EQ(exit_flash_alpha(0.16f), 1.0f);  // full 1.56 s after the end
  EXPECT_LE(exit_flash_alpha(0.16f + 2.4f), 0.002f);
  EXPECT_GT(exit_flash_alpha(0.16f + 2.2f), 0.002f);
  EXPECT_EQ(exit_alpha_byte(1.0f), 255);
  EXPECT_EQ(exit_alpha_byte(0.999f), 254);
  EXPECT_EQ(exit_alpha_byte(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(exit_alpha_byte(-3.0f), 0);

  const auto halo = exit_halo(0.0f, 1000.0f);
  const float base = 0.35f * 255.0f * 0.12f;  // 10.71
  EXPECT_FLOAT_EQ(halo[0].radius, 550.0f);
  EXPECT_EQ(halo[0].alpha, static_cast<int>(0.4f * base));  // the largest is the faintest
  EXPECT_EQ(halo[9].alpha, static_cast<int>(0.94f * base));
  EXPECT_FLOAT_EQ(halo[9].radius, 55.0f);
  for (const ExitHaloCircle& c : exit_halo(6.0f, 1000.0f)) EXPECT_EQ(c.alpha, 0);

  struct Case {
    float t_end;
    bool texture;
    bool any, picture, flash, halo;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{1.3f, true, false, false, false, false}, Case{1.4f, true, false, false, false, false},
                        Case{1.5f, true, true, false, true, false}, Case{1.6f, true, true, true, true, true},
                        Case{1.6f, false, true, false, true, false}, Case{12.0f, true, true, true, false, false},
                        Case{nan, true, false, false, false, false}}) {
    const ExitFramePlan plan = plan_exit_frame(c.t_end, c.texture, 1600, 900, 1376, 768);
    EXPECT_EQ(plan.any, c.any) << c.t_end;
    EXPECT_EQ(plan.picture, c.picture) << c.t_end;
    EXPECT_EQ(plan.flash, c.flash) << c.t_end;
    EXPECT_EQ(plan.halo, c.halo) << c.t_end;
  }
  const ExitFramePlan first = plan_exit_frame(1.5601f, true, 1600, 900, 1376, 768);
  EXPECT_NEAR(first.fade_in, 0.0f, 1e-6f);
  EXPECT_NEAR(plan_exit_frame(1.56f + 3.6f, true, 1600, 900, 1376, 768).fade_in, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace miravel
