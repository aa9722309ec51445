/*
 * Repeats the tunnel shader's hash on the CPU in float steps so the results match. arc_hashes
 * evaluates it at 24 fixed points for one seed.
 */
#include "tunnel/shader_hash.h"

#include <cmath>

namespace miravel {
namespace {

float fract(float x) { return x - std::floor(x); }

}  // namespace

float shader_hash(float px, float py, float seed) {
  const float s = 0.0131f * seed;
  float qx = fract(px * 0.1031f + s);
  float qy = fract(py * 0.1030f + s);
  float qz = fract(px * 0.0973f + s);
  // Each coordinate is mixed with the next one, offset by 33.33, and the sum is added back to all
  // three. fract keeps the result in [0, 1).
  const float d = qx * (qy + 33.33f) + qy * (qz + 33.33f) + qz * (qx + 33.33f);
  qx += d;
  qy += d;
  qz += d;
  return fract((qx + qy) * qz);
}

std::array<float, 24> arc_hashes(float seed) {
  std::array<float, 24> h{};
  for (int k = 0; k < 6; ++k) {
    const float fk = static_cast<float>(k);
    h[static_cast<std::size_t>(4 * k + 0)] = shader_hash(fk, 1.3f, seed);
    h[static_cast<std::size_t>(4 * k + 1)] = shader_hash(fk, 7.7f, seed);
    h[static_cast<std::size_t>(4 * k + 2)] = shader_hash(fk, 13.1f, seed);
    h[static_cast<std::size_t>(4 * k + 3)] = shader_hash(fk, 21.9f, seed);
  }
  return h;
}

}  // namespace miravel
