#pragma once
// The dialog of every error report: one short readable line first, the
// full text below it under "Details:" when it says more.

#include <string>
#include <string_view>

#include "app/dialogs/message.h"

namespace quendral {

modal::Message show_details_dialog(std::string title, std::string_view raw);

}  // namespace quendral
