#pragma once
// Starting the breathing practice: shared by the panel's start button and the
// practice screen's 再一次.
#include "settings/records.h"
#include "tunnel/journey.h"

namespace miravel {

// What a start changes outside the practice's own run state.
struct BreathPracticeTarget {
  BreathSettings& breath;
  JourneyClock& journey;
  double& last_activity;
};

// Pauses the journey where it is, resets the run state to the 3-second
// countdown and counts the start as activity, so the screen's controls show.
void start_breath_practice(BreathPracticeTarget t, double now);

}  // namespace miravel
