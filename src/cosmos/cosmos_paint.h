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

// Builds scene `scene`'s program from COSMOS_FRAG. Needs the GL context.
std::variant<GlProgram, std::string> build_cosmos_scene_program(std::uint64_t scene);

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

// Makes sure the scene's program exists (built on first use). Returns the
// program, or the error text of a failed build.
std::variant<GlProgram, std::string> ensure_cosmos_scene(CosmosPrograms& programs, std::uint64_t scene);
// The same for scene 19 or 23's program of COSMOS_ITEM_COUNTS[k] items.
std::variant<GlProgram, std::string> ensure_cosmos_items(CosmosPrograms& programs, std::uint64_t scene,
                                                         std::size_t k);
// Builds (when missing) and puts into the record the programs of fewer items
// of its scene A.
void use_cosmos_items(CosmosPrograms& programs, CosmosDraw& d);

// Sets the uniforms (looked up by name, absent ones skipped), turns blending
// off and draws one full-screen triangle; during a crossfade scene A goes into
// the float target first and scene B mixes with it and finishes the picture.
void cosmos_paint_callback(const CosmosDraw& draw, const gui::PaintInfo& info);

// Adds the cosmic background's paint callback covering rect; the callback owns the record.
void add_cosmos_paint(gui::Painter& painter, gui::Rect rect, CosmosDraw draw);

}  // namespace miravel
