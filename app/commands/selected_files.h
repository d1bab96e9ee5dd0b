#pragma once
// The files a command that works on files of one kind takes from the active
// panel: the selection's regular files whose names suit it.

#include <filesystem>
#include <string_view>
#include <vector>

namespace quendral {

struct App;

// The selected regular files whose names `fits` takes, in listing order;
// with none, the catalog text `refusal` on the status line.
std::vector<std::filesystem::path> selected_files_that(App& app, bool (*fits)(std::string_view), const char* refusal);

}  // namespace quendral
