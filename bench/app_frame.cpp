// Start-up and per-frame cost of the App.
//
//   bench_app_frame            time from process start to the first drawn
//                              frame, then the CPU time of App::update
//                              (frame steps and painter commands, without the
//                              GL rendering that follows it) over 300 frames
//   bench_app_frame --steps    Google Benchmark of the frame steps alone
//   bench_app_frame --breath   the same with the breathing practice on, plus
//                              the CPU time of draw_breath_screen (painter and
//                              widget commands) with and without its controls
//   bench_app_frame --rotation [options]
//                              a live run at 960x540: the cosmic background
//                              rotating in order (設定.ini's [宇宙背景]
//                              enabled=1, mode=有序, interval_sec=3) and the
//                              style moved on (as by S) every 2.5 s, for 40 s;
//                              frame times between buffer swaps, from the 3rd
//                              second: median, longest, frames over
//                              max(3 x median, median + 0.25 s); resident memory
//     --drag                   also drag the scenery density (疏密) to and fro
//     --seconds N              run N seconds (default 40)
//     --size WxH               window size (default 960x540)
//     --full                   music, ambience and flying characters on too
//     --fast                   for memory: scenes change every second of the
//                              rotation's clock, which runs 5 times as fast
//                              (crossfades still wait for their scene), until
//                              every scene was shown; a 30 s journey repeats
//     --whole                  for memory: at the rotation's own pace until
//                              every scene was shown (about four minutes)
//     --no-builder             every program built on the UI thread when first
//                              drawn (no second context), as before
//     --busy N                 N processes spinning on the CPU beside the run
//                              (a busy machine); each S's stand-in and each
//                              crossfade's wait are printed either way
//     --ss                     the background off, from 水墨: S, and S again
//                              0.15 s later (to 塔羅 via 水彩) at the 3rd
//                              second; the run ends once 塔羅 shows
//     --exit PICTURE           the background off, a 20 s journey with the
//                              exit scenery on and this picture, no S; the
//                              run ends 12 s after the journey's end
//     --bound                  after the run, times a whole screenshot run
//                              (the miravel beside this program, cache off)
//                              of the style that stood in longest and of
//                              the scene whose crossfade waited longest:
//                              the bounds max(2 s, 1.5 x that run)
//   Run with MESA_SHADER_CACHE_DISABLE=true for a cold shader cache. The
//   report ends with the resident memory by mapping and the programs held;
//   MIRAVEL_BENCH_ANON=1 also lists anonymous maps over 1 MB, and
//   MIRAVEL_BENCH_EXIT_AT_REPORT=1 ends the process right after the report
//   (so that a heap profiler sees what was held then, not after teardown).
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24".
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/breath_screen.h"
#include "app/cosmos_step.h"
#include "app/programs_ahead.h"
#include "app/shortcuts.h"
#include "app_bench.h"
#include "cosmos/rotation.h"
#include "platform/process.h"
#include "platform/ui/gui.h"
#include "settings/ini_doc.h"
#include "settings/readers.h"
#include "support/no_keys.h"

namespace {

using namespace miravel;

using bench::thread_cpu_now;

// Seconds since the process started, from the kernel's start time.
double since_process_start() {
  std::ifstream f("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9 - static_cast<double>(start_ticks) / sysconf(_SC_CLK_TCK);
}

struct Stats {
  std::vector<double> v;
  void print(const char* what) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%s over %zu frames: mean %.3f ms, median %.3f ms, max %.3f ms\n", what, v.size(), sum / v.size() * 1e3,
                v[v.size() / 2] * 1e3, v.back() * 1e3);
  }
};

