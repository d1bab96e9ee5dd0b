#pragma once
// Alt+F1 and Alt+F2: the go-to menu of the left or the right panel, with
// the machine's special places (phone storage, cloud folders, boot
// environments, jails) under a first row that opens the go-to prompt; the
// prompt at once when the machine has no such place. The places are looked
// for off the run loop; the keys typed until the menu or the prompt opens
// wait for it and go to it in order.

#include <vector>

#include "app/dialogs/menu.h"
#include "core/space/machine_place.h"

namespace quendral {

struct App;

void goto_places(App& app, unsigned side);

// "Go to folder:" filled with the side's folder; Enter moves the panel.
void open_goto_prompt(App& app, unsigned side);

// One row per boot environment or jail: its type, name and note; choosing
// one with a folder moves the side's panel there, one without explains why.
void bsd_place_rows(const std::vector<MachinePlace>& places, unsigned side, std::vector<modal::MenuEntry>& rows);

}  // namespace quendral
