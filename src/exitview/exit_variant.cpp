#include "exitview/exit_variant.h"

#include <algorithm>
#include <cmath>

#include "gl/shader_text.h"

namespace miravel {
namespace {

bool on(float strength) { return !(strength == 0.0f); }

// Grid cells per window height of the star glints.
constexpr float GLINT_CELLS = 26.0f;

}  // namespace

ExitVariant exit_variant_of(float cloud, float glow, bool srgb) { return {srgb, on(cloud), on(glow), false}; }

std::string exit_variant_key(ExitVariant v) {
  std::string key = "exit";
  for (const bool on : {v.srgb, v.cloud, v.glow, v.table}) key.append(on ? " 1" : " 0");
  return key;
}

std::string exit_variant_text(std::string_view source, ExitVariant v) {
  std::string defines;
  defines.append("#define EXIT_SRGB ").append(v.srgb ? "1" : "0").append("\n");
  defines.append("#define EXIT_CLOUD ").append(v.cloud ? "1" : "0").append("\n");
  defines.append("#define EXIT_GLOW ").append(v.glow ? "1" : "0").append("\n");
  defines.append("#define EXIT_TABLE ").append(v.table ? "1" : "0").append("\n");
  return tunnel::insert_after_version_line(source, defines);
}

ExitTableSize exit_table_size(float width, float height) {
  // Pixel centres lie inside the frame, so a pixel's glint cell lies within
  // 0 .. cells across and 0 .. GLINT_CELLS - 1 down; its neighbours one more
  // on each side (and one column spare, should the shader's rounding of the
  // aspect differ from this one's).
  const float across = width / std::max(height, 1.0f) * GLINT_CELLS;
  const int columns = (across > 0.0f ? static_cast<int>(std::min(std::floor(across), 8192.0f)) : 0) + 4;
  return {std::max(columns, 32), 1 + static_cast<int>(GLINT_CELLS) + 2};
}

void exit_table_values(std::span<const float> hashes, ExitTableSize size, float t, std::span<float> out) {
  const std::size_t n =
      4 * static_cast<std::size_t>(std::max(size.width, 0)) * static_cast<std::size_t>(std::max(size.height, 0));
  if (hashes.size() < n || out.size() < n) return;
  // Row 0: the beams, from 0.08 width², centre, ±rate (negative: dark), phase.
  for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(std::min(size.width, 32)); i += 4) {
    const float rate = hashes[i + 2];
    const float wave = 0.5f + 0.5f * std::sin(t * std::fabs(rate) + hashes[i + 3]);
    const float pulse = 0.35f + 0.65f * wave * wave;
    out[i + 0] = hashes[i + 0];
    out[i + 1] = hashes[i + 1];
    out[i + 2] = rate >= 0.0f ? pulse : 0.0f;
    out[i + 3] = 0.0f;
  }
  // Then the glint cells, from position, phase, ±rate (negative: no glint).
  for (std::size_t i = 4 * static_cast<std::size_t>(size.width); i < n; i += 4) {
    const float rate = hashes[i + 3];
    // max(sin, 0) to the 40th, by the shader's products (x^8 · x^32).
    const float tw1 = std::max(std::sin(t * std::fabs(rate) + hashes[i + 2]), 0.0f);
    const float tw2 = tw1 * tw1;
    float tw8 = tw2 * tw2;
    tw8 *= tw8;
    float tw32 = tw8 * tw8;
    tw32 *= tw32;
    out[i + 0] = hashes[i + 0];
    out[i + 1] = hashes[i + 1];
    out[i + 2] = rate >= 0.0f ? tw8 * tw32 : 0.0f;
    out[i + 3] = 0.0f;
  }
}

}  // namespace miravel
