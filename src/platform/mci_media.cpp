#include "platform/mci_media.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media_decoder.h"
#include "platform/thread_stops.h"
#include "platform/wave_out.h"

namespace miravel::platform {

namespace {

constexpr std::uint64_t NO_GENERATION = ~std::uint64_t{0};
// Room in the ring beyond the frames kept ahead, so that a decoded packet
// usually fits in one go.
constexpr std::size_t RING_FRAMES = MCI_AHEAD_FRAMES + 8192;
constexpr auto DECODER_IDLE_WAIT = std::chrono::milliseconds(20);
constexpr auto CLOSE_FADE_WAIT = std::chrono::milliseconds(200);
// How often a close that waits for a decoding thread looks whether that
// thread called exit(): the ending then began after the wait did.
constexpr auto ENDING_LOOK = std::chrono::milliseconds(20);

// Saturating conversion; NaN is silence (the decoder already zeroes it, this
// keeps the cast defined whatever reaches here).
std::int16_t to_s16(float v) {
  const float s = v * 32768.0f;
  if (std::isnan(s)) return 0;
  if (s <= -32768.0f) return -32768;
  if (s >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(std::lrint(s));
}

// One open alias: a decoding thread that keeps about half a second of sound
// ready, and an output that plays it with short fades.
//
// The decoder fills `ring_` with the generation `gen_` of the sound: each
// restart from the start begins a new generation, whose frames replace the
// ring's. Everything below the mutex is shared by the UI thread (commands),
// the decoding thread and the output's thread (fill).
class FilePlayer final : public PcmSource {
 public:
  FilePlayer(std::string alias, std::unique_ptr<MediaDecoder> decoder, std::shared_ptr<PcmOutputs> outputs,
             std::shared_future<void> previous_close)
      : alias_(std::move(alias)),
        decoder_(std::move(decoder)),
        outputs_(std::move(outputs)),
        previous_close_(std::move(previous_close)),
        ring_(RING_FRAMES * 2, 0.0f) {
    thread_ = std::thread([this] {
      decode_loop();
      std::lock_guard lock(m_);
      decoder_done_ = true;
      decoder_ended_.notify_all();
    });
  }

  ~FilePlayer() override {
    if (thread_.joinable()) {
      begin_close();
      finish_close();
    }
  }

  void set_volume(int n) {
    const float g = static_cast<float>(n) / 1000.0f;
    std::lock_guard lock(m_);
    target_ = g * g;
    if (sounding()) {
      step_ = (target_ - gain_) / static_cast<float>(MCI_VOLUME_RAMP_FRAMES);
    } else {
      gain_ = target_;
      step_ = 0.0f;
    }
  }

  // "play A repeat": plays on from where the sound stands, looping.
  void play_repeat() {
    std::lock_guard lock(m_);
    looping_ = true;
    if (eof_gen_ == gen_) {
      if (!active_ && count_ == 0 && !at_zero_) {
        new_generation();  // a play that ended: start again from the start
      } else {
        // The decoder already finished this generation without looping.
        eof_gen_ = NO_GENERATION;
        resume_loop_ = true;
      }
    }
    if (!active_) {
      active_ = true;
      fade_ = 0.0f;
    }
    wake_.notify_all();
  }

  // "play A from 0": plays once from the start, from whatever state.
  void play_from_start() {
    std::lock_guard lock(m_);
    looping_ = false;
    resume_loop_ = false;
    if (!at_zero_) {
      capture_tail();
      new_generation();
      fade_ = 0.0f;
    } else if (!active_) {
      fade_ = 0.0f;
    }
    active_ = true;
    wake_.notify_all();
  }

  // Stops the sound (its fade-out follows at once) and the decoder; the
  // rest of the closing happens in finish_close, off the UI thread.
  void begin_close() {
    std::lock_guard lock(m_);
    capture_tail();
    active_ = false;
    closing_ = true;
    wake_.notify_all();
  }

  // Waits for the fade-out and the decoding thread, then stops the output.
  // As the process ends, every wait ends by the stop deadline. False when the
  // player must be kept until the process ends: exit() was called on its
  // decoding or output thread (which goes no further, still inside it), or
  // something it waits for was not done by the deadline.
  bool finish_close() {
    const std::thread::id me = std::this_thread::get_id();
    const std::thread::id decoder = thread_.get_id();
    const auto deadline = stop_deadline();
    bool decoder_ended = false;
    bool own_output = false;
    {
      std::unique_lock lock(m_);
      // exit() called on the output's own thread, outside a pull (a
      // driver giving up): it cannot wait for itself nor close its device.
      own_output = fill_thread_ == me && is_ending_thread(me);
      if (output_running_ && !own_output) {
        tail_done_.wait_until(lock, std::min(std::chrono::steady_clock::now() + CLOSE_FADE_WAIT, deadline),
                              [this] { return tail_pos_ >= tail_len_; });
      }
      while (!decoder_done_ && decoder != me && !is_ending_thread(decoder)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        decoder_ended_.wait_until(lock, std::min(now + ENDING_LOOK, deadline));
      }
      decoder_ended = decoder_done_;
    }
    if (!decoder_ended) {
      // The decoding thread may still set the output: both stay as they are.
      if (decoder != me && !is_ending_thread(decoder)) thread_left_running();
      if (thread_.joinable()) thread_.detach();
      return false;
    }
    if (thread_.joinable()) thread_.join();
    if (sink_ && (own_output || !sink_->stop(deadline))) {
      if (!own_output) thread_left_running();
      return false;
    }
    sink_.reset();
    return true;
  }

  void fill(std::span<std::int16_t> out) override {
    std::lock_guard lock(m_);
    fill_thread_ = std::this_thread::get_id();
    const std::size_t frames = out.size() / 2;
    constexpr float ramp_step = 1.0f / static_cast<float>(MCI_RAMP_FRAMES);
    for (std::size_t i = 0; i < frames; ++i) {
      float l = 0.0f;
      float r = 0.0f;
      if (tail_pos_ < tail_len_) {
        const float f = tail_from_ * (1.0f - static_cast<float>(tail_pos_ + 1) * ramp_step);
        l += tail_[2 * tail_pos_] * f;
        r += tail_[2 * tail_pos_ + 1] * f;
        ++tail_pos_;
      }
      if (active_) {
        if (count_ > 0) {
          fade_ = std::min(1.0f, fade_ + ramp_step);
          l += ring_[2 * head_] * fade_;
          r += ring_[2 * head_ + 1] * fade_;
          head_ = (head_ + 1) % RING_FRAMES;
          --count_;
          at_zero_ = false;
        } else if (eof_gen_ == gen_) {
          active_ = false;  // the file played to its end
          fade_ = 0.0f;
        } else {
          fade_ = 0.0f;  // the decoder fell behind: come back with a fade
        }
      }
      if (step_ != 0.0f) {
        gain_ += step_;
        if ((step_ > 0.0f && gain_ >= target_) || (step_ < 0.0f && gain_ <= target_)) {
          gain_ = target_;
          step_ = 0.0f;
        }
      }
      out[2 * i] = to_s16(l * gain_);
      out[2 * i + 1] = to_s16(r * gain_);
    }
    if (!sounding()) {
      gain_ = target_;
      step_ = 0.0f;
    }
    if (tail_pos_ >= tail_len_) tail_done_.notify_all();
    if (count_ < MCI_AHEAD_FRAMES) wake_.notify_all();
  }

  bool ready(std::size_t frames) override {
    std::lock_guard lock(m_);
    return closing_ || !active_ || count_ >= frames || eof_gen_ == gen_;
  }

 private:
  bool sounding() const { return tail_pos_ < tail_len_ || (active_ && fade_ > 0.0f); }

  void new_generation() {
    ++gen_;
    head_ = 0;
    count_ = 0;
    at_zero_ = true;
    eof_gen_ = NO_GENERATION;
    resume_loop_ = false;
  }

  // Keeps the next few milliseconds of what sounds now, to fade them out
  // while the ring is replaced.
  void capture_tail() {
    if (!(active_ && fade_ > 0.0f)) return;
    const std::size_t n = std::min<std::size_t>(count_, MCI_RAMP_FRAMES);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t at = (head_ + k) % RING_FRAMES;
      tail_[2 * k] = ring_[2 * at];
      tail_[2 * k + 1] = ring_[2 * at + 1];
    }
    tail_len_ = n;
    tail_pos_ = 0;
    tail_from_ = fade_;
  }

  // Appends decoded frames of generation `gen`; returns how many were taken
  // (all of them when the generation is stale: they are dropped).
  std::size_t push(const float* frames, std::size_t n, std::uint64_t gen) {
    if (gen != gen_) return n;
    const std::size_t take = std::min(n, RING_FRAMES - count_);
    for (std::size_t k = 0; k < take; ++k) {
      const std::size_t at = (head_ + count_ + k) % RING_FRAMES;
      ring_[2 * at] = frames[2 * k];
      ring_[2 * at + 1] = frames[2 * k + 1];
    }
    count_ += take;
    return take;
  }

  void decode_loop() {
    // A player closing under the same alias may still hold its output (under
    // the disk driver, the same capture file).
    if (previous_close_.valid()) previous_close_.wait();
    // The output opens once the first half second is decoded, so that it
    // never starts on an empty ring.
    bool output_tried = false;
    auto open_output = [&] {
      output_tried = true;
      std::unique_ptr<PcmSink> sink = outputs_ ? outputs_->open(alias_, *this) : nullptr;
      std::lock_guard lock(m_);
      output_running_ = sink != nullptr;
      sink_ = std::move(sink);
    };

    std::vector<float> chunk;
    std::size_t chunk_pos = 0;
    std::uint64_t my_gen = 0;
    bool done = false;         // this generation is decoded to its end
    bool end_pending = false;  // the end follows once `chunk` is in the ring
    bool produced = false;     // frames came out since the last rewind
    for (;;) {
      bool rewind = false;
      bool looping = false;
      {
        std::unique_lock lock(m_);
        // A one-off play that ended: get the start ready for the next one.
        if (!active_ && count_ == 0 && eof_gen_ == gen_ && !at_zero_) new_generation();
        if (closing_) return;
        if (!output_tried && (count_ >= MCI_AHEAD_FRAMES || eof_gen_ == gen_ || done)) {
          lock.unlock();
          open_output();
          continue;
        }
        if (my_gen != gen_) {
          my_gen = gen_;
          rewind = true;
          chunk.clear();
          chunk_pos = 0;
          done = end_pending = false;
        } else if (resume_loop_) {
          resume_loop_ = false;
          rewind = true;
          done = end_pending = false;
        } else if (chunk_pos < chunk.size()) {
          chunk_pos += 2 * push(chunk.data() + chunk_pos, (chunk.size() - chunk_pos) / 2, my_gen);
          if (chunk_pos < chunk.size()) {
            wake_.wait_for(lock, DECODER_IDLE_WAIT);
            continue;
          }
          chunk.clear();
          chunk_pos = 0;
        }
        if (!rewind && end_pending) {
          end_pending = false;
          if (looping_ && produced) {
            rewind = true;  // play repeat came while the end was on its way
          } else {
            eof_gen_ = my_gen;
            done = true;
          }
        }
        if (!rewind && (done || count_ >= MCI_AHEAD_FRAMES)) {
          wake_.wait_for(lock, DECODER_IDLE_WAIT);
          continue;
        }
        looping = looping_;
      }
      if (rewind) {
        produced = false;
        if (!decoder_->rewind(false)) end_pending = true;  // a file that went bad: falls silent
        continue;
      }
      const std::size_t before = chunk.size();
      const MediaDecoder::Step step = decoder_->decode_some(chunk);
      if (chunk.size() > before) produced = true;
      if (step == MediaDecoder::Step::More) continue;
      if (step == MediaDecoder::Step::End && looping && produced) {
        // Straight on from the start: the resampler keeps its state, so the
        // end joins the start without a gap.
        produced = false;
        if (decoder_->rewind(true)) continue;
      }
      decoder_->drain(chunk);
      end_pending = true;
    }
  }

  const std::string alias_;
  std::unique_ptr<MediaDecoder> decoder_;
  std::shared_ptr<PcmOutputs> outputs_;
  std::shared_future<void> previous_close_;
  std::unique_ptr<PcmSink> sink_;  // set by the decoding thread, reset after it ended
  std::thread thread_;

  std::mutex m_;
  std::condition_variable wake_;       // the decoder has something to do
  std::condition_variable tail_done_;  // the fade-out after a close has played
  std::condition_variable decoder_ended_;
  std::vector<float> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t gen_ = 0;
  std::uint64_t eof_gen_ = NO_GENERATION;  // the generation that is wholly in the ring
  bool at_zero_ = true;                    // the ring starts at the file's start and nothing was played from it
  bool looping_ = false;
  bool resume_loop_ = false;
  bool active_ = false;  // the output plays the ring
  bool closing_ = false;
  bool output_running_ = false;
  bool decoder_done_ = false;
  std::thread::id fill_thread_;  // the output's thread, once it pulled
  float fade_ = 0.0f;
  float gain_ = 1.0f;
  float target_ = 1.0f;
  float step_ = 0.0f;
  std::array<float, 2 * MCI_RAMP_FRAMES> tail_{};
  std::size_t tail_len_ = 0;
  std::size_t tail_pos_ = 0;
  float tail_from_ = 0.0f;
};

bool alias_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_alias(std::string_view a) {
  return !a.empty() && a.size() <= 64 && std::all_of(a.begin(), a.end(), alias_char);
}

bool take_prefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The alias up to the next space (or the end).
std::string_view take_alias(std::string_view& s) {
  const std::size_t end = std::min(s.find(' '), s.size());
  const std::string_view a = s.substr(0, end);
  s.remove_prefix(end);
  return a;
}

// Players that could not be stopped as the process ended: they are still
// in use by a thread that goes on until the end (or by one that called
// exit() inside them), so they are never destroyed.
void keep_until_the_end(std::shared_ptr<FilePlayer> player) {
  static std::mutex m;
  static auto* const kept = new std::vector<std::shared_ptr<FilePlayer>>;
  std::lock_guard lock(m);
  kept->push_back(std::move(player));
}

class MediaLayer final : public MciLayer {
 public:
  explicit MediaLayer(std::shared_ptr<PcmOutputs> outputs) : outputs_(std::move(outputs)) {}

