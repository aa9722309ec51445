#include "audio/strike_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/synth_math.h"
#include "audio/vector_clones.h"

namespace miravel {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double RATE = 48000.0;

// The library's functions, for arguments outside the range of the fast forms.
struct LibraryMath {
  static double sin(double x) { return std::sin(x); }
  static double exp(double x) { return std::exp(x); }
};
// Branch-free forms that vectorise; the same values but for a rare last bit.
// The formulas below are forced inline so that they vectorise inside the
// cloned run loop.
struct FastMath {
  static double sin(double x) { return synth_math::sin_rad(x); }
  static double exp(double x) { return synth_math::exp_neg(x); }
};

template <class M>
[[gnu::always_inline]] inline double s(double f, double t) {
  return M::sin(TWO_PI * f * t);
}
template <class M>
[[gnu::always_inline]] inline double pair(double fa, double fb, double t) {
  return 0.6 * s<M>(fa, t) + 0.4 * s<M>(fb, t);
}
[[gnu::always_inline]] inline double end_fade(double t, double T) {
  const double x = t / T;
  const double x2 = x * x;
  return 1.0 - x2 * x2 * x2;
}
[[gnu::always_inline]] inline double with_attack(double e, double t) { return e * std::min(t / 0.002, 1.0); }

struct BellPartials {
  double p1a, p1b, p2a, p2b, p3, g;
};
constexpr BellPartials HAND_BELL{1320.0, 1321.1, 3577.2, 3578.9, 6996.0, 0.4};
constexpr BellPartials INHALE_CHIME{988.0, 989.1, 2677.48, 2679.18, 5236.4, 0.2};
constexpr BellPartials EXHALE_CHIME{740.0, 741.1, 2005.4, 2007.1, 3922.0, 0.2};
constexpr BellPartials HOLD_CHIME{880.0, 881.1, 2384.8, 2386.5, 4664.0, 0.14};

const BellPartials& bell_partials(std::uint64_t kind) {
  switch (kind) {
    case 2: return HAND_BELL;
    case 3: return INHALE_CHIME;
    case 4: return EXHALE_CHIME;
    default: return HOLD_CHIME;
  }
}

template <class M>
[[gnu::always_inline]] inline double wooden_fish(double t) {
  const double phi = TWO_PI * (760.0 * t + (228.0 / 70.0) * (1.0 - M::exp(-70.0 * t)));
  return 0.48 * (M::sin(phi) * M::exp(-34.0 * t) + 0.3 * M::sin(0.5 * phi) * M::exp(-24.0 * t) +
                 0.45 * M::sin(2.31 * phi) * M::exp(-55.0 * t));
}

template <class M>
[[gnu::always_inline]] inline double singing_bowl(double t, double r, double T) {
  return 0.22 * end_fade(t, T) *
         (pair<M>(236.0, 236.55, t) * M::exp(-0.33 * t / r) +
          0.5 * pair<M>(651.36, 652.26, t) * M::exp(-0.6 * t / r) +
          0.26 * pair<M>(1239.0, 1240.4, t) * M::exp(-1.2 * t / r) +
          0.12 * s<M>(1958.8, t) * M::exp(-2.6 * t / r));
}

template <class M>
[[gnu::always_inline]] inline double bell(const BellPartials& b, double t, double r, double T) {
  return b.g * end_fade(t, T) *
         (pair<M>(b.p1a, b.p1b, t) * M::exp(-0.85 * t / r) +
          0.38 * pair<M>(b.p2a, b.p2b, t) * M::exp(-1.8 * t / r) +
          0.16 * s<M>(b.p3, t) * M::exp(-3.6 * t / r));
}

template <class M>
double value(std::uint64_t kind, double t, double r, double T) {
  switch (kind) {
    case 0: return with_attack(wooden_fish<M>(t), t);
    case 1: return with_attack(singing_bowl<M>(t, r, T), t);
    default: return with_attack(bell<M>(bell_partials(kind), t, r, T), t);
  }
}

// The fast forms hold where every sine's argument stays below 3e6 (the highest
// partials: the hand bell's 6996 Hz, the bowl's 1958.8 Hz, 2.31 times the
// wooden fish's phase) and the decays are falling exponentials.
bool fast_forms_hold(std::uint64_t kind, double t, double r) {
  switch (kind) {
    case 0: return t <= 200.0;
    case 1: return r > 0.0 && t <= 200.0;
    default: return r > 0.0 && t <= 60.0;
  }
}

// Values of the samples first .. first + n - 1 with the fast forms.
MIRAVEL_VECTOR_CLONES
void fast_values(std::uint64_t kind, double r, double T, std::uint64_t first, int n, float* out) {
  const double k0 = static_cast<double>(first);
  if (kind == 0) {
    for (int i = 0; i < n; ++i) {
      const double t = (k0 + static_cast<double>(i)) / RATE;
      out[i] = static_cast<float>(with_attack(wooden_fish<FastMath>(t), t));
    }
  } else if (kind == 1) {
    for (int i = 0; i < n; ++i) {
      const double t = (k0 + static_cast<double>(i)) / RATE;
      out[i] = static_cast<float>(with_attack(singing_bowl<FastMath>(t, r, T), t));
    }
  } else {
    const BellPartials b = bell_partials(kind);
    for (int i = 0; i < n; ++i) {
      const double t = (k0 + static_cast<double>(i)) / RATE;
      out[i] = static_cast<float>(with_attack(bell<FastMath>(b, t, r, T), t));
    }
  }
}

}  // namespace

