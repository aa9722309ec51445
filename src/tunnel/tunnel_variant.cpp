/*
 * Chooses, names and builds tunnel shader variants. tunnel_variant_of reduces a frame's record to
 * style, scenery count, kind mask, ring and layer flags. tunnel_variant_key joins these into a
 * key. tunnel_variant_text writes them as #define lines after the source's version line.
 */
#include "tunnel/tunnel_variant.h"

#include <algorithm>

#include "gl/shader_text.h"

namespace miravel {

TunnelVariant tunnel_variant_of(const TunnelDraw& d) {
  TunnelVariant v;
  // Styles outside 1..6 fall back to 0.
  v.style = d.style >= 1 && d.style <= 6 ? static_cast<int>(d.style) : 0;
  const TunnelSceneUniforms scene = tunnel_scene_uniforms(d);
  v.scenery = std::clamp(scene.scene_n, 0, 10);
  if (v.scenery > 0) {
    for (int i = 0; i < scene.kind_n && i < 6; ++i)
      v.kinds |= 1 << std::clamp(scene.kinds[static_cast<std::size_t>(i)], 0, 5);
  }
  // Ring 0 means off; shapes 0..2 map to 1..3, and larger shapes count as shape 2.
  v.ring = d.wave_on == 1 ? 1 + static_cast<int>(std::min<std::uint32_t>(d.wave_shape, 2)) : 0;
  // Arcs drop out only in style 6 with no swirl; a NaN swirl also drops them.
  v.arcs = v.style != 6 || d.warp_swirl > 0.0f;
  v.sparks = d.spark > 0.001f;
  v.flood = d.flood != 0.0f;  // NaN too, as the full shader would draw it
  return v;
}

std::string tunnel_variant_key(TunnelVariant v) {
  std::string key = "tunnel";
  // The default variant's key is "tunnel 0 0 0 0 1 0 0".
  for (const int value : {v.style, v.scenery, v.kinds, v.ring, v.arcs ? 1 : 0, v.sparks ? 1 : 0, v.flood ? 1 : 0})
    key.append(" ").append(std::to_string(value));
  return key;
}

std::string tunnel_variant_text(std::string_view source, TunnelVariant v) {
  std::string defines;
  const auto define = [&defines](std::string_view name, int value) {
    defines.append("#define ").append(name).append(" ").append(std::to_string(value)).append("\n");
  };
  define("TUNNEL_STYLE", v.style);
  define("TUNNEL_SCENERY", v.scenery);
  define("TUNNEL_KINDS", v.kinds);
  define("TUNNEL_RING", v.ring);
  define("TUNNEL_ARCS", v.arcs ? 1 : 0);
  define("TUNNEL_SPARKS", v.sparks ? 1 : 0);
  define("TUNNEL_FLOOD", v.flood ? 1 : 0);
  return tunnel::insert_after_version_line(source, defines);
}

}  // namespace miravel
