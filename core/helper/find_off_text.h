#pragma once
// What the find dialog shows in place of a kind of search that gives
// nothing, for each reason the helper gives.

#include "core/base/message.h"
#include "core/helper/search_results.h"

namespace quendral::helper {

// The catalog message of the reason; a note about Ask's chat model is shown
// as it stands, untranslated.
Message find_off_text(const Off& off);

}  // namespace quendral::helper
