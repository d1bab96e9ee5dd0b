#pragma once
// What the panel-information jobs find out reaches the panels through a
// stream of the job registry, opened when the first such job asks for a
// sending end: each event goes to the panels that still show the folder it
// was made for.

#include "app/shell/panel_info.h"
#include "core/base/channel.h"

namespace quendral {

struct App;

// A sending end of the panel-information stream (opened on first use).
Sender<PanelInfoEvent> panel_info_sender(App& app);

}  // namespace quendral
