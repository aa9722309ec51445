#pragma once
// The cosmic background's scene rotation: which scenes may show, which comes
// next, the per-frame step with its 5-second crossfade, and the caption.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/records.h"

namespace miravel {

namespace cosmos {

inline constexpr std::uint64_t MODE_IN_ORDER = 0;  // 有序
inline constexpr std::uint64_t MODE_RANDOM = 1;    // 隨機
inline constexpr std::uint64_t MODE_FIXED = 2;     // 固定

// The scene numbers the rotation may show, in table order; never empty.
std::vector<std::uint64_t> scene_list(const CosmosSettings& s);

// The scene to change to. In random mode it advances rng_state.
std::uint64_t next_scene(CosmosSettings& s);

// Up to `count` scenes the rotation will change to next, in order (the
// incoming one first during a crossfade), worked out on a copy: the
// rotation's own random state is left as it is.
std::vector<std::uint64_t> upcoming_scenes(const CosmosSettings& s, std::size_t count);

}  // namespace cosmos

// The shared tail of every change (the caller has set `next`): a fresh seed
// for the incoming scene and the crossfade's start.
void start_scene_crossfade(CosmosSettings& s);

// One frame of the rotation while the background is on; dt already limited.
// A crossfade that has not begun yet waits while `next_ready` is false (the
// incoming scene cannot be drawn yet): the current scene stays meanwhile.
void advance_scene_rotation(CosmosSettings& s, float dt, bool next_ready = true);

// The caption's strength k (0..1) and the scene it names.
struct SceneCaption {
  float k = 0.0f;
  std::uint64_t scene = 0;
};
SceneCaption scene_caption(const CosmosSettings& s);

// "中文名　English name".
std::string scene_caption_text(std::uint64_t scene);

}  // namespace miravel
