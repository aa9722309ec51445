/*
 * Runs a fixed list of checks on the synthesizer and collects their outcomes in a report. Each
 * check builds an AudioParams and renders it offline with a fresh SynthEngine into float left and
 * right vectors. It then measures chosen windows by peak, RMS, single-frequency magnitude,
 * dominant frequency or left-right correlation, and adds one pass or fail line to a Report, whose
 * failure count decides the closing summary. run_selftest prints the report and run_audiotest
 * writes it to a file, and both turn the summary into an exit status. All sample offsets assume
 * 48000 frames per second.
 */
#include "selftest/audio_selftest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "audio/synth_engine.h"
#include "settings/names.h"

namespace miravel {

namespace {

constexpr double PI = 3.14159265358979323846;
// Interleaved int16 values per block: two per stereo frame.
constexpr std::size_t BLOCK_SAMPLES = 2 * BLOCK_FRAMES;

// Length of [start, start + n) after clipping to size, for example size 100, start 90 and n 20
// give 10; a start at or past the end gives 0.
std::size_t clip_len(std::size_t size, std::size_t start, std::size_t n) {
  if (start >= size) return 0;
  return std::min(n, size - start);
}

std::string list_text(std::span<const double> values, int decimals) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s += ", ";
    s += fixed_text(values[i], decimals);
  }
  return s + "]";
}

struct Report {
  std::vector<std::string> lines;
  int failed = 0;

  // A failed check still adds its line; it also raises the count that text() turns into the
  // summary.
  void add(bool passed, std::string_view name, std::string_view detail) {
    lines.push_back(check_line(passed, name, detail));
    if (!passed) ++failed;
  }

  // The summary comes last with no line break after it, so report_all_passed can compare the very
  // end of the string.
  std::string text() const {
    std::string out;
    for (const std::string& l : lines) {
      out += l;
      out += "\r\n";
    }
    if (failed == 0) {
      out += "全部通過";
    } else {
      out += std::to_string(failed);
      out += " 項沒過";
    }
    return out;
  }
};

// Most checks skip the first second of each render, which is 48000 frames.
constexpr std::size_t FROM_1S = 48000;

std::size_t rest_from(const std::vector<float>& x, std::size_t start) {
  return x.size() > start ? x.size() - start : 0;
}

// ---- the checks --------------------------------------------------------------

void check_binaural(Report& rep) {
  // The check expects 852 Hz on the left and 858 Hz on the right, each almost absent from the
  // other side: above 0.3 where present and below 0.02 where absent.
  AudioParams p;
  p.music_on = true;
  p.carrier2_hz = 0.0f;
  p.music_volume = 1.0f;
  const OfflineRender r = render_offline(p, 4);
  const std::size_t n = rest_from(r.left, FROM_1S);
  const double l852 = magnitude_at(r.left, FROM_1S, n, 852);
  const double l858 = magnitude_at(r.left, FROM_1S, n, 858);
  const double r858 = magnitude_at(r.right, FROM_1S, n, 858);
  const double r852 = magnitude_at(r.right, FROM_1S, n, 852);
  const bool ok = l852 > 0.3 && r858 > 0.3 && l858 < 0.02 && r852 < 0.02;
  rep.add(ok, "雙耳節拍 852＋6",
          "左852=" + fixed_text(l852, 3) + " 左858=" + fixed_text(l858, 3) + " 右858=" + fixed_text(r858, 3) +
              " 右852=" + fixed_text(r852, 3));
}

void check_pure(Report& rep) {
  // In mode 2 both 852 Hz and 963 Hz must show in the left channel, and the peak must stay under
  // 0.99.
  AudioParams p;
  p.music_on = true;
  p.music_mode = 2;
  p.music_volume = 1.0f;
  const OfflineRender r = render_offline(p, 4);
  const std::size_t n = rest_from(r.left, FROM_1S);
  const double m852 = magnitude_at(r.left, FROM_1S, n, 852);
  const double m963 = magnitude_at(r.left, FROM_1S, n, 963);
  const float peak = peak_of(r.left, FROM_1S, n);
  const bool ok = m852 > 0.15 && m963 > 0.15 && peak < 0.99f;
  rep.add(ok, "純音 852＋963",
          "852=" + fixed_text(m852, 3) + " 963=" + fixed_text(m963, 3) + " 峰值=" + fixed_text(peak, 3));
}

