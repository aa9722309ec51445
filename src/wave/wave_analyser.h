#pragma once
// The sound analyser: once per frame it turns the newest output frames into
// one block of numbers for the pictures (spectrum bands, trigger-locked
// waveforms of both ears, a widened copy of the bands, a loudness history and
// the loudness itself), and keeps a gain-scaled copy of the frames for the
// visualiser. Core code, UI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/audio_shared.h"
#include "settings/records.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

// Where each part of the block lives.
inline constexpr std::size_t ANALYSER_BANDS = 64;
inline constexpr std::size_t BLOCK_SHAPE = 64;
inline constexpr std::size_t BLOCK_BRIGHTNESS = 65;
inline constexpr std::size_t BLOCK_WAVE_L = 66;
inline constexpr std::size_t BLOCK_WAVE_R = 130;
inline constexpr std::size_t BLOCK_SPREAD = 194;
inline constexpr std::size_t BLOCK_HISTORY = 258;
inline constexpr std::size_t BLOCK_LEVEL = 322;
inline constexpr std::size_t BLOCK_PULSE = 323;

inline constexpr std::size_t ANALYSER_FFT_SIZE = 2048;
inline constexpr float ANALYSER_MIN_PEAK = 0.003f;

class WaveAnalyser {
 public:
  WaveAnalyser();

  // The last analysed frames times the current auto gain (at most 2048).
  std::vector<StereoFrame> scaled_window;
  // Smoothed loudness sampled 30 times per second, index 0 newest.
  std::array<float, 64> history{};
  std::array<float, ANALYSER_BLOCK_SIZE> block{};
  std::uint8_t wave_in_tunnel = 0;
  // Decaying peak behind the auto gain; never below ANALYSER_MIN_PEAK.
  float peak = ANALYSER_MIN_PEAK;
  float level = 0.0f;
  // Seconds not yet turned into history steps.
  float history_clock = 0.0f;

  // One analysis step over `window` (oldest frame first) with the frame's
  // time step. Allocates nothing once the scaled window has its capacity.
  void update(std::span<const StereoFrame> window, float dt, const RingWaveSettings& ring);

 private:
  // Scratch for the transform and the Hann window of the last frame count.
  std::array<float, ANALYSER_FFT_SIZE> re_{};
  std::array<float, ANALYSER_FFT_SIZE> im_{};
  std::array<float, ANALYSER_FFT_SIZE> hann_{};
  std::size_t hann_count_ = 0;
};

// In-place forward complex DFT of 2048 points (e^(-2πi kn/N)), radix 2.
void fft_2048(std::span<float, ANALYSER_FFT_SIZE> re, std::span<float, ANALYSER_FFT_SIZE> im);

// FFT bins [first, end) of band k (0..63).
struct BandBins {
  std::uint16_t first = 0;
  std::uint16_t end = 0;
};
BandBins analyser_band_bins(std::size_t k);

}  // namespace miravel
