#pragma once
// F3 on a table file (SQLite, Parquet, dBASE): its tables are read on a job
// while the screen stays live, then the viewer opens their text under the
// format's name; a file that cannot be read as its kind says why on the
// status line.

#include <filesystem>

namespace quendral {

struct App;

// False when the file is no table file by its name, so that F3 asks the
// next kind; true when the reading started.
bool view_table_preview(App& app, const std::filesystem::path& path);

}  // namespace quendral
