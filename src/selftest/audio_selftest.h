#pragma once
// The built-in audio self-test: renders fixed parameter sets with fresh
// synthesizers, measures the samples and reports one line per check.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_shared.h"

namespace miravel {

struct OfflineRender {
  std::vector<float> left;  // sample / 32000 per frame
  std::vector<float> right;
};

// Renders whole 2048-frame blocks with a fresh engine (counters 0) until at
// least `seconds` x 48000 frames are collected; at least one block.
OfflineRender render_offline(const AudioParams& params, int seconds);

// Left-channel peak 3.0 to 3.1 s after a singing bowl struck with tail factor r.
float bowl_tail_level(float r);

// The whole frequency lo..hi (Hz) with the largest magnitude over the 9600
// samples from `start`; the highest wins a tie; none for an empty range.
std::optional<int> dominant_frequency(std::span<const float> samples, std::size_t start, int lo, int hi);

// Measures over samples [start, start + n) (clipped to the data).
float peak_of(std::span<const float> x, std::size_t start, std::size_t n);
double magnitude_at(std::span<const float> x, std::size_t start, std::size_t n, double f);
float rms_of(std::span<const float> x, std::size_t start, std::size_t n);
double correlation_of(std::span<const float> l, std::span<const float> r, std::size_t start, std::size_t n);

// Fixed-point text with `decimals` decimals; "NaN" for not-a-number.
std::string fixed_text(double v, int decimals);

// One report line from a check's outcome.
std::string check_line(bool passed, std::string_view name, std::string_view detail);

// The whole report: 29 check lines and the summary, joined by CR LF.
std::string run_audio_selftest();

// True when the report ends with the summary of a run in which every check passed.
bool report_all_passed(std::string_view report);

// The report's lines for the terminal: split at LF, a CR directly before an
// LF dropped with it; an empty last piece is no line.
std::vector<std::string_view> report_lines(std::string_view report);

// --selftest: prints the report on standard output; returns the exit status.
int run_selftest();
// --audiotest PATH: writes the report (BOM, CR LF) to PATH, replacing it;
// returns the exit status (1 also when the file could not be written).
int run_audiotest(const std::string& path);

}  // namespace miravel