void check_isochronic(Report& rep) {
  AudioParams p;
  p.music_on = true;
  p.music_mode = 1;
  p.carrier2_hz = 0.0f;
  p.music_volume = 1.0f;
  const OfflineRender r = render_offline(p, 4);
  float most = 0.0f;
  float least = 0.0f;
  // The check takes 1000-frame windows from 1 s on, and the first window seeds both extremes. It
  // passes only if some window peaks above 0.3 and another stays below 0.05, so the tone has to
  // rise and fall.
  for (std::size_t s = FROM_1S; s < r.left.size(); s += 1000) {
    const float pk = peak_of(r.left, s, 1000);
    most = s == FROM_1S ? pk : std::max(most, pk);
    least = s == FROM_1S ? pk : std::min(least, pk);
  }
  const bool ok = most > 0.3f && least < 0.05f;
  rep.add(ok, "等時音 6Hz 起伏", "最大=" + fixed_text(most, 3) + " 最小=" + fixed_text(least, 3));
}

void check_all_off(Report& rep) {
  // With default AudioParams the one-second render must be exactly zero on both channels.
  const OfflineRender r = render_offline(AudioParams{}, 1);
  const float pl = peak_of(r.left, 0, r.left.size());
  const float pr = peak_of(r.right, 0, r.right.size());
  rep.add(pl == 0.0f && pr == 0.0f, "全關是靜音", "峰值=" + fixed_text(pl, 4));
}

// With a 2 s interval the strikes are expected at frames 0, 96000, 192000, 288000 and 384000, five
// within the 10 s render.
void check_effect(Report& rep, int k) {
  AudioParams p;
  p.effects_on = true;
  p.effect_sound = static_cast<std::uint64_t>(k);
  p.effect_interval = 2.0f;
  p.effect_volume = 1.0f;
  const OfflineRender r = render_offline(p, 10);
  int hits = 0;
  // Each strike counts when the 0.1 s (4800 frames) after its frame peaks above 0.2.
  for (std::size_t n = 0; n < 5; ++n)
    if (peak_of(r.left, 96000 * n, 4800) > 0.2f) ++hits;
  bool sharp = true;
  // For strikes 1 to 4, the 10 ms (480 frames) just before a strike must be quieter than the 0.1 s
  // after it. The loop stops at the first strike that fails.
  for (std::size_t n = 1; n <= 4 && sharp; ++n)
    sharp = peak_of(r.left, 96000 * n - 480, 480) < peak_of(r.left, 96000 * n, 4800);
  const float peak = peak_of(r.left, 0, r.left.size());
  const bool ok = hits == 5 && sharp && peak < 0.99f;
  // k indexes EFFECT_SOUND_NAMES; run_audio_selftest passes 0 to 2.
  rep.add(ok, std::string(EFFECT_SOUND_NAMES[static_cast<std::size_t>(k)]) + " 每 2 秒一下",
          "敲到 " + std::to_string(hits) + "/5 下，峰值=" + fixed_text(peak, 3));
}

void check_bowl_tail(Report& rep) {
  // bowl_tail_level reads the left channel at 3.0 to 3.1 s. A tail factor of 0.3 must have faded
  // below 0.02 by then, and a factor of 3 must still be above 0.08.
  const float short_tail = bowl_tail_level(0.3f);
  const float long_tail = bowl_tail_level(3.0f);
  const bool ok = short_tail < 0.02f && long_tail > 0.08f;
  rep.add(ok, "頌缽尾音 0.3 倍／3 倍",
          "第 3 秒餘音：短=" + fixed_text(short_tail, 4) + " 長=" + fixed_text(long_tail, 3));
}

