#pragma once
// Program variants of the tunnel shader. Software GL runs every branch of a
// shader whether or not a pixel takes it, so each combination of style and
// optional layers gets its own program, compiled from the one shader text with
// a few #defines, holding only the layers that combination shows. Core code.
#include <compare>
#include <string>
#include <string_view>

#include "tunnel/tunnel_draw.h"

namespace miravel {

struct TunnelVariant {
  int style = 0;        // 0..6 (values beyond draw as 0)
  int scenery = 0;      // how many scenery shapes show at a time (0..10)
  int kinds = 0;        // the shape kinds that may show, bit k for kind k
  int ring = 0;         // 0 no sound ring, 1..3 ring shape 0..2
  bool arcs = true;     // the spiral arcs may show (not in warp without swirl)
  bool sparks = false;  // the golden sparks may show
  bool flood = false;   // the flood of light when leaving the tunnel may show
  friend auto operator<=>(const TunnelVariant&, const TunnelVariant&) = default;
};

// The variant that draws this frame's record exactly like the full shader.
TunnelVariant tunnel_variant_of(const TunnelDraw& d);

// A short text naming the variant, for keys and logs.
std::string tunnel_variant_key(TunnelVariant v);

// The shader text with the variant's defines on the line after "#version"
// (at the very start when the text has no such line).
std::string tunnel_variant_text(std::string_view source, TunnelVariant v);

}  // namespace miravel
