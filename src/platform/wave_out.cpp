/*
 * Opens the default SDL output device with no callback and exposes it as a WaveOut that queues
 * caller-owned sample spans with SDL_QueueAudio. open_default_wave_out returns nullptr unless
 * init_audio has already set up SDL's audio subsystem. Buffers are registered with prepare, queued
 * with write and polled with in_queue, which compares each buffer's end in the byte stream with
 * how much the device has drained.
 */
#include "platform/wave_out.h"

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace miravel::platform {

bool init_audio() {
  static std::once_flag once;
  static std::atomic<bool> ok{false};
  // call_once runs SDL_InitSubSystem only on the first call, and ok keeps that result for every
  // later caller.
  std::call_once(once, [] { ok.store(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0); });
  return ok.load();
}

void AudioDeviceMutex::lock() {
  m_.lock();
  holder_.store(std::this_thread::get_id());
}

void AudioDeviceMutex::unlock() {
  holder_.store(std::thread::id());
  m_.unlock();
}

bool AudioDeviceMutex::lock_until(std::chrono::steady_clock::time_point until) {
  // Relocking a std::timed_mutex from the thread that owns it is undefined, so the holding thread
  // gets false at once.
  if (holder_.load() == std::this_thread::get_id()) return false;
  if (!m_.try_lock_until(until)) return false;
  holder_.store(std::this_thread::get_id());
  return true;
}

AudioDeviceMutex& audio_device_mutex() {
  // Never destroyed: devices are closed while the process ends.
  static AudioDeviceMutex* const m = new AudioDeviceMutex;
  return *m;
}

namespace {

class SdlWaveOut final : public WaveOut {
 public:
  explicit SdlWaveOut(SDL_AudioDeviceID dev) : dev_(dev) {}

  bool prepare(std::size_t index, std::span<const std::int16_t> samples) override {
    if (index >= buffers_.size()) buffers_.resize(index + 1);
    buffers_[index] = Buffer{samples, 0};
    return true;
  }

  bool write(std::size_t index) override {
    if (index >= buffers_.size()) return false;
    Buffer& b = buffers_[index];
    const auto bytes = static_cast<Uint32>(b.samples.size_bytes());
    if (SDL_QueueAudio(dev_, b.samples.data(), bytes) != 0) return false;
    // queued_total_ only grows, and end marks this buffer's last byte in the stream: two 8192-byte
    // writes give ends 8192 and 16384.
    queued_total_ += bytes;
    b.end = queued_total_;
    return true;
  }

  bool in_queue(std::size_t index) override {
    if (index >= buffers_.size()) return false;
    const std::uint64_t end = buffers_[index].end;
    if (end == 0) return false;
    // Bytes the device has taken so far: everything queued minus what still waits.
    const std::uint64_t waiting = SDL_GetQueuedAudioSize(dev_);
    // With 16384 bytes queued and 4096 waiting, taken is 12288, so a buffer ending at 8192 is done
    // and one ending at 16384 is still queued.
    const std::uint64_t taken = queued_total_ > waiting ? queued_total_ - waiting : 0;
    return end > taken;
  }

 private:
  struct Buffer {
    std::span<const std::int16_t> samples;
    std::uint64_t end = 0;  // byte position of the buffer's end in the stream, 0 = never written
  };
  SDL_AudioDeviceID dev_;
  std::vector<Buffer> buffers_;
  std::uint64_t queued_total_ = 0;
};

}  // namespace

std::unique_ptr<WaveOut> open_default_wave_out() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants.
  std::lock_guard lock(audio_device_mutex());
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) return nullptr;
  SDL_PauseAudioDevice(dev, 0);
  return std::make_unique<SdlWaveOut>(dev);
}

}  // namespace miravel::platform