  ~MediaLayer() override {
    std::lock_guard lock(m_);
    stop_players_locked();
  }

  // As the process ends through exit(), on its thread: closes every player
  // at once and waits for their threads, also those of players still
  // closing; the layer opens nothing afterwards. A command in progress on
  // the window's thread is waited for until the stop hooks' deadline.
  void stop_players() {
    // exit() called inside a command (a library giving up in the middle of
    // an open): the lock is this thread's own, and the command goes no
    // further.
    if (command_thread_.load() == std::this_thread::get_id()) {
      stop_players_locked();
      return;
    }
    std::unique_lock lock(m_, stop_deadline());
    if (!lock.owns_lock()) {
      thread_left_running();
      return;
    }
    stop_players_locked();
  }

  std::uint32_t send(std::string_view command) override {
    std::lock_guard lock(m_);
    command_thread_.store(std::this_thread::get_id());
    const std::uint32_t result = send_locked(command);
    command_thread_.store(std::thread::id());
    return result;
  }

 private:
  void stop_players_locked() {
    stopped_ = true;
    for (auto& [alias, player] : players_) player->begin_close();
    for (auto& [alias, player] : players_) {
      if (!player->finish_close()) keep_until_the_end(std::move(player));
    }
    players_.clear();
    const auto deadline = stop_deadline();
    for (Closer& c : closers_) {
      if (c.thread.get_id() == std::this_thread::get_id()) {
        c.thread.detach();  // exit() called inside a close: it goes no further
      } else if (c.finished.wait_until(deadline) == std::future_status::ready) {
        c.thread.join();
      } else {
        c.thread.detach();
        thread_left_running();
      }
    }
    closers_.clear();
  }

