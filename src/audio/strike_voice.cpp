#include "audio/strike_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace miravel {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

inline double s(double f, double t) { return std::sin(TWO_PI * f * t); }
inline double pair(double fa, double fb, double t) { return 0.6 * s(fa, t) + 0.4 * s(fb, t); }
inline double end_fade(double t, double T) {
  const double x = t / T;
  const double x2 = x * x;
  return 1.0 - x2 * x2 * x2;
}

struct BellPartials {
  double p1a, p1b, p2a, p2b, p3, g;
};
constexpr BellPartials HAND_BELL{1320.0, 1321.1, 3577.2, 3578.9, 6996.0, 0.4};
constexpr BellPartials INHALE_CHIME{988.0, 989.1, 2677.48, 2679.18, 5236.4, 0.2};
constexpr BellPartials EXHALE_CHIME{740.0, 741.1, 2005.4, 2007.1, 3922.0, 0.2};
constexpr BellPartials HOLD_CHIME{880.0, 881.1, 2384.8, 2386.5, 4664.0, 0.14};

double wooden_fish(double t) {
  const double phi = TWO_PI * (760.0 * t + (228.0 / 70.0) * (1.0 - std::exp(-70.0 * t)));
  return 0.48 * (std::sin(phi) * std::exp(-34.0 * t) + 0.3 * std::sin(0.5 * phi) * std::exp(-24.0 * t) +
                 0.45 * std::sin(2.31 * phi) * std::exp(-55.0 * t));
}

double singing_bowl(double t, double r, double T) {
  return 0.22 * end_fade(t, T) *
         (pair(236.0, 236.55, t) * std::exp(-0.33 * t / r) +
          0.5 * pair(651.36, 652.26, t) * std::exp(-0.6 * t / r) +
          0.26 * pair(1239.0, 1240.4, t) * std::exp(-1.2 * t / r) +
          0.12 * s(1958.8, t) * std::exp(-2.6 * t / r));
}

double bell(const BellPartials& b, double t, double r, double T) {
  return b.g * end_fade(t, T) *
         (pair(b.p1a, b.p1b, t) * std::exp(-0.85 * t / r) +
          0.38 * pair(b.p2a, b.p2b, t) * std::exp(-1.8 * t / r) + 0.16 * s(b.p3, t) * std::exp(-3.6 * t / r));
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

float strike_voice_value(std::uint64_t kind, double t, double r, double T) {
  double e = 0.0;
  switch (kind) {
    case 0: e = wooden_fish(t); break;
    case 1: e = singing_bowl(t, r, T); break;
    case 2: e = bell(HAND_BELL, t, r, T); break;
    case 3: e = bell(INHALE_CHIME, t, r, T); break;
    case 4: e = bell(EXHALE_CHIME, t, r, T); break;
    default: e = bell(HOLD_CHIME, t, r, T); break;
  }
  const double attack = std::min(t / 0.002, 1.0);
  return static_cast<float>(e * attack);
}

bool render_strike_voice(float& sum, StrikeVoice& voice) {
  const double t = static_cast<double>(voice.sample) / 48000.0;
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

StrikeQueue::StrikeQueue() : tables_(TABLE_COUNT) {
  voices_.reserve(MAX_STRIKE_VOICES);
  slots_.reserve(MAX_STRIKE_VOICES);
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
  tb.users = 1;
  tb.last_use = clock_;
  return pick;
}

void StrikeQueue::release(int slot) {
  if (slot == NO_TABLE) return;
  Table& tb = tables_[static_cast<std::size_t>(slot)];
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
    release(slots_.front());
    voices_.erase(voices_.begin());
    slots_.erase(slots_.begin());
  }
  voices_.push_back(voice);
  // A table only serves voices that start at its beginning.
  slots_.push_back(voice.sample == 0 && std::isfinite(voice.tail) ? table_for(voice.kind, voice.tail) : NO_TABLE);
}

float StrikeQueue::render_frame() {
  float sum = 0.0f;
  std::size_t kept = 0;
  for (std::size_t v = 0; v < voices_.size(); ++v) {
    StrikeVoice& voice = voices_[v];
    const int slot = slots_[v];
    bool alive = false;
    if (slot == NO_TABLE) {
      alive = render_strike_voice(sum, voice);
    } else {
      Table& tb = tables_[static_cast<std::size_t>(slot)];
      const std::uint64_t k = voice.sample;
      const double t = static_cast<double>(k) / 48000.0;
      voice.sample += 1;
      if (t <= tb.length) {
        alive = true;
        if (k < tb.values.size()) {
          sum += tb.values[k] * voice.gain;
        } else {
          const float value = strike_voice_value(voice.kind, t, voice.tail, tb.length);
          if (k == tb.values.size()) tb.values.push_back(value);
          sum += value * voice.gain;
        }
      }
    }
    if (alive) {
      voices_[kept] = voice;
      slots_[kept] = slot;
      ++kept;
    } else {
      release(slot);
    }
  }
  voices_.resize(kept);
  slots_.resize(kept);
  return sum;
}

}  // namespace miravel
