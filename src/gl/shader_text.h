#pragma once
// Preparing fragment-shader text before it reaches the GL driver. The shader
// sources carry their commentary (Chinese included) after "//"; drivers do not
// all accept non-ASCII text, so everything from the first "//" of a line is cut
// and lines left with only white space are dropped.
#include <string>
#include <string_view>

namespace miravel::tunnel {

// True when the UTF-8 text holds at least one character that is not Unicode
// white space (U+3000 ideographic space counts as white space).
bool has_visible_char(std::string_view utf8);

// Lines split at LF (a CR right before the LF goes with it), each cut at its
// first "//", blank pieces dropped, the rest joined with single LFs and no LF
// after the last.
std::string prepare_shader_text(std::string_view text);

// `lines` (each ending in LF) put right after the first line that starts
// with "#version" (given a line end when it has none), or at the start when
// there is no such line: where a program variant's #defines must go.
std::string insert_after_version_line(std::string_view source, std::string_view lines);

}  // namespace miravel::tunnel
