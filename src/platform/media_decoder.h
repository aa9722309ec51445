// Decoding of the user's own sound files to 48 kHz stereo, for the players of
// the media command layer. Local regular files only; see media_decoder.cpp
// for what is refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace miravel::platform {

inline constexpr int MEDIA_RATE = 48000;  // frames per second of every decoded stream

class MediaDecoder {
 public:
  // Opens `path`: checks that it is a regular file, probes it with small
  // limits and opens the decoder of its best audio stream. This is all that
  // decides whether the file can be played, and it never waits on a device,
  // a pipe or the network. nullptr when the file cannot be played; `why`
  // then tells why (for tests and diagnostics).
  static std::unique_ptr<MediaDecoder> open(std::string_view path, std::string* why = nullptr);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  enum class Step { More, End, Failed };
  // Decodes a little more (about one packet) and appends it to `out` as
  // interleaved left/right samples at 48 kHz, -1..1. End: the file is
  // decoded to its end (the resampler still holds a few frames: drain).
  Step decode_some(std::vector<float>& out);
  // Appends the frames the resampler still holds (at the end of a play).
  void drain(std::vector<float>& out);
  // Goes back to the start of the file. With `continuous`, the resampler
  // keeps its state, so that a looped file joins its own start without a gap.
  bool rewind(bool continuous);

 private:
  struct Impl;
  explicit MediaDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace miravel::platform
