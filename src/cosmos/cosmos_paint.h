#pragma once
// Drawing the cosmic background through the window runner's GL paint
// callbacks, and building its per-scene programs (GUI side).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cosmos/cosmos_draw.h"
#include "gl/program_cache.h"
#include "platform/ui/gui.h"

namespace miravel {

// The scene's program as the program cache knows it: key, text, and how it
// is drawn (alone, as the outgoing and as the incoming scene of a crossfade),
// the way a frame waiting for it draws it first: alone, or `incoming`.
std::string cosmos_scene_key(std::uint64_t scene);
ProgramRequest cosmos_scene_request(std::uint64_t scene, int priority, bool incoming = false);
// The uses a scene's first frames draw: incoming in a crossfade, or alone
// (with its hash table, for the scenes that have one); and the outgoing
// scene's in a crossfade.
std::vector<ProgramUse> cosmos_first_uses(std::uint64_t scene, bool incoming);
std::vector<ProgramUse> cosmos_outgoing_uses();
// Scenes 19 and 23's program of COSMOS_ITEM_COUNTS[k] items, the same way.
std::string cosmos_items_key(std::uint64_t scene, std::size_t k);
ProgramRequest cosmos_items_request(std::uint64_t scene, std::size_t k, int priority);

// Makes the crossfade's float picture (GL names only) when it is missing.
void make_fade_target(CosmosFadeTarget& t);
// Gives back the float picture's pixels between crossfades (8 MB at
// 1376 x 768); the next crossfade sizes it again. No GL call when it has none.
void release_fade_target(CosmosFadeTarget& t);

// Puts into the record the programs of fewer items of its scene A (scenes
// 19 and 23) that the cache gives, `if_missing` as ProgramCache::get takes it.
void take_cosmos_item_programs(ProgramCache& programs, CosmosDraw& d, double now, ProgramCache::IfMissing if_missing);

// Sets the uniforms (looked up by name, absent ones skipped), turns blending
// off and draws one full-screen triangle; during a crossfade scene A goes into
// the float target first and scene B mixes with it and finishes the picture.
void cosmos_paint_callback(const CosmosDraw& draw, const gui::PaintInfo& info);

// Adds the cosmic background's paint callback covering rect; the callback owns the record.
void add_cosmos_paint(gui::Painter& painter, gui::Rect rect, CosmosDraw draw);

}  // namespace miravel