double strike_voice_length(std::uint64_t kind, double tail) {
  switch (kind) {
    case 0: return 0.45;
    case 1: return 16.0 * tail;
    case 2: return 7.0 * tail;
    case 3:
    case 4: return 2.4;
    default: return 1.8;
  }
}

std::uint64_t strike_voice_frames(double length) {
  if (!(length >= 0.0)) return 0;  // also a length that is not a number
  if (!(length < 1e11)) return std::uint64_t{1} << 62;
  const auto sounds = [length](std::uint64_t k) { return static_cast<double>(k) / RATE <= length; };
  auto n = static_cast<std::uint64_t>(length * RATE);
  while (n > 0 && !sounds(n - 1)) --n;
  while (sounds(n)) ++n;
  return n;
}

float strike_voice_value(std::uint64_t kind, double t, double r, double T) {
  const double e = fast_forms_hold(kind, t, r) ? value<FastMath>(kind, t, r, T) : value<LibraryMath>(kind, t, r, T);
  return static_cast<float>(e);
}

void strike_voice_values(std::uint64_t kind, double tail, double length, std::uint64_t first, std::size_t n,
                         float* out) {
  if (n == 0) return;
  const double t_last = static_cast<double>(first + (n - 1)) / RATE;
  if (n <= STRIKE_RUN && first < (std::uint64_t{1} << 52) && fast_forms_hold(kind, t_last, tail)) {
    fast_values(kind, tail, length, first, static_cast<int>(n), out);
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    out[i] = strike_voice_value(kind, static_cast<double>(first + i) / RATE, tail, length);
}

bool render_strike_voice(float& sum, StrikeVoice& voice) {
  const double t = static_cast<double>(voice.sample) / RATE;
  voice.sample += 1;
  const double T = strike_voice_length(voice.kind, voice.tail);
  if (!(t <= T)) return false;  // also ends a voice whose length is not a number
  sum += strike_voice_value(voice.kind, t, voice.tail, T) * voice.gain;
  return true;
}

void queue_strike_voice(std::vector<StrikeVoice>& queue, const StrikeVoice& voice) {
  if (queue.size() >= MAX_STRIKE_VOICES) queue.erase(queue.begin());
  queue.push_back(voice);
}

StrikeQueue::StrikeQueue() : tables_(TABLE_COUNT), runs_(MAX_STRIKE_VOICES * STRIKE_RUN) {
  voices_.reserve(MAX_STRIKE_VOICES);
  tracks_.reserve(MAX_STRIKE_VOICES);
  free_runs_.reserve(MAX_STRIKE_VOICES);
  for (std::size_t i = MAX_STRIKE_VOICES; i-- > 0;) free_runs_.push_back(static_cast<int>(i));
}

int StrikeQueue::table_for(std::uint64_t kind, double tail) {
  if (kind > 5) kind = 5;
  if (kind == 0) tail = 0.0;  // the wooden fish ignores the tail
  ++clock_;
  // A table that has served this waveform before still holds its values.
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    Table& tb = tables_[i];
    if (tb.length >= 0.0 && tb.kind == kind && tb.tail == tail) {
      ++tb.users;
      tb.last_use = clock_;
      return static_cast<int>(i);
    }
  }
  const double length = strike_voice_length(kind, tail);
  if (length > KEEP_SECONDS) {
    std::size_t long_in_use = 0;
    for (const Table& tb : tables_)
      if (tb.users > 0 && tb.length > KEEP_SECONDS) ++long_in_use;
    if (long_in_use >= LONG_TABLE_COUNT) return NO_TABLE;
  }
  // Otherwise the free table used longest ago takes the new waveform.
  int pick = NO_TABLE;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    const Table& tb = tables_[i];
    if (tb.users == 0 && (pick == NO_TABLE || tb.last_use < tables_[static_cast<std::size_t>(pick)].last_use))
      pick = static_cast<int>(i);
  }
  if (pick == NO_TABLE) return NO_TABLE;
  Table& tb = tables_[static_cast<std::size_t>(pick)];
  std::vector<float>().swap(tb.values);  // give back the old table's memory
  tb.kind = kind;
  tb.tail = tail;
  tb.length = length;
  tb.frames = strike_voice_frames(length);
  tb.users = 1;
  tb.last_use = clock_;
  return pick;
}

