// Every drop and event list of the ambience at its cap, for tests and
// benchmarks of the heaviest load: drops that never fade, events that never
// end; birds and frogs (no cap) with twelve sounding notes each, more than
// overlapping songs and croak groups ever hold; thunder about to clap.
#pragma once

#include <cstddef>
#include <vector>

#include "audio/ambience.h"

namespace miravel::testing_support {

inline void fill_every_list_to_cap(std::vector<AmbienceLayer>& L) {
  for (std::size_t i = 0; i < RAIN_DROP_CAP; ++i)
    L[AMBIENCE_RAIN].drops.push_back({2000.0f + 50.0f * i, 0, 0.0f, 0.02f, 0.5f});
  for (std::size_t i = 0; i < HEAVY_RAIN_DROP_CAP; ++i)
    L[AMBIENCE_HEAVY_RAIN].drops.push_back({1500.0f + 10.0f * i, 0, 0.0f, 0.01f, 0.3f});
  for (std::size_t i = 0; i < STREAM_EVENT_CAP; ++i)
    L[AMBIENCE_STREAM].events.push_back({0, 0, 4000000000u, 400.0f + i, 400.0f, 0.0f, 0.01f, 0.5f, 0.0f, EVENT_BUBBLE});
  for (int i = 0; i < 12; ++i) {
    L[AMBIENCE_BIRDS].events.push_back({0, 0, 4000000000u, 3000.0f, 3500.0f, 30.0f, 0.1f, 0.4f, 0.0f, EVENT_CHIRP});
    L[AMBIENCE_FROGS].events.push_back({0, 0, 4000000000u, 200.0f, 200.0f, 20.0f, 0.1f, 0.6f, 0.0f, EVENT_CROAK});
  }
  L[AMBIENCE_THUNDER].countdown = 0.0;
}

}  // namespace miravel::testing_support
