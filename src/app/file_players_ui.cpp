/*
 * Fills FilePlayers from the App's MCI layer, its music and effect players and its strike time.
 */
#include "app/app.h"
#include "app/file_players.h"

namespace miravel {

void drive_file_players(App& app, const AudioParams& wanted, double now) {
  drive_file_players(FilePlayers{app.mci, app.music_player, app.effect_player, app.next_effect_strike}, wanted, now);
}

}  // namespace miravel
