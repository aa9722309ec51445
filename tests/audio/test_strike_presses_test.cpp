// The panel's 試敲: presses that land before the next block make one strike.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_shared.h"
#include "audio/synth_engine.h"

namespace miravel {
namespace {

TEST(TestStrikePresses, TwoPressesBeforeABlockStrikeOnce) {
  AudioParams p;
  p.music_on = false;
  p.ambience = 0;
  p.effects_on = false;  // the test strike sounds with periodic strikes off
  p.effect_sound = 1;    // 頌缽
  SynthEngine e;
  std::vector<std::int16_t> b(2 * 64);
  e.render_block(p, 0, 0, b.data(), 64);
  ASSERT_TRUE(e.strikes().empty());
  // Two presses: the counter went up by two since the last block.
  e.render_block(p, 2, 0, b.data(), 64);
  ASSERT_EQ(e.strikes().size(), 1u);
  EXPECT_EQ(e.strikes()[0].kind, 1u);
  // A third press later is a strike of its own.
  e.render_block(p, 3, 0, b.data(), 64);
  EXPECT_EQ(e.strikes().size(), 2u);
}

}  // namespace
}  // namespace miravel
