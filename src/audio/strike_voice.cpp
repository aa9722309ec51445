#include "audio/strike_voice.h"

#include <algorithm>
#include <cmath>
#include <memory>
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
         (pair<M>(236.0, 236.55, t) * M::exp(-0.33 * t / r) + 0.5 * pair<M>(651.36, 652.26, t) * M::exp(-0.6 * t / r) +
          0.26 * pair<M>(1239.0, 1240.4, t) * M::exp(-1.2 * t / r) + 0.12 * s<M>(1958.8, t) * M::exp(-2.6 * t / r));
}

template <class M>
[[gnu::always_inline]] inline double bell(const BellPartials& b, double t, double r, double T) {
  return b.g * end_fade(t, T) *
         (pair<M>(b.p1a, b.p1b, t) * M::exp(-0.85 * t / r) + 0.38 * pair<M>(b.p2a, b.p2b, t) * M::exp(-1.8 * t / r) +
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

// Sines of the bowl's and the bells' partials (fixed frequencies) come from
// the angle sum over a grid of STRIKE_RUN samples: sin(w (b + i)) =
// sin(w b) cos(w i) + cos(w b) sin(w i), with the sine and cosine of the step
// w i from a table made once and those of the grid point b computed once per
// run. The value of a sample therefore depends only on its number.
constexpr int PARTIALS = 7 + 4 * 5;
constexpr double PARTIAL_HZ[PARTIALS] = {236.0,  236.55, 651.36,  652.26,  1239.0, 1240.4, 1958.8,  // singing bowl
                                         1320.0, 1321.1, 3577.2,  3578.9,  6996.0,                  // hand bell
                                         988.0,  989.1,  2677.48, 2679.18, 5236.4,                  // inhale chime
                                         740.0,  741.1,  2005.4,  2007.1,  3922.0,                  // exhale chime
                                         880.0,  881.1,  2384.8,  2386.5,  4664.0};                 // hold chime
int first_partial(std::uint64_t kind) {
  return kind == 1 ? 0 : 7 + 5 * static_cast<int>(std::min<std::uint64_t>(kind, 5) - 2);
}

struct StepTables {
  double sin[PARTIALS][STRIKE_RUN];
  double cos[PARTIALS][STRIKE_RUN];
};
// Never destroyed: the output thread may be amid a strike while the process
// ends, and the table is first made there, after its stop hook was registered.
const StepTables& step_tables() {
  static const StepTables* const tables = [] {
    auto* t = new StepTables;
    for (int p = 0; p < PARTIALS; ++p)
      for (std::size_t i = 0; i < STRIKE_RUN; ++i) {
        const double x = TWO_PI * PARTIAL_HZ[p] * (static_cast<double>(i) / RATE);
        t->sin[p][i] = std::sin(x);
        t->cos[p][i] = std::cos(x);
      }
    return t;
  }();
  return *tables;
}

// Values of the samples base + i for i in [i0, i1) (base a multiple of
// STRIKE_RUN, i1 <= STRIKE_RUN) with the fast forms, into out[0 .. i1 - i0).
MIRAVEL_VECTOR_CLONES
void fast_values(std::uint64_t kind, double r, double T, std::uint64_t base, int i0, int i1, float* out) {
  const double kb = static_cast<double>(base);
  out -= i0;
  if (kind == 0) {
    for (int i = i0; i < i1; ++i) {
      const double t = (kb + static_cast<double>(i)) / RATE;
      out[i] = static_cast<float>(with_attack(wooden_fish<FastMath>(t), t));
    }
    return;
  }
  const StepTables& st = step_tables();
  const int p0 = first_partial(kind);
  const double tb = kb / RATE;
  double s0[7], c0[7];
  const double* S[7];
  const double* C[7];
  const int partials = kind == 1 ? 7 : 5;
  for (int j = 0; j < 7; ++j) s0[j] = c0[j] = 0.0;
  for (int j = 0; j < partials; ++j) {
    const double x = TWO_PI * PARTIAL_HZ[p0 + j] * tb;
    s0[j] = synth_math::sin_rad(x);
    c0[j] = synth_math::cos_rad(x);
    S[j] = st.sin[p0 + j];
    C[j] = st.cos[p0 + j];
  }
  if (kind == 1) {
    for (int i = i0; i < i1; ++i) {
      const double t = (kb + static_cast<double>(i)) / RATE;
      const double a0 = s0[0] * C[0][i] + c0[0] * S[0][i];
      const double a1 = s0[1] * C[1][i] + c0[1] * S[1][i];
      const double b0 = s0[2] * C[2][i] + c0[2] * S[2][i];
      const double b1 = s0[3] * C[3][i] + c0[3] * S[3][i];
      const double d0 = s0[4] * C[4][i] + c0[4] * S[4][i];
      const double d1 = s0[5] * C[5][i] + c0[5] * S[5][i];
      const double e0 = s0[6] * C[6][i] + c0[6] * S[6][i];
      const double e =
          0.22 * end_fade(t, T) *
          ((0.6 * a0 + 0.4 * a1) * FastMath::exp(-0.33 * t / r) +
           0.5 * (0.6 * b0 + 0.4 * b1) * FastMath::exp(-0.6 * t / r) +
           0.26 * (0.6 * d0 + 0.4 * d1) * FastMath::exp(-1.2 * t / r) + 0.12 * e0 * FastMath::exp(-2.6 * t / r));
      out[i] = static_cast<float>(with_attack(e, t));
    }
    return;
  }
  const double g = bell_partials(kind).g;
  for (int i = i0; i < i1; ++i) {
    const double t = (kb + static_cast<double>(i)) / RATE;
    const double a0 = s0[0] * C[0][i] + c0[0] * S[0][i];
    const double a1 = s0[1] * C[1][i] + c0[1] * S[1][i];
    const double b0 = s0[2] * C[2][i] + c0[2] * S[2][i];
    const double b1 = s0[3] * C[3][i] + c0[3] * S[3][i];
    const double d0 = s0[4] * C[4][i] + c0[4] * S[4][i];
    const double e =
        g * end_fade(t, T) *
        ((0.6 * a0 + 0.4 * a1) * FastMath::exp(-0.85 * t / r) +
         0.38 * (0.6 * b0 + 0.4 * b1) * FastMath::exp(-1.8 * t / r) + 0.16 * d0 * FastMath::exp(-3.6 * t / r));
    out[i] = static_cast<float>(with_attack(e, t));
  }
}

// Values of the samples first .. first + n - 1, a grid run at a time.
void values_of(std::uint64_t kind, double r, double T, std::uint64_t first, std::size_t n, float* out) {
  const std::uint64_t last = first + (n - 1);
  if (last < (std::uint64_t{1} << 52) && fast_forms_hold(kind, static_cast<double>(last) / RATE, r)) {
    while (n > 0) {
      const std::uint64_t base = first - first % STRIKE_RUN;
      const auto i0 = static_cast<int>(first - base);
      const auto i1 = static_cast<int>(std::min<std::uint64_t>(STRIKE_RUN, i0 + n));
      fast_values(kind, r, T, base, i0, i1, out);
      const auto done = static_cast<std::size_t>(i1 - i0);
      out += done;
      first += done;
      n -= done;
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(first + i) / RATE;
    out[i] = static_cast<float>(value<LibraryMath>(kind, t, r, T));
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

float strike_voice_value(std::uint64_t kind, std::uint64_t sample, double tail, double length) {
  float v = 0.0f;
  values_of(kind, tail, length, sample, 1, &v);
  return v;
}

void strike_voice_values(std::uint64_t kind, double tail, double length, std::uint64_t first, std::size_t n,
                         float* out) {
  if (n > 0) values_of(kind, tail, length, first, n, out);
}

bool render_strike_voice(float& sum, StrikeVoice& voice) {
  const double t = static_cast<double>(voice.sample) / RATE;
  voice.sample += 1;
  const double T = strike_voice_length(voice.kind, voice.tail);
  if (!(t <= T)) return false;  // also ends a voice whose length is not a number
  sum += strike_voice_value(voice.kind, voice.sample - 1, voice.tail, T) * voice.gain;
  return true;
}

void queue_strike_voice(std::vector<StrikeVoice>& queue, const StrikeVoice& voice) {
  if (queue.size() >= MAX_STRIKE_VOICES) queue.erase(queue.begin());
  queue.push_back(voice);
}

StrikeQueue::StrikeQueue() : tables_(TABLE_COUNT), runs_(MAX_STRIKE_VOICES * STRIKE_RUN) {
  step_tables();  // made here, not on the first strike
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
  // Room for the whole waveform at once (pages are only used as they are
  // filled), so that the table is not copied as it grows.
  tb.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(tb.frames, MAX_RESERVED)));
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
  } else {
    const Table& tb = tables_[static_cast<std::size_t>(tr.slot)];
    tr.length = tb.length;
    tr.frames = tb.frames;
  }
  tracks_.push_back(tr);
}

bool StrikeQueue::refill(const StrikeVoice& voice, Track& tr, std::uint64_t k) {
  if (k >= tr.frames) return false;
  if (tr.slot == NO_TABLE) {
    // The voice's own run of upcoming values, up to the next grid point so
    // that later runs are whole ones.
    float* run = runs_.data() + static_cast<std::size_t>(tr.run) * STRIKE_RUN;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(STRIKE_RUN - k % STRIKE_RUN, tr.frames - k));
    strike_voice_values(voice.kind, voice.tail, tr.length, k, n, run);
    tr.data = run;
    tr.offset = k;
    tr.ready = k + n;
    return true;
  }
  Table& tb = tables_[static_cast<std::size_t>(tr.slot)];
  if (k >= tb.values.size()) {
    // Extend the table a run ahead of its foremost voice.
    const float* before = tb.values.data();
    const std::size_t have = tb.values.size();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(k + STRIKE_RUN, tb.frames));
    tb.values.resize(want);
    for (std::size_t at = have; at < want; at += STRIKE_RUN) {
      const std::size_t n = std::min(STRIKE_RUN, want - at);
      strike_voice_values(tb.kind, tb.tail, tb.length, at, n, tb.values.data() + at);
    }
    // Moved: the other voices of this table look their values up again.
    if (tb.values.data() != before)
      for (Track& other : tracks_)
        if (other.slot == tr.slot) other.ready = 0;
  }
  tr.data = tb.values.data();
  tr.offset = 0;
  tr.ready = tb.values.size();
  return true;
}

float StrikeQueue::render_frame() {
  float sum = 0.0f;
  std::size_t kept = 0;
  for (std::size_t v = 0; v < voices_.size(); ++v) {
    StrikeVoice& voice = voices_[v];
    Track& tr = tracks_[v];
    const std::uint64_t k = voice.sample;
    voice.sample = k + 1;
    if (k >= tr.ready && !refill(voice, tr, k)) {
      release(tr);
      continue;
    }
    sum += tr.data[k - tr.offset] * voice.gain;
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