  std::uint32_t send_locked(std::string_view command) {
    std::string_view rest = command;
    if (take_prefix(rest, "open \"")) return open(rest);
    if (take_prefix(rest, "close ")) {
      if (!valid_alias(rest)) return MCI_UNRECOGNIZED_COMMAND;
      return close(rest);
    }
    if (take_prefix(rest, "setaudio ")) {
      const std::string_view alias = take_alias(rest);
      if (!valid_alias(alias) || !take_prefix(rest, " volume to ")) return MCI_UNRECOGNIZED_COMMAND;
      if (rest.empty() || rest.size() > 4 ||
          !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return MCI_UNRECOGNIZED_COMMAND;
      }
      const int n = std::stoi(std::string(rest));
      if (n > 1000) return MCI_UNRECOGNIZED_COMMAND;
      FilePlayer* p = find(alias);
      if (!p) return MCI_INVALID_DEVICE_NAME;
      p->set_volume(n);
      return 0;
    }
    if (take_prefix(rest, "play ")) {
      const std::string_view alias = take_alias(rest);
      if (!valid_alias(alias)) return MCI_UNRECOGNIZED_COMMAND;
      const bool repeat = rest == " repeat";
      if (!repeat && rest != " from 0") return MCI_UNRECOGNIZED_COMMAND;
      FilePlayer* p = find(alias);
      if (!p) return MCI_INVALID_DEVICE_NAME;
      if (repeat) {
        p->play_repeat();
      } else {
        p->play_from_start();
      }
      return 0;
    }
    return MCI_UNRECOGNIZED_COMMAND;
  }