void StrikeQueue::release(const Track& track) {
  if (track.run != NO_RUN) free_runs_.push_back(track.run);
  if (track.slot == NO_TABLE) return;
  Table& tb = tables_[static_cast<std::size_t>(track.slot)];
  if (--tb.users > 0) return;
  // Short waveforms (chimes, the wooden fish) stay for the next strike; long
  // ones give their memory back.
  if (tb.length > KEEP_SECONDS) {
    std::vector<float>().swap(tb.values);
    tb.length = -1.0;
  }
}

void StrikeQueue::push(const StrikeVoice& voice) {
  if (voices_.size() >= MAX_STRIKE_VOICES) {
    release(tracks_.front());
    voices_.erase(voices_.begin());
    tracks_.erase(tracks_.begin());
  }
  voices_.push_back(voice);
  Track tr;
  // A table only serves voices that start at its beginning.
  tr.slot = voice.sample == 0 && std::isfinite(voice.tail) ? table_for(voice.kind, voice.tail) : NO_TABLE;
  if (tr.slot == NO_TABLE) {
    tr.length = strike_voice_length(voice.kind, voice.tail);
    tr.frames = strike_voice_frames(tr.length);
    tr.run = free_runs_.back();  // never empty: at most 24 voices, each holding one
    free_runs_.pop_back();
    tr.first = voice.sample;
    tr.count = 0;
  } else {
    const Table& tb = tables_[static_cast<std::size_t>(tr.slot)];
    tr.length = tb.length;
    tr.frames = tb.frames;
  }
  tracks_.push_back(tr);
}

float StrikeQueue::render_frame() {
  float sum = 0.0f;
  std::size_t kept = 0;
  for (std::size_t v = 0; v < voices_.size(); ++v) {
    StrikeVoice& voice = voices_[v];
    Track& tr = tracks_[v];
    const std::uint64_t k = voice.sample;
    voice.sample += 1;
    if (k >= tr.frames) {
      release(tr);
      continue;
    }
    float value = 0.0f;
    if (tr.slot == NO_TABLE) {
      // The voice's own run of upcoming values.
      float* run = runs_.data() + static_cast<std::size_t>(tr.run) * STRIKE_RUN;
      if (k - tr.first >= tr.count) {
        tr.first = k;
        tr.count = static_cast<std::size_t>(std::min<std::uint64_t>(STRIKE_RUN, tr.frames - k));
        strike_voice_values(voice.kind, voice.tail, tr.length, k, tr.count, run);
      }
      value = run[k - tr.first];
    } else {
      Table& tb = tables_[static_cast<std::size_t>(tr.slot)];
      if (k >= tb.values.size()) {
        // Extend the table a run ahead of its foremost voice.
        const std::size_t have = tb.values.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(k + STRIKE_RUN, tb.frames));
        tb.values.resize(want);
        for (std::size_t at = have; at < want; at += STRIKE_RUN) {
          const std::size_t n = std::min(STRIKE_RUN, want - at);
          strike_voice_values(tb.kind, tb.tail, tb.length, at, n, tb.values.data() + at);
        }
      }
      value = tb.values[k];
    }
    sum += value * voice.gain;
    // Moved only when an earlier voice has ended: copying a record onto itself
    // right after its sample count was stored stalls on the store.
    if (kept != v) {
      voices_[kept] = voice;
      tracks_[kept] = tr;
    }
    ++kept;
  }
  voices_.resize(kept);
  tracks_.resize(kept);
  return sum;
}

}  // namespace miravel
