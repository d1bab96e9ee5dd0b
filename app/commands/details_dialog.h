#pragma once
// The dialog of every error report: one short readable line first, the
// full text below it under "Details:" when it says more.

#include <string>
#include <string_view>

#include "app/dialogs/message.h"

namespace quendral {

// Whose words the details are: the short line of the program's own
// (rendered from the catalog) takes a capital unless it opens with the
// item's name, or with another name where the caller knows it does
// (`ours_led_by_name`: "inner.zip exists in …"); others have their reason's
// first letter raised. The error of a job about one item (`whole`) leads
// with its first line as it is: it says what failed and of which file
// ("clip.mp4: No permission", "a b.bin.001 is there already: nothing is
// written over"), where its last words alone would not.
enum class DetailsWords { others, ours, whole, ours_led_by_name };

// `lead`, when given, is the short line: what the caller knows to say first
// (what a job did all the same, the reason of the first of several
// problems), with the whole text under "Details:" below it.
modal::Message show_details_dialog(std::string title, std::string_view raw, DetailsWords words = DetailsWords::others,
                                   std::string_view lead = {});

}  // namespace quendral
