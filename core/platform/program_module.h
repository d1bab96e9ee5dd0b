#pragma once
// The modules of the program (modules/): shared libraries with a C
// interface that stand in front of a heavy library with a C++ one, opened
// with dlopen on first use from the lib folder beside the program's folder
// (../lib/quendral/ when installed, ../lib/ in the build tree).

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/shared_library.h"

namespace quendral {

// Where the module file `file_name` ("libquendral_mail.so") may lie, in the
// order to try them; only files that exist.
std::vector<std::string> program_module_files(std::string_view file_name);

// Opens the module `file_name` and fills `table` through `fill(library,
// table)` (see load_library_table); false when no file could be opened and
// filled.
template <class Table, class Fill>
bool load_program_module(std::string_view file_name, Table& table, Fill fill) {
  for (const std::string& file : program_module_files(file_name))
    if (load_library_table(file.c_str(), table, fill)) return true;
  return false;
}

}  // namespace quendral
