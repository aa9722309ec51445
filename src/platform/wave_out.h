// Sound output to the default device: 48 kHz, 16-bit signed, stereo.
// A small layer over the operating system's sound output so that the audio
// thread can keep a few buffers queued without a device callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace miravel::platform {

// Initialises the sound subsystem. Call from the UI thread before the audio
// thread opens a device; later calls do nothing and return the first result.
bool init_audio();

// Held while an SDL audio device is opened or closed: SDL does not guard its
// table of open devices against two threads at once, and the output thread
// and the file players open theirs from their own threads. It knows which
// thread holds it: a process that ends through exit() called inside an open
// (a driver giving up) must not wait for the lock that thread holds.
class AudioDeviceMutex {
 public:
  void lock();
  void unlock();
  // Takes the lock, unless this very thread holds it or `until` comes first.
  bool lock_until(std::chrono::steady_clock::time_point until);

 private:
  std::timed_mutex m_;
  std::atomic<std::thread::id> holder_{};
};

AudioDeviceMutex& audio_device_mutex();

// An open output device with a fixed set of prepared buffers.
class WaveOut {
 public:
  virtual ~WaveOut() = default;
  // Registers buffer `index`; the memory must outlive the device.
  virtual bool prepare(std::size_t index, std::span<const std::int16_t> samples) = 0;
  // Hands buffer `index` to the device (its contents are taken as they are now).
  virtual bool write(std::size_t index) = 0;
  // True while buffer `index` has been written and the device has not yet taken it.
  virtual bool in_queue(std::size_t index) = 0;
};

// Opens the default output device for 48 kHz 16-bit stereo and starts it.
// Returns nullptr when no usable device exists.
std::unique_ptr<WaveOut> open_default_wave_out();

}  // namespace miravel::platform