void check_end_sound(Report& rep, int n) {
  AudioParams p;
  p.end_sound = static_cast<std::uint64_t>(n);
  p.effect_volume = 1.0f;
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(BLOCK_SAMPLES, 0);
  std::vector<float> left;
  std::size_t position = 0;
  bool signalled = false;
  // The engine is driven block by block so the end signal can switch on mid-render. The first
  // block whose start is at or past frame 48000 is 24 × 2048 = 49152, so position is 49152. The
  // loop stops after 71 blocks, which is 145408 frames.
  while (left.size() <= 143999) {
    if (!signalled && left.size() >= 48000) {
      signalled = true;
      position = left.size();
    }
    engine->render_block(p, 0, signalled ? 1u : 0u, block.data(), block.size());
    for (std::size_t i = 0; i < BLOCK_FRAMES; ++i) left.push_back(static_cast<float>(block[2 * i]) / 32000.0f);
  }
  const float before = peak_of(left, 0, position);
  const float after = peak_of(left, position, 9600);
  bool ok;
  // End sound 0 must stay silent throughout. The others must be silent before the signal and reach
  // above 0.15 within 0.2 s after it. They must also show energy at 236 Hz (sound 1) or 1320 Hz
  // (sound 2) over the next 0.5 s, and never reach 0.99.
  if (n == 0) {
    ok = before == 0.0f && after == 0.0f;
  } else {
    const double mag = magnitude_at(left, position, 24000, n == 1 ? 236.0 : 1320.0);
    const float whole = peak_of(left, 0, left.size());
    ok = before == 0.0f && after > 0.15f && mag > 0.05 && whole < 0.99f;
  }
  rep.add(ok, "結束音 " + std::string(END_SOUND_NAMES[static_cast<std::size_t>(n)]),
          "走完前=" + fixed_text(before, 3) + " 走完後=" + fixed_text(after, 3));
}

void check_breath_modulation(Report& rep) {
  AudioParams p;
  p.music_on = true;
  p.music_mode = 2;
  p.carrier2_hz = 0.0f;
  p.music_volume = 1.0f;
  p.modulation = 2;
  const OfflineRender r = render_offline(p, 10);
  // The check compares 0.1 s windows at frames 189600 (3.95 s) and 453600 (9.45 s); the later one
  // must be under 0.45 times the earlier.
  const float full = peak_of(r.left, 189600, 4800);
  const float end = peak_of(r.left, 453600, 4800);
  const bool ok = full > 0.35f && end < 0.45f * full;
  rep.add(ok, "波形調制 呼吸", "吸滿=" + fixed_text(full, 3) + " 吐完=" + fixed_text(end, 3));
}

void check_ambience(Report& rep, unsigned b) {
  AudioParams p;
  // ambience is a bitmask, and b selects a single bit; AMBIENCE_NAMES is indexed by the same b.
  p.ambience = 1u << b;
  p.ambience_volume = 1.0f;
  const OfflineRender r = render_offline(p, 20);
  const std::size_t n = rest_from(r.left, FROM_1S);
  const float rms = rms_of(r.left, FROM_1S, n);
  const float peak_l = peak_of(r.left, FROM_1S, n);
  const float peak_r = peak_of(r.right, FROM_1S, n);
  const double corr = correlation_of(r.left, r.right, FROM_1S, n);
  float wmin = 0.0f;
  float wmax = 0.0f;
  // RMS over half-second (24000-frame) windows from 1 s on gives the quietest and loudest window.
  for (std::size_t s = FROM_1S; s < r.left.size(); s += 24000) {
    const float w = rms_of(r.left, s, 24000);
    wmin = s == FROM_1S ? w : std::min(wmin, w);
    wmax = s == FROM_1S ? w : std::max(wmax, w);
  }
  bool ok = peak_l < 0.99f && peak_r < 0.99f;
  // Sounds 7, 9 and 10 pass when they come and go: the quietest half second is under 0.3 times the
  // loudest, and the loudest is above 0.03. The others need an overall RMS between 0.04 and 0.35
  // and a left-right correlation within ±0.5. Sound 4 must also vary by more than 2.5 times
  // between windows.
  if (b == 7 || b == 9 || b == 10) {
    ok = ok && wmin < 0.3f * wmax && wmax > 0.03f;
  } else {
    ok = ok && rms > 0.04f && rms < 0.35f && std::fabs(corr) < 0.5;
    if (b == 4) ok = ok && wmax > 2.5f * wmin;
  }
  rep.add(ok, "環境聲 " + std::string(AMBIENCE_NAMES[b]),
          "音量 rms=" + fixed_text(rms, 3) + " 峰值=" + fixed_text(peak_l, 3) + " 左右相關=" + fixed_text(corr, 2) +
              " 每半秒最小/最大=" + fixed_text(wmin, 3) + "/" + fixed_text(wmax, 3));
}

