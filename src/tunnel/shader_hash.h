#pragma once
// The tunnel shader's channel-seeded hash h21, computed on the CPU in the same
// single-precision steps, for values that are the same for every pixel of a
// frame and so are handed to the shader as uniforms. Core code.
#include <array>

namespace miravel {

// h21(p) of the tunnel shader for the channel seed.
float shader_hash(float px, float py, float seed);

// The four hashes of each of the six spiral arcs: h21(k, 1.3), h21(k, 7.7),
// h21(k, 13.1), h21(k, 21.9) for k = 0..5 (uniform uArcHash).
std::array<float, 24> arc_hashes(float seed);

}  // namespace miravel
