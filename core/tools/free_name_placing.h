#pragma once
// A file made by a tool placed beside the user's files without ever being
// seen half written and without ever writing over one: its bytes go into an
// unnamed file of the target folder (a hidden one where the file system has
// none) and are only then linked under the first free name, a link that
// never replaces. A crash on the way leaves no file under any name.

#include <filesystem>
#include <functional>

#include "core/base/result.h"
#include "core/base/stop.h"

namespace quendral {

// At most this many names are tried before the placing gives up.
inline constexpr int kFreeNameAttempts = 100;

// Copies what is left to read of `source` into the folder of the first name
// `next_name` gives and links it under the first name that is free (each
// attempt asks `next_name` again, so a name taken meanwhile is passed over).
// A write error is said of the first name; when every attempt found its
// name taken: "{first name}: No file name". A stop is looked at between the
// pieces of the copy and once more before the link: a stop seen on the way
// gives `Stopped` and leaves no file under any name; once linked, the file
// is placed whatever comes after.
Result<std::filesystem::path> place_under_free_name(int source, const std::function<std::filesystem::path()>& next_name,
                                                    const StopFlag& stop);

}  // namespace quendral
