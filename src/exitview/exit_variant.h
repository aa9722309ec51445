#pragma once
// Program variants of the exit shader. Software GL runs every branch of a
// shader, so an effect whose strength is 0 in a frame is compiled out of that
// frame's program. The values that are the same for the whole frame (the
// beams, the star-glint cells) come from a small table instead: one more
// variant of the same text draws their hashes once per window size (the GPU's
// own arithmetic, which the CPU's does not match to the last bit), and each
// frame's pulses and twinkles are worked out from them here. Core code.
#include <compare>
#include <span>
#include <string>
#include <string_view>

namespace miravel {

struct ExitVariant {
  bool srgb = false;   // the texture may be sRGB: the shader converts by uSrgb
  bool cloud = false;  // the swell and the drifting clouds (uCloud > 0)
  bool glow = false;   // the light beams, the star glints and the breath (uGlow > 0)
  bool table = false;  // not the picture: the frame's table of beams and glints
  friend auto operator<=>(const ExitVariant&, const ExitVariant&) = default;
};

// The variant that draws a frame with these values exactly like the full
// shader. NaN strengths count as on, as the full shader would draw them.
ExitVariant exit_variant_of(float cloud, float glow, bool srgb);

// The program that draws the table a glow variant reads.
inline constexpr ExitVariant EXIT_TABLE_VARIANT{false, false, false, true};

// The variant's name among the program cache's keys.
std::string exit_variant_key(ExitVariant v);

// The shader text with the variant's defines on the line after "#version".
std::string exit_variant_text(std::string_view source, ExitVariant v);

// The tables the glow variants read their beams and star glints from: row 0
// the 32 beams, then one row per glint-cell row, one column per glint-cell
// column, with a cell of margin on every side; four floats a texel.
struct ExitTableSize {
  int width = 0;
  int height = 0;
};
ExitTableSize exit_table_size(float width, float height);

// The frame's table (uTable) at time t from the hash table the table program
// drew for the same size: a beam's 0.08 × width², centre and pulse × shines;
// a glint cell's position and twinkle × glints. Both spans hold
// 4 × width × height floats.
void exit_table_values(std::span<const float> hashes, ExitTableSize size, float t, std::span<float> out);

}  // namespace miravel
