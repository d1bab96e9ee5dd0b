#pragma once
// What the properties view lists of a dBASE table: its format, records,
// fields, code page and the date its header was last changed.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

// The five lines of a ".dbf" file the dBASE reader accepts; none for any
// other file.
std::optional<std::vector<FactRow>> dbase_fact_rows(const std::filesystem::path& path);

}  // namespace quendral
