/*
 * Chooses which cosmic scenes may show and steps their rotation each frame. scene_list filters the
 * scene table, next_scene picks from that list, and advance_scene_rotation hands each pick to
 * start_scene_crossfade, after which a 5-second fade completes the change. upcoming_scenes replays
 * those same calls on a copy, and scene_caption derives the caption's strength from the fade and
 * the scene time.
 */
#include "cosmos/rotation.h"

#include <algorithm>

#include "settings/scenes.h"

namespace miravel {

namespace cosmos {

std::vector<std::uint64_t> scene_list(const CosmosSettings& s) {
  // Fixed mode ignores kinds; a scene number past the table is clamped to its last row.
  if (s.mode == MODE_FIXED) return {std::min<std::uint64_t>(s.fixed, SCENES.size() - 1)};
  std::vector<std::uint64_t> list;
  // Row 0 joins only as the fallback below. A kind selects bit kind % 32 of s.kinds, so kinds 2
  // and 34 share one bit.
  for (std::uint64_t i = 1; i < SCENES.size(); ++i) {
    const std::int64_t kind = SCENES[i].kind;
    if (kind < 0) continue;
    if ((s.kinds >> (static_cast<std::uint64_t>(kind) % 32)) & 1u) list.push_back(i);
  }
  if (list.empty()) list.push_back(0);  // the plain starfield
  return list;
}

std::uint64_t next_scene(CosmosSettings& s) {
  const std::vector<std::uint64_t> list = scene_list(s);
  if (list.size() == 1) return list.front();
  if (s.mode == MODE_RANDOM) {
    std::uint64_t state = s.rng_state;
    const float n = static_cast<float>(list.size());
    std::uint64_t candidate = s.current;
    // Redraws until the pick differs from current; a list of two or more distinct scenes always
    // holds such a pick. With three scenes, u = 0.5 gives 1.5, so index 1.
    do {
      xorshift64_step(state);
      const float product = unit_from_state(state) * n;  // below n: u < 1
      const auto index = static_cast<std::uint64_t>(product) % list.size();
      candidate = list[index];
    } while (candidate == s.current);
    s.rng_state = state;
    return candidate;
  }
  // In order: the first listed scene above current, wrapping round. With {3, 5, 7}, current 5
  // gives 7 and current 7 gives 3.
  for (const std::uint64_t scene : list) {
    if (scene > s.current) return scene;
  }
  return list.front();
}

std::vector<std::uint64_t> upcoming_scenes(const CosmosSettings& s, std::size_t count) {
  CosmosSettings c = s;
  std::vector<std::uint64_t> out;
  if (c.fade >= 0.0f && count > 0) {
    out.push_back(c.next);
    c.current = c.next;
  }
  // The same choices as advance_scene_rotation makes, one change after another.
  while (out.size() < count) {
    const std::vector<std::uint64_t> list = scene_list(c);
    const bool listed = std::find(list.begin(), list.end(), c.current) != list.end();
    std::uint64_t n = c.current;
    if (!listed) {
      n = c.mode == MODE_FIXED ? list.front() : next_scene(c);
    } else if (c.mode != MODE_FIXED) {
      n = next_scene(c);
      // The only listed scene is current, so no further change follows.
      if (n == c.current) break;
    } else {
      break;
    }
    // Steps rng_state just as a real change does, so later random picks match the real ones.
    start_scene_crossfade(c);
    out.push_back(n);
    c.current = n;
  }
  return out;
}

}  // namespace cosmos

void start_scene_crossfade(CosmosSettings& s) {
  xorshift64_step(s.rng_state);
  s.seed_b = unit_from_state(s.rng_state) * 100.0f;
  s.fade = 0.0f;
}

void advance_scene_rotation(CosmosSettings& s, float dt, bool next_ready) {
  s.scene_time += static_cast<double>(dt);
  if (s.fade < 0.0f) {
    const std::vector<std::uint64_t> list = cosmos::scene_list(s);
    const bool listed = std::find(list.begin(), list.end(), s.current) != list.end();
    // Only a listed current waits out the interval; an unlisted one is replaced at once.
    if (listed) {
      if (s.mode != cosmos::MODE_FIXED && s.scene_time >= static_cast<double>(s.interval_sec)) {
        s.next = cosmos::next_scene(s);
        if (s.next != s.current) start_scene_crossfade(s);
      }
    } else {
      s.next = s.mode == cosmos::MODE_FIXED ? list.front() : cosmos::next_scene(s);
      start_scene_crossfade(s);
    }
    return;
  }
  // The fade holds at exactly 0 until the incoming scene can be drawn.
  if (s.fade == 0.0f && !next_ready) return;
  s.fade += dt / 5.0f;
  if (s.fade >= 1.0f) {
    s.current = s.next;
    s.seed_a = s.seed_b;
    // Counting the 5-second fade as time already shown keeps scene_caption's t continuous, because
    // 5 × fade ends at 5. It also makes the next interval run from the fade's start.
    s.scene_time = 5.0;
    s.fade = -1.0f;
  }
}

SceneCaption scene_caption(const CosmosSettings& s) {
  const bool crossfading = s.fade >= 0.0f;
  const float t =
      crossfading ? static_cast<float>(5.0 * static_cast<double>(s.fade)) : static_cast<float>(s.scene_time);
  // Rises over 0.8–1.8 s, stays full until 8 s and is gone by 10 s. Mid-fade at fade 0.5, t = 2.5
  // and k = 0.5.
  float k = std::clamp(t - 0.8f, 0.0f, 1.0f) * (1.0f - std::clamp((t - 8.0f) * 0.5f, 0.0f, 1.0f));
  if (crossfading) k *= std::min(s.fade, 1.0f);
  if (!(k > 0.01f)) return {0.0f, 0};
  const std::uint64_t scene = crossfading ? s.next : s.current;
  return {k, std::min<std::uint64_t>(scene, SCENES.size() - 1)};
}

std::string scene_caption_text(std::uint64_t scene) {
  const Scene& row = SCENES[std::min<std::uint64_t>(scene, SCENES.size() - 1)];
  std::string text(row.chinese);
  text += "\u3000";
  text += row.english;
  return text;
}

}  // namespace miravel