class TimingApp final : public gui::App {
 public:
  explicit TimingApp(std::unique_ptr<gui::App> inner) : inner_(std::move(inner)) {}
  bool breath = false;
  void update(gui::Frame& frame) override {
    // The second update begins right after the first frame was drawn.
    if (frames_ == 0) first_update_ = since_process_start();
    if (frames_ == 1) first_frame_ = since_process_start();
    if (frames_ == 10) wall_from_ = std::chrono::steady_clock::now();  // frames drawn from the 10th on
    const double t0 = thread_cpu_now();
    inner_->update(frame);
    if (frames_ >= 1) cpu_.push_back(thread_cpu_now() - t0);
    if (breath && frames_ >= 1) {
      // The practice screen once more on its own, with and without the
      // control area (the controls show while the user is active).
      auto& app = static_cast<miravel::App&>(*inner_);
      const gui::FrameInput& in = frame.input();
      const double keep = app.last_activity;
      app.last_activity = in.now;
      double t1 = thread_cpu_now();
      draw_breath_screen(app, frame, frame.foreground(), in.content_rect, in.now, 1.0f / 60, false);
      with_controls_.v.push_back(thread_cpu_now() - t1);
      app.last_activity = in.now - 100.0;
      t1 = thread_cpu_now();
      draw_breath_screen(app, frame, frame.foreground(), in.content_rect, in.now, 1.0f / 60, false);
      without_controls_.v.push_back(thread_cpu_now() - t1);
      app.last_activity = keep;
    }
    if (++frames_ > 300) {
      std::sort(cpu_.begin(), cpu_.end());
      double sum = 0;
      for (double v : cpu_) sum += v;
      std::printf(
          "first frame drawn: %.0f ms after process start (creator called at %.0f ms, took %.0f ms; "
          "first update at %.0f ms)\n",
          first_frame_ * 1e3, creator_at * 1e3, creator_ms * 1e3, first_update_ * 1e3);
      std::printf("App::update CPU over %zu frames: mean %.3f ms, median %.3f ms, max %.3f ms\n", cpu_.size(),
                  sum / cpu_.size() * 1e3, cpu_[cpu_.size() / 2] * 1e3, cpu_.back() * 1e3);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_from_).count();
      std::printf("frames drawn per second of wall clock (frames 10..%d): %.1f\n", frames_ - 1,
                  (frames_ - 1 - 10) / wall);
      with_controls_.print("draw_breath_screen with its controls");
      without_controls_.print("draw_breath_screen without its controls");
      frame.close();
    }
  }
  double creator_ms = 0;
  double creator_at = 0;

 private:
  std::unique_ptr<gui::App> inner_;
  int frames_ = 0;
  double first_frame_ = 0;
  double first_update_ = 0;
  std::vector<double> cpu_;
  std::chrono::steady_clock::time_point wall_from_;
  Stats with_controls_, without_controls_;
};

using testing::NoKeys;

// Resident memory of the process in MB, from /proc/self/status.
double resident_mb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Where the resident memory is: the heap, anonymous maps, and each mapped
// file, largest first (those over 2 MB).
void print_resident_breakdown() {
  std::ifstream f("/proc/self/smaps");
  std::string line, name, anon_range;
  std::vector<std::pair<std::string, double>> sums;
  auto add = [&](const std::string& n, double kb) {
    for (auto& s : sums)
      if (s.first == n) {
        s.second += kb;
        return;
      }
    sums.emplace_back(n, kb);
  };
  while (std::getline(f, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
        line.find(':') > 20) {
      std::istringstream in(line);
      std::string range, perms, offset, dev, inode;
      in >> range >> perms >> offset >> dev >> inode;
      std::getline(in, name);
      name.erase(0, name.find_first_not_of(' '));
      if (name.empty()) {
        name = "[anonymous]";
        anon_range = range;
      } else {
        anon_range.clear();
      }
      const auto slash = name.rfind('/');
      if (slash != std::string::npos) name = name.substr(slash + 1);
    } else if (line.rfind("Rss:", 0) == 0) {
      add(name, std::stod(line.substr(4)));
      if (!anon_range.empty() && std::getenv("MIRAVEL_BENCH_ANON") && std::stod(line.substr(4)) > 1024)
        std::printf("  anonymous %s: %.1f MB\n", anon_range.c_str(), std::stod(line.substr(4)) / 1024);
    }
  }
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::printf("  resident by mapping:");
  for (const auto& s : sums)
    if (s.second > 2048) std::printf(" %s %.0f MB,", s.first.c_str(), s.second / 1024);
  std::printf("\n");
}