void check_six_together(Report& rep) {
  AudioParams p;
  // 0x7E sets bits 1 through 6, so six ambience sounds play at once. Their sum must stay below a
  // peak of 0.995 and above an RMS of 0.05.
  p.ambience = 0x7E;
  p.ambience_volume = 1.0f;
  const OfflineRender r = render_offline(p, 15);
  const float rms = rms_of(r.left, FROM_1S, rest_from(r.left, FROM_1S));
  const float peak = peak_of(r.left, 0, r.left.size());
  rep.add(rms > 0.05f && peak < 0.995f, "環境聲 六種一起",
          "rms=" + fixed_text(rms, 3) + " 峰值=" + fixed_text(peak, 3));
}

void check_ambience_off(Report& rep) {
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(BLOCK_SAMPLES, 0);
  AudioParams p;
  p.ambience = 1u << 3;
  p.ambience_volume = 1.0f;
  // 30 blocks (1.28 s) with sound 3 on, then 60 blocks (2.56 s) with ambience off. Only the last
  // block is left in block and measured.
  for (int i = 0; i < 30; ++i) engine->render_block(p, 0, 0, block.data(), block.size());
  p.ambience = 0;
  for (int i = 0; i < 60; ++i) engine->render_block(p, 0, 0, block.data(), block.size());
  std::vector<float> left(BLOCK_FRAMES);
  for (std::size_t i = 0; i < BLOCK_FRAMES; ++i) left[i] = static_cast<float>(block[2 * i]) / 32000.0f;
  const float peak = peak_of(left, 0, left.size());
  rep.add(peak < 0.002f, "環境聲關掉後安靜", "關掉 2.5 秒後峰值=" + fixed_text(peak, 4));
}

AudioParams breath_params(std::uint64_t guide, bool chime) {
  AudioParams p;
  p.breath_on = true;
  p.chime = chime;
  p.breath_guide = guide;
  // The checks below expect a rising tone within the first 4 s, little sound between 4 and 6 s,
  // and a falling tone from 6 s on.
  p.breath_pattern = {4.0f, 2.0f, 6.0f, 0.0f};
  p.breath_volume = 1.0f;
  return p;
}

void check_breath_tone(Report& rep) {
  const OfflineRender r = render_offline(breath_params(1, false), 12);
  const std::size_t ins[3] = {32160, 89760, 147360};
  const std::size_t outs[3] = {329760, 425759, 521759};
  double in_hz[3];
  double out_hz[3];
  for (int i = 0; i < 3; ++i) {
    // Each point is searched over 160 to 280 Hz. value_or(0) only matters for an empty range,
    // which these bounds never give.
    in_hz[i] = dominant_frequency(r.left, ins[i], 160, 280).value_or(0);
    out_hz[i] = dominant_frequency(r.left, outs[i], 160, 280).value_or(0);
  }
  const float peak = peak_of(r.left, 0, r.left.size());
  // The three inhale pitches must strictly rise and the three exhale pitches strictly fall.
  const bool ok =
      in_hz[0] < in_hz[1] && in_hz[1] < in_hz[2] && out_hz[0] > out_hz[1] && out_hz[1] > out_hz[2] && peak < 0.99f;
  rep.add(ok, "呼吸 音調吸升呼降", "吸氣 " + list_text(in_hz, 0) + " Hz，呼氣 " + list_text(out_hz, 0) + " Hz");
}

void check_breath_chimes(Report& rep) {
  const OfflineRender r = render_offline(breath_params(3, true), 12);
  // Peaks are taken in the first 0.2 s after frames 0, 185760 (3.87 s) and 281760 (5.87 s). The
  // stretch 152160 to 180960 (3.17 to 3.77 s) must stay under half the second onset peak.
  const double onsets[3] = {peak_of(r.left, 0, 9600), peak_of(r.left, 185760, 9600), peak_of(r.left, 281760, 9600)};
  const float mid = peak_of(r.left, 152160, 180960 - 152160);
  const float peak = peak_of(r.left, 0, r.left.size());
  const bool ok = onsets[0] > 0.05 && onsets[1] > 0.05 && onsets[2] > 0.05 && mid < 0.5 * onsets[1] && peak < 0.99f;
  rep.add(ok, "呼吸 換段提示音", "吸／屏／呼開頭=" + list_text(onsets, 3) + " 段中=" + fixed_text(mid, 3));
}