  struct Closer {
    std::thread thread;
    std::shared_future<void> finished;  // the same as last_close_ holds
  };

  // `rest` is what follows `open "`.
  std::uint32_t open(std::string_view rest) {
    const std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos) return MCI_UNRECOGNIZED_COMMAND;
    const std::string_view path = rest.substr(0, quote);
    rest.remove_prefix(quote + 1);
    if (!take_prefix(rest, " type mpegvideo alias ") || !valid_alias(rest)) return MCI_UNRECOGNIZED_COMMAND;
    const std::string alias(rest);
    if (find(alias)) return MCI_DUPLICATE_ALIAS;
    if (stopped_) return MCI_OUT_OF_RESOURCES;
    if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return MCI_FILE_NOT_FOUND;
    std::unique_ptr<MediaDecoder> decoder = MediaDecoder::open(path);
    if (!decoder) return MCI_FILE_NOT_FOUND;
    // The decoder's first open made statics its thread reads too.
    static std::once_flag renewed;
    std::call_once(renewed, renew_stop_hook_order);
    if (outputs_) outputs_->prepare();
    std::shared_future<void> previous;
    if (auto it = last_close_.find(alias); it != last_close_.end()) previous = it->second;
    try {
      players_[alias] = std::make_unique<FilePlayer>(alias, std::move(decoder), outputs_, previous);
    } catch (const std::system_error&) {
      players_.erase(alias);
      return MCI_OUT_OF_RESOURCES;
    }
    return 0;
  }