struct RotationOptions {
  bool ss = false;
  std::string exit_picture;
  bool bound = false;
  int busy = 0;
  bool drag = false;
  bool full = false;
  bool builder = true;
  bool fast = false;
  bool whole = false;  // until every scene was shown
  double seconds = 40;
  int width = 960, height = 540;
};

// The rotation run: the wrapped App draws as usual; every 2.5 s the style
// moves on as S moves it; the swaps' times are those of update's starts.
// What the run leaves for the bounds worked out after it.
struct Waits {
  double longest_stand_in = 0, longest_wait = 0;
  int longest_style = -1, longest_scene = -1;
};

class RotationApp final : public gui::App {
 public:
  RotationApp(std::unique_ptr<gui::App> inner, RotationOptions o, Waits& waits)
      : inner_(std::move(inner)), o_(o), waits_(waits) {}
  void update(gui::Frame& frame) override {
    auto& app = static_cast<miravel::App&>(*inner_);
    const double now = frame.input().now;
    if (frames_++ == 0) {
      first_frame_at_ = since_process_start();
      start_ = now;
    } else {
      if (now - start_ >= 3.0) intervals_.push_back(now - last_);
    }
    last_ = now;
    const double t = now - start_;
    if (o_.ss) {
      // 水墨, then S and S again 0.15 s later.
      if (frames_ == 1) app.style = 1;
      for (const double at : {3.0, 3.15}) {
        if (t >= at && ss_pressed_ < (at == 3.0 ? 1 : 2)) press_s(app, now);
      }
    } else if (o_.exit_picture.empty()) {
      while (t >= next_style_) {
        press_s(app, now);
        next_style_ += 2.5;
      }
    }
    if (o_.drag) {
      // 0.25 .. 2.5 and back every 16 s.
      const double phase = std::fmod(t, 16.0) / 8.0;
      const double u = phase < 1.0 ? phase : 2.0 - phase;
      app.scenery.density = static_cast<float>(0.25 + 2.25 * u);
    }
    if (app.cosmos.current != last_scene_) {
      last_scene_ = app.cosmos.current;
      ++scenes_shown_;
    }
    const std::size_t sync_before = app.programs.sync_build_count();
    const std::size_t first_before = app.programs.first_find_count();
    if (frames_ > 1 && now - last_before_ > 0.2 && t > 3.0) {
      std::printf(
          "  long frame at %.1f s: %.0f ms, %.0f ms of it in update (frame before: %zu UI builds, %zu first uses, "
          "last %s)\n",
          t, (now - last_before_) * 1e3, prev_update_ * 1e3, prev_sync_, prev_first_,
          app.programs.last_first_found().c_str());
    }
    last_before_ = now;
    if (o_.fast && app.cosmos.enabled) {
      app.cosmos.interval_sec = 1.0f;
      for (int i = 0; i < 4; ++i) advance_scene_rotation(app.cosmos, 0.1f, cosmos_next_ready(app, now));
      if (app.journey.end && now - *app.journey.end > 6.0) {
        app.journey.end.reset();
        app.journey.elapsed = 0.0f;  // a new journey, for its flood and sparks again
        app.journey.running = 1;
      }
    }
    const float fade_before = app.cosmos.fade;
    const auto update_start = std::chrono::steady_clock::now();
    inner_->update(frame);
    prev_update_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - update_start).count();
    note_stand_in(app, now);
    note_crossfade(app, fade_before, now);
    if (o_.ss && ss_pressed_ == 2 && !stand_in_) o_.seconds = std::min(o_.seconds, t + 0.5);
    if (o_.whole && scenes_shown_ > 26 && !done_rotation_) {
      done_rotation_ = true;
      o_.seconds = t + 3.0;  // a last look after the full rotation
    }
    prev_sync_ = app.programs.sync_build_count() - sync_before;
    prev_first_ = app.programs.first_find_count() - first_before;
    // The resident memory over the last 3 s: a compile in progress holds tens
    // of MB for a moment.
    if (t >= o_.seconds - 3.0) last_resident_.push_back(resident_mb());
    if (t >= next_resident_at_) {
      most_resident_ = std::max(most_resident_, resident_mb());
      next_resident_at_ = t + 1.0;
    }
    if (t >= o_.seconds) {
      report(app);
      if (std::getenv("MIRAVEL_BENCH_EXIT_AT_REPORT")) exit_process(0);
      frame.close();
    }
  }

 private:
  // The style moves on as S moves it; the tunnel shows it once the program
  // drawn is that style's (until then the one drawn last stands in).
  void press_s(miravel::App& app, double now) {
    if (stand_in_) {
      std::printf("  S to style %llu at %.1f s: not shown before the next S, %.0f ms later\n",
                  static_cast<unsigned long long>(app.style), pressed_at_ - start_, (now - pressed_at_) * 1e3);
    }
    app.style = style_after(app.style);
    ++style_changes_;
    ++ss_pressed_;
    stand_in_ = true;
    pressed_at_ = now;
  }
  static int drawn_style(const miravel::App& app) {
    int style = -1;
    std::sscanf(app.tunnel_program_key.c_str(), "tunnel %d", &style);
    return style;
  }
  void note_stand_in(const miravel::App& app, double now) {
    if (!stand_in_ || drawn_style(app) != static_cast<int>(app.style)) return;
    stand_in_ = false;
    const double lasted = now - pressed_at_;
    std::printf("  S to style %d at %.1f s: shown after %.0f ms\n", drawn_style(app), pressed_at_ - start_,
                lasted * 1e3);
    if (lasted > waits_.longest_stand_in) {
      waits_.longest_stand_in = lasted;
      waits_.longest_style = drawn_style(app);
    }
  }
  // A crossfade is due when its fade is set to 0; it starts when it moves on.
  void note_crossfade(const miravel::App& app, float fade_before, double now) {
    const float fade = app.cosmos.fade;
    if (fade_before < 0.0f && fade == 0.0f) due_at_ = now;
    if (fade_before < 0.0f && fade > 0.0f) due_at_ = now;  // started at once
    if (due_at_ >= 0.0 && fade > 0.0f) {
      const double waited = now - due_at_;
      std::printf("  crossfade to scene %llu due at %.1f s: started after %.0f ms\n",
                  static_cast<unsigned long long>(app.cosmos.next), due_at_ - start_, waited * 1e3);
      if (waited > waits_.longest_wait) {
        waits_.longest_wait = waited;
        waits_.longest_scene = static_cast<int>(app.cosmos.next);
      }
      due_at_ = -1.0;
    }
  }

  void report(miravel::App& app) {
    if (stand_in_)
      std::printf("  S to style %llu at %.1f s: still not shown at the end\n",
                  static_cast<unsigned long long>(app.style), pressed_at_ - start_);
    if (due_at_ >= 0.0) std::printf("  crossfade due at %.1f s: still waiting at the end\n", due_at_ - start_);
    std::printf("  longest stand-in %.0f ms (style %d), longest crossfade wait %.0f ms (scene %d)\n",
                waits_.longest_stand_in * 1e3, waits_.longest_style, waits_.longest_wait * 1e3, waits_.longest_scene);
    std::vector<double> v = intervals_;
    std::sort(v.begin(), v.end());
    const double median = v.empty() ? 0 : v[v.size() / 2];
    const double limit = std::max(3 * median, median + 0.25);
    const auto over = std::count_if(v.begin(), v.end(), [&](double x) { return x > limit; });
    std::printf("%s run %dx%d, %.0f s, builder %s%s%s, %d busy processes: first frame %.0f ms after process start\n",
                o_.ss                      ? "S S"
                : !o_.exit_picture.empty() ? "exit"
                                           : "rotation",
                o_.width, o_.height, o_.seconds, app.programs.has_builder() ? "on" : "off",
                o_.drag ? ", 疏密 dragged" : "", o_.full ? ", music, ambience and flying characters" : "", o_.busy,
                first_frame_at_ * 1e3);
    std::printf("  %zu frames from the 3rd second: median %.1f ms, longest %.1f ms, %td over the limit of %.1f ms\n",
                v.size(), median * 1e3, v.empty() ? 0 : v.back() * 1e3, over, limit * 1e3);
    std::printf("  scenes shown %d, style changes %d; programs held %zu, deleted %zu; resident %.0f MB\n",
                scenes_shown_, style_changes_, app.programs.program_count(), app.programs.deleted_count(),
                resident_mb());
    std::vector<double> r = last_resident_;
    std::sort(r.begin(), r.end());
    if (!r.empty())
      std::printf(
          "  resident over the last 3 s: least %.0f MB, median %.0f MB, most %.0f MB; most over the run %.0f MB\n",
          r.front(), r[r.size() / 2], r.back(), most_resident_);
    print_resident_breakdown();
    std::printf("  programs held:");
    for (const std::string& k : app.programs.held_keys()) std::printf(" [%s]", k.c_str());
    std::printf("\n");
    const fonts::FontStats f = fonts::font_stats();
    std::printf("  glyph cache: %d pages, %d glyphs, %d rasterised so far\n", f.cache_pages, f.cached_glyphs,
                f.rasterised);
    std::fflush(stdout);
  }

  std::unique_ptr<gui::App> inner_;
  RotationOptions o_;
  Waits& waits_;
  int frames_ = 0;
  double first_frame_at_ = 0, start_ = 0, last_ = 0, next_style_ = 2.5;
  std::vector<double> intervals_;
  int style_changes_ = 0, scenes_shown_ = 0;
  std::uint64_t last_scene_ = ~0ull;
  double last_before_ = 0;
  bool done_rotation_ = false;
  std::vector<double> last_resident_;
  std::size_t prev_sync_ = 0, prev_first_ = 0;
  double prev_update_ = 0;  // wall time of the last update (the rest of a frame is drawing and the swap)
  double most_resident_ = 0, next_resident_at_ = 0;  // sampled once a second
  int ss_pressed_ = 0;
  bool stand_in_ = false;
  double pressed_at_ = 0, due_at_ = -1.0;
};