void check_breath_noise(Report& rep) {
  const OfflineRender r = render_offline(breath_params(2, false), 12);
  // RMS over 1.47 to 2.27 s is compared with RMS over 4.47 to 5.27 s; the later one must be under
  // a fifth of the earlier.
  const float in = rms_of(r.left, 70560, 108960 - 70560);
  const float hold = rms_of(r.left, 214560, 252960 - 214560);
  const bool ok = in > 0.01f && hold < 0.2f * in;
  rep.add(ok, "呼吸 氣息聲", "吸氣中 rms=" + fixed_text(in, 3) + " 屏息 rms=" + fixed_text(hold, 4));
}

void check_scope(Report& rep) {
  AudioShared shared = AudioShared::create();
  AudioParams p;
  p.music_on = true;
  p.music_mode = 2;
  p.carrier_hz = 528.0f;
  p.carrier2_hz = 0.0f;
  p.music_volume = 1.0f;
  shared.scope->prerender(p, 1.0f);
  // Only the first channel of the 4800 frames is tested, for a 528 Hz magnitude above 0.3.
  const std::vector<StereoFrame> w = shared.scope->window(4800);
  std::vector<float> left(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) left[i] = w[i][0];
  const double mag = magnitude_at(left, 0, left.size(), 528.0);
  rep.add(mag > 0.3, "示波緩衝", "528Hz 強度=" + fixed_text(mag, 3));
}

void check_device(Report& rep) {
  AudioShared shared = AudioShared::create();
  shared.start_thread();
  // The audio thread gets 400 ms to open the device, and the check passes only if the status is
  // Playing by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const bool ok = shared.current_status() == AudioStatus::Playing;
  rep.add(ok, "音效卡", ok ? "開啟正常" : "開不起來");
}

}  // namespace

OfflineRender render_offline(const AudioParams& params, int seconds) {
  // A negative seconds value counts as 0. Blocks are rounded up with a minimum of one: 4 s is
  // 192000 frames, which gives 94 blocks or 192512 frames.
  const long long want = static_cast<long long>(std::max(seconds, 0)) * 48000;
  const long long blocks = std::max(1LL, (want + BLOCK_FRAMES - 1) / BLOCK_FRAMES);
  OfflineRender out;
  out.left.reserve(static_cast<std::size_t>(blocks) * BLOCK_FRAMES);
  out.right.reserve(static_cast<std::size_t>(blocks) * BLOCK_FRAMES);
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(BLOCK_SAMPLES, 0);
  for (long long b = 0; b < blocks; ++b) {
    engine->render_block(params, 0, 0, block.data(), block.size());
    for (std::size_t i = 0; i < BLOCK_FRAMES; ++i) {
      // Even int16 indices are left and odd are right. Dividing by 32000 lets full scale read
      // slightly above 1.0, since 32767 / 32000 is about 1.024.
      out.left.push_back(static_cast<float>(block[2 * i]) / 32000.0f);
      out.right.push_back(static_cast<float>(block[2 * i + 1]) / 32000.0f);
    }
  }
  return out;
}

float bowl_tail_level(float r) {
  AudioParams p;
  p.effects_on = true;
  p.effect_sound = 1;
  // With a 60 s interval only the strike at frame 0 falls within the 4 s render, and frames 144000
  // to 148800 cover 3.0 to 3.1 s.
  p.effect_interval = 60.0f;
  p.effect_volume = 1.0f;
  p.tail = r;
  const OfflineRender out = render_offline(p, 4);
  return peak_of(out.left, 144000, 4800);
}

std::optional<int> dominant_frequency(std::span<const float> samples, std::size_t start, int lo, int hi) {
  if (lo > hi) return std::nullopt;
  // The window is 9600 samples, clipped to the data. With a range of 160 to 280 this is 121
  // single-bin transforms.
  const std::size_t n = clip_len(samples.size(), start, 9600);
  int best = lo;
  double best_mag = -1.0;
  for (int f = lo; f <= hi; ++f) {
    const double m = magnitude_at(samples, start, n, f);
    if (m >= best_mag) {
      best_mag = m;
      best = f;
    }
  }
  return best;
}

float peak_of(std::span<const float> x, std::size_t start, std::size_t n) {
  n = clip_len(x.size(), start, n);
  float p = 0.0f;
  for (std::size_t i = start; i < start + n; ++i) {
    const float a = std::fabs(x[i]);
    if (a > p) p = a;  // a NaN never compares greater, so it is skipped
  }
  return p;
}

