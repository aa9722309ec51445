#include "cosmos/cosmos_draw.h"

#include <algorithm>

#include "app/breath_coupling.h"
#include "tunnel/shader_text.h"

namespace miravel {

CosmosDraw make_cosmos_draw(const CosmosSettings& c, const BreathSettings& breath, double now) {
  CosmosDraw d;
  d.uT = static_cast<float>(now);
  if (breath.enabled && c.breathe) {
    d.uLung = breath_practice_level(breath);
    d.uLungAmt = c.breathe_amount;
  }
  d.uA = static_cast<std::int32_t>(c.current & 0xFFFFFFFFu);
  d.uB = static_cast<std::int32_t>(c.next & 0xFFFFFFFFu);
  d.uSeedA = c.seed_a;
  d.uSeedB = c.seed_b;
  d.uTA = static_cast<float>(c.scene_time);
  if (c.fade >= 0.0f) {
    d.uTB = 5.0f * c.fade;
    d.uMix = std::min(c.fade, 1.0f);
  }
  d.uBright = c.brightness;
  return d;
}

std::string cosmos_scene_source(std::string_view source, std::uint64_t scene) {
  return tunnel::insert_after_version_line(tunnel::prepare_shader_text(source),
                                           "#define SCENE " + std::to_string(scene) + "\n");
}

}  // namespace miravel