// Processes spinning on the CPU until killed.
std::vector<pid_t> start_busy(int n) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never left spinning by a bench that died
      volatile unsigned long x = 0;
      for (;;) x = x + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

void stop_busy(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Seconds a whole screenshot run of the program beside this one takes,
// with Mesa's shader cache off as in the run; negative when it failed.
double screenshot_run_seconds(const std::string& program, const std::vector<std::string>& options) {
  std::string command =
      "MESA_SHADER_CACHE_DISABLE=true '" + program + "' --shot /tmp/miravel-bound-" + std::to_string(getpid()) + ".png";
  for (const std::string& o : options) command += " " + o;
  command += " >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::remove(("/tmp/miravel-bound-" + std::to_string(getpid()) + ".png").c_str());
  return status == 0 ? s : -1.0;
}

void print_bound(const char* what, const std::string& program, const std::vector<std::string>& options, double lasted) {
  const double shot = screenshot_run_seconds(program, options);
  const double bound = std::max(2.0, 1.5 * shot);
  std::printf("  %s: %.0f ms; a screenshot run (%s) took %.0f ms: bound %.0f ms, %s\n", what, lasted * 1e3,
              options.back().c_str(), shot * 1e3, bound * 1e3, lasted <= bound ? "within" : "OVER");
}

int run_rotation(int argc, char** argv) {
  RotationOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--drag") o.drag = true;
    if (a == "--full") o.full = true;
    if (a == "--no-builder") o.builder = false;
    if (a == "--fast") o.fast = o.whole = true;
    if (a == "--whole") o.whole = true;
    if (a == "--ss") o.ss = true;
    if (a == "--exit" && i + 1 < argc) o.exit_picture = argv[++i];
    if (a == "--bound") o.bound = true;
    if (a == "--busy" && i + 1 < argc) o.busy = std::atoi(argv[++i]);
    if (a == "--seconds" && i + 1 < argc) o.seconds = std::atof(argv[++i]);
    if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
  }
  // The run's settings as the file gives them.
  const std::string ini_path = "/tmp/miravel-rotation-" + std::to_string(getpid()) + ".ini";
  {
    std::ofstream f(ini_path, std::ios::binary);
    f << (o.ss || !o.exit_picture.empty() ? "" : "[宇宙背景]\r\nenabled=1\r\nmode=有序\r\ninterval_sec=3\r\n");
  }
  IniDoc ini = IniDoc::load_from(ini_path);
  std::remove(ini_path.c_str());
  gui::WindowOptions w;
  w.title = "bench";
  w.app_id = "bench";
  w.inner_size = {static_cast<float>(o.width), static_cast<float>(o.height)};
  w.second_gl_context = o.builder;
  if (o.ss) o.seconds = 60;                     // at most; the run ends once 塔羅 shows
  if (!o.exit_picture.empty()) o.seconds = 32;  // 12 s after the end
  const std::vector<pid_t> busy = start_busy(o.busy);
  Waits waits;
  const std::string failure = gui::run_native(w, [&](gui::CreationContext& ctx) -> std::unique_ptr<gui::App> {
    LaunchOptions lo;
    lo.seed = 1;
    lo.autostart = true;
    std::unique_ptr<gui::App> created = create_app(ctx, lo);
    auto& app = static_cast<miravel::App&>(*created);
    // As if read at start-up: the cosmic background's program is built as
    // the creator builds it.
    app.cosmos = read_cosmos_settings(IniScope{&ini, std::nullopt});
    app.cosmos_program = build_cosmos_at_startup(app, ctx.gl_context != nullptr);
    app.journey.length = 600.0f;
    if (!o.exit_picture.empty()) {
      app.journey.length = 20.0f;
      app.exit_scenery_on = 1;
      app.exit_file = o.exit_picture;
    }
    if (o.drag) app.scenery.enabled = true;
    if (o.fast) app.journey.length = 30.0f;
    if (o.whole) o.seconds = 1200;
    if (o.full) {
      app.audio_params.music_on = true;
      app.audio_params.ambience = 0b11;
      app.flying_chars.enabled = true;
    }
    return std::make_unique<RotationApp>(std::move(created), o, waits);
  });
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  if (o.bound) {
    // Under the same load, right after the run.
    const std::string dir = std::string(argv[0]).substr(0, std::string(argv[0]).rfind('/') + 1);
    const std::string program = dir + "miravel";
    const std::string size = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
    if (waits.longest_style >= 0) {
      print_bound("longest stand-in", program, {size, "--style " + std::to_string(waits.longest_style)},
                  waits.longest_stand_in);
    }
    if (waits.longest_scene >= 0) {
      print_bound("longest crossfade wait", program, {size, "--cosmos " + std::to_string(waits.longest_scene)},
                  waits.longest_wait);
    }
  }
  stop_busy(busy);
  // Without destructors, as the program ends; its private folders go too.
  exit_process(0);
}

void BM_FrameSteps(benchmark::State& state) {
  App app;
  app.journey.running = 1;
  app.journey.length = 1e9f;
  NoKeys keys;
  double now = 0;
  for (auto _ : state) {
    now += 1.0 / 60;
    run_frame_steps(app, 1.0f / 60, now, keys);
    benchmark::DoNotOptimize(app.travel.tunnel_time);
  }
}
BENCHMARK(BM_FrameSteps);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--rotation") == 0) return run_rotation(argc, argv);
  const bool breath = argc > 1 && std::strcmp(argv[1], "--breath") == 0;
  gui::WindowOptions w;
  w.title = "bench";
  w.app_id = "bench";
  const std::string failure = gui::run_native(w, [breath](gui::CreationContext& ctx) {
    const double t0 = since_process_start();
    LaunchOptions o;
    o.seed = 1;
    o.autostart = true;
    if (breath) o.breath = 4.0;  // the practice on at its default background (融入通道)
    auto app = std::make_unique<TimingApp>(create_app(ctx, o));
    app->breath = breath;
    app->creator_ms = since_process_start() - t0;
    app->creator_at = t0;
    return app;
  });
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  exit_process(0);
}
