/*
 * Supplies the [gui] defaults, taken from the member initializers of GuiConfig.
 */
#include "core/config/gui_config.h"

namespace quendral {

GuiConfig default_gui_config() { return GuiConfig{}; }

}  // namespace quendral
