#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/audio_shared.h"
#include "audio/audio_test_util.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;

// Starts the real output thread under the given SDL driver and exits with the
// status it reached (or 9 when it stayed at 0).
[[noreturn]] void run_thread_and_exit(const char* driver) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  AudioShared a = AudioShared::create();
  a.start_thread();
  a.start_thread();  // a second call starts nothing
  for (int i = 0; i < 400 && a.current_status() == AudioStatus::NotStarted; ++i) std::this_thread::sleep_for(10ms);
  if (a.current_status() == AudioStatus::Playing) {
    // Blocks keep arriving in the ring.
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(a.scope->mutex);
    if (a.scope->written < 8192) std::_Exit(8);
  }
  std::_Exit(static_cast<int>(a.current_status()));
}

class AudioThread : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AudioThread, DummyDriverPlays) { EXPECT_EXIT(run_thread_and_exit("dummy"), ::testing::ExitedWithCode(1), ""); }

TEST_F(AudioThread, MissingDriverMeansNoUsableDevice) {
  EXPECT_EXIT(run_thread_and_exit("no_such_driver"), ::testing::ExitedWithCode(2), "");
}

// Destroyed among the static objects at exit: by then the output thread must
// have stopped, so the ring no longer moves.
struct RingStillAtExit {
  std::shared_ptr<ScopeRing> scope;
  static std::uint64_t written(ScopeRing& r) {
    std::lock_guard lock(r.mutex);
    return r.written;
  }
  ~RingStillAtExit() {
    if (!scope) std::_Exit(5);
    const std::uint64_t before = written(*scope);
    std::this_thread::sleep_for(150ms);  // more than three blocks
    if (written(*scope) != before) std::_Exit(6);
  }
};

// Plays a strike and a tone, then leaves through exit(), as a test's main or
// a library giving up (Xlib on a broken X connection) does.
[[noreturn]] void exit_while_playing() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  static RingStillAtExit watch;  // made before the thread starts
  AudioShared a = AudioShared::create();
  {
    std::lock_guard lock(a.shared->mutex);
    a.shared->record.params.music_on = true;
  }
  watch.scope = a.scope;
  a.test_strike();
  for (int i = 0; i < 400 && RingStillAtExit::written(*a.scope) < 4 * BLOCK_FRAMES; ++i)
    std::this_thread::sleep_for(10ms);
  if (a.current_status() != AudioStatus::Playing) std::_Exit(3);
  std::exit(0);
}

TEST_F(AudioThread, StopsBeforeStaticDestruction) {
  EXPECT_EXIT(exit_while_playing(), ::testing::ExitedWithCode(0), "");
}

// Plays a 200 Hz binaural tone with a 10 Hz beat through the disk driver
// until about 2.5 s of it are in the file, and exits 0.
[[noreturn]] void play_to_file(const std::string& path) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  AudioShared a = AudioShared::create();
  {
    std::lock_guard lock(a.shared->mutex);
    AudioParams& p = a.shared->record.params;
    p.music_on = true;
    p.music_mode = 0;
    p.carrier_hz = 200.0f;
    p.beat_hz = 10.0f;
    p.carrier2_hz = 0.0f;
    p.music_volume = 0.8f;
  }
  a.start_thread();
  for (int i = 0; i < 400 && a.current_status() == AudioStatus::NotStarted; ++i) std::this_thread::sleep_for(10ms);
  if (a.current_status() != AudioStatus::Playing) std::_Exit(3);
  // Until 2.5 s of sound are in the file: the driver paces itself by
  // sleeping, and on a busy machine it writes slower than real time.
  constexpr std::uintmax_t WANTED_BYTES = 120000 * 4;
  std::error_code ec;
  for (int i = 0; i < 6000 && !(std::filesystem::file_size(path, ec) >= WANTED_BYTES && !ec); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::_Exit(0);
}

TEST_F(AudioThread, DiskDriverCapturesBinauralTone) {
  // The child process runs this body again: it finds the folder in the environment.
  if (getenv("MIRAVEL_DISK_TEST_DIR") == nullptr) {
    char tmpl[] = "/tmp/miravel-disk-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("MIRAVEL_DISK_TEST_DIR", tmpl, 1);
  }
  const std::filesystem::path dir = getenv("MIRAVEL_DISK_TEST_DIR");
  const std::string path = (dir / "out.raw").string();
  EXPECT_EXIT(play_to_file(path), ::testing::ExitedWithCode(0), "");
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  unsetenv("MIRAVEL_DISK_TEST_DIR");
  testutil::Stereo s;
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    auto sample = [&](std::size_t k) {
      return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[k]) |
                                       (static_cast<std::uint8_t>(bytes[k + 1]) << 8));
    };
    s.left.push_back(sample(i) / 32000.0f);
    s.right.push_back(sample(i + 2) / 32000.0f);
  }
  ASSERT_GT(s.left.size(), 96000u);
  // The disk driver writes silence whenever the queue runs dry, which a busy
  // machine can cause; such a gap is not the synthesizer's doing. So measure
  // the last 0.2 s without a gap (four or more silent frames in a row), taken
  // after 1.5 s, when the gain has settled at 0.8^2: the tone's amplitude is
  // 0.45 * 0.64. 0.2 s holds whole cycles of both 200 and 210 Hz.
  const std::size_t n = 9600, earliest = 72000;
  std::size_t from = 0;
  std::size_t run = 0, clean = 0;
  for (std::size_t i = earliest; i < s.left.size(); ++i) {
    run = (s.left[i] == 0.0f && s.right[i] == 0.0f) ? run + 1 : 0;
    clean = run >= 4 ? 0 : clean + 1;
    if (clean >= n + 4) from = i + 1 - n;
  }
  ASSERT_GT(from, 0u) << "no 0.2 s without a gap after 1.5 s";
  EXPECT_NEAR(testutil::tone_amplitude(s.left, from, n, 200), 0.288, 0.01);
  EXPECT_NEAR(testutil::tone_amplitude(s.right, from, n, 210), 0.288, 0.01);
  EXPECT_LT(testutil::tone_amplitude(s.left, from, n, 210), 0.01);
  EXPECT_LT(testutil::tone_amplitude(s.right, from, n, 200), 0.01);
}

}  // namespace
}  // namespace miravel