  std::uint32_t close(std::string_view alias) {
    auto it = players_.find(alias);
    if (it == players_.end()) return MCI_INVALID_DEVICE_NAME;
    std::shared_ptr<FilePlayer> player(std::move(it->second));
    players_.erase(it);
    player->begin_close();
    // The fade-out, the end of the decoding thread and the device's release
    // happen on a thread of their own, so the frame goes on at once.
    sweep_closers();
    auto done = std::make_shared<std::promise<void>>();
    const std::shared_future<void> finished = done->get_future().share();
    last_close_[std::string(alias)] = finished;
    try {
      std::thread t([player, done]() mutable {
        if (!player->finish_close()) keep_until_the_end(player);
        player.reset();
        done->set_value();
      });
      closers_.push_back(Closer{std::move(t), finished});
    } catch (const std::system_error&) {
      if (!player->finish_close()) keep_until_the_end(player);
      done->set_value();
    }
    return 0;
  }

  void sweep_closers() {
    for (auto it = closers_.begin(); it != closers_.end();) {
      if (it->finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        it->thread.join();
        it = closers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  FilePlayer* find(std::string_view alias) {
    auto it = players_.find(alias);
    return it == players_.end() ? nullptr : it->second.get();
  }

  // Commands come from the window's thread, the stop from the thread that
  // calls exit().
  std::timed_mutex m_;
  std::shared_ptr<PcmOutputs> outputs_;
  std::map<std::string, std::unique_ptr<FilePlayer>, std::less<>> players_;
  std::map<std::string, std::shared_future<void>, std::less<>> last_close_;
  std::vector<Closer> closers_;
  bool stopped_ = false;
  std::atomic<std::thread::id> command_thread_{};  // the thread inside send, if any
};

class SdlSink final : public PcmSink {
 public:
  explicit SdlSink(SDL_AudioDeviceID dev) : dev_(dev) {}
  ~SdlSink() override {
    if (dev_ == 0) return;
    std::lock_guard lock(audio_device_mutex());
    SDL_CloseAudioDevice(dev_);
  }

  bool stop(std::chrono::steady_clock::time_point until) override {
    if (!audio_device_mutex().lock_until(until)) return false;
    SDL_CloseAudioDevice(dev_);
    dev_ = 0;
    audio_device_mutex().unlock();
    return true;
  }

 private:
  SDL_AudioDeviceID dev_;
};

void SDLCALL sdl_fill(void* source, Uint8* stream, int len) {
  static_cast<PcmSource*>(source)->fill(
      std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 2));
}

class SdlOutputs final : public PcmOutputs {
 public:
  void prepare() override { init_audio(); }

  std::unique_ptr<PcmSink> open(std::string_view alias, PcmSource& source) override {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return nullptr;
    // Under the disk driver a device opened without a name writes to the
    // same file as the synthesizer's; each player writes beside it instead.
    std::string name;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "disk") == 0) {
      const char* file = SDL_getenv("SDL_DISKAUDIOFILE");
      name = std::string(file && *file ? file : "sdlaudio.raw") + "." + std::string(alias);
    }
    SDL_AudioSpec want{};
    want.freq = MEDIA_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 10 ms a buffer: short enough for prompt strikes and fades, and a
    // whole number of milliseconds, which drivers that pace themselves by
    // sleeping (the disk driver) keep in time.
    want.samples = 480;
    want.callback = sdl_fill;
    want.userdata = &source;
    SDL_AudioSpec have{};
    std::lock_guard lock(audio_device_mutex());
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
    if (dev == 0) return nullptr;
    SDL_PauseAudioDevice(dev, 0);
    return std::make_unique<SdlSink>(dev);
  }
};

}  // namespace

std::unique_ptr<MciLayer> make_media_layer(std::shared_ptr<PcmOutputs> outputs) {
  return std::make_unique<MediaLayer>(std::move(outputs));
}

std::shared_ptr<PcmOutputs> sdl_outputs() { return std::make_shared<SdlOutputs>(); }

MciLayer& make_lasting_media_layer(std::shared_ptr<PcmOutputs> outputs) {
  // Never destroyed: players may still be sounding when the process ends.
  // Their threads are stopped before static destruction.
  auto* l = new MediaLayer(std::move(outputs));
  add_stop_hook([l] { l->stop_players(); });
  return *l;
}

MciLayer& system_mci() {
  static MciLayer& layer = make_lasting_media_layer(sdl_outputs());
  return layer;
}

}  // namespace miravel::platform