double magnitude_at(std::span<const float> x, std::size_t start, std::size_t n, double f) {
  n = clip_len(x.size(), start, n);
  if (n == 0) return 0.0;
  double s = 0.0;
  double c = 0.0;
  // w is the phase step per sample: at 852 Hz it is 2π × 852 / 48000.
  const double w = 2.0 * PI * f / 48000.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = x[start + i];
    const double a = w * static_cast<double>(i);
    s += v * std::sin(a);
    c += v * std::cos(a);
  }
  // Scaling by 2/n makes a sine of amplitude A that fills the window with whole cycles read about
  // A, for example 0.5 for a 0.5-amplitude tone.
  return 2.0 * std::sqrt(s * s + c * c) / static_cast<double>(n);
}

float rms_of(std::span<const float> x, std::size_t start, std::size_t n) {
  n = clip_len(x.size(), start, n);
  if (n == 0) return 0.0f;
  double sum = 0.0;
  for (std::size_t i = start; i < start + n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

double correlation_of(std::span<const float> l, std::span<const float> r, std::size_t start, std::size_t n) {
  // Both channels are clipped to the shorter one.
  n = clip_len(std::min(l.size(), r.size()), start, n);
  if (n == 0) return 0.0;
  double lr = 0.0, ll = 0.0, rr = 0.0;
  for (std::size_t i = start; i < start + n; ++i) {
    lr += static_cast<double>(l[i]) * r[i];
    ll += static_cast<double>(l[i]) * l[i];
    rr += static_cast<double>(r[i]) * r[i];
  }
  const double dn = static_cast<double>(n);
  // No mean is removed. The 1e-12 makes silence give 0 instead of dividing by zero, and other
  // inputs fall within −1 to 1.
  return lr / (dn * std::sqrt(ll / dn) * std::sqrt(rr / dn) + 1e-12);
}

std::string fixed_text(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // Any to_chars error, such as digits that do not fit the 400 chars, also yields "NaN".
  if (res.ec != std::errc{}) return "NaN";
  return std::string(buf, res.ptr);
}

std::string check_line(bool passed, std::string_view name, std::string_view detail) {
  // Both markers are four characters, so check names line up.
  std::string s = passed ? "[OK]" : "[X] ";
  s += ' ';
  s += name;
  s += "：";
  s += detail;
  return s;
}

std::string run_audio_selftest() {
  // Runs 29 checks in a fixed order; each check renders with its own engine.
  Report rep;
  check_binaural(rep);
  check_pure(rep);
  check_isochronic(rep);
  check_all_off(rep);
  for (int k = 0; k < 3; ++k) check_effect(rep, k);
  check_bowl_tail(rep);
  for (int n = 0; n < 3; ++n) check_end_sound(rep, n);
  check_breath_modulation(rep);
  for (unsigned b = 1; b <= 10; ++b) check_ambience(rep, b);
  check_six_together(rep);
  check_ambience_off(rep);
  check_breath_tone(rep);
  check_breath_chimes(rep);
  check_breath_noise(rep);
  check_scope(rep);
  check_device(rep);
  return rep.text();
}

bool report_all_passed(std::string_view report) {
  constexpr std::string_view all = "全部通過";
  // A failed run ends with the failure count instead, so only a fully passed report matches.
  return report.size() >= all.size() && report.substr(report.size() - all.size()) == all;
}

std::vector<std::string_view> report_lines(std::string_view report) {
  std::vector<std::string_view> lines;
  // "a\r\nb" gives "a" and "b"; "a\n" gives only "a", because the loop ends once the text is used
  // up.
  while (!report.empty()) {
    const std::size_t nl = report.find('\n');
    std::string_view line = report.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    report.remove_prefix(nl == std::string_view::npos ? report.size() : nl + 1);
  }
  return lines;
}

int run_selftest() {
  const std::string report = run_audio_selftest();
  const bool failed = !report_all_passed(report);
  // Lines are printed with a bare LF.
  for (std::string_view line : report_lines(report)) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

int run_audiotest(const std::string& path) {
  const std::string report = run_audio_selftest();
  bool written = false;
  if (!path.empty()) {
    // Binary mode writes the report's CR LF unchanged, and trunc replaces any old contents.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) {
      f << "\xEF\xBB\xBF" << report << "\r\n";
      f.close();
      // Checking fail() after close() also catches errors that surface only when the data is
      // flushed.
      written = !f.fail();
    }
  }
  // A report that could not be written must not pass for a successful run.
  return written && report_all_passed(report) ? 0 : 1;
}

}  // namespace miravel
