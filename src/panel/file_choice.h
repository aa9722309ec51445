#pragma once
// Choosing the user's own files from the panel: the choose buttons, the
// short name beside them and the message a refused or failed choice leaves.
// The dialog runs beside the frame loop (app/file_choice.h); while it is
// open every choose button waits and the panel stays shown.
#include <string>
#include <string_view>

#include "app/file_choice.h"

namespace miravel {
class App;
}

namespace miravel::panel {

using miravel::chosen_file_label;

// Opens the sound dialog ("音檔": mp3, wav, wma, m4a, aac, flac, ogg;
// "所有檔案") for the music or the effect file. The chosen path replaces
// that field in the frame it arrives; a cancel changes nothing. False when a
// dialog is open already or could not start.
bool choose_sound_file(App& app, FileChoiceField field);
// Opens the picture dialog ("圖片") for the exit picture; a chosen picture
// also switches the exit picture on.
bool choose_picture_file(App& app);

// The button "選音檔…" (sound fields) or "選圖片…" (exit picture), disabled
// while any dialog is open; a click opens the dialog for `field`. Then, on
// the same row, the refusal or failure message of `field` in the warning
// colour, when there is one.
void choose_file_button(App& app, FileChoiceField field);

// Once per frame, panel shown or not: takes the dialog's answer into the App.
void poll_file_choice(App& app);

}  // namespace miravel::panel
