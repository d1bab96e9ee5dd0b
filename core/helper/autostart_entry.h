#pragma once
// The session entry: a desktop autostart entry "quendral-index.desktop"
// that starts a staying helper at login. Seven fixed lines; the program's
// path stands quoted on its Exec line with the two levels of escaping of
// desktop entries (an Exec argument inside a string value), and reads back
// unchanged. Inside a Flatpak sandbox the Exec line runs the application
// by its id instead.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/helper/autostart_exec.h"

namespace quendral::helper {

// (config folder)/autostart/quendral-index.desktop; inside a Flatpak
// sandbox (home)/.config/autostart/…; none without such a folder.
std::optional<std::filesystem::path> autostart_entry_path();
bool autostart_entry_exists();

// The program the entry on disk names, when it is readable UTF-8 text that
// names one.
std::optional<std::filesystem::path> autostart_entry_program();

// The command name to write for `program`: the first "quendral-gui" or
// "quendral" on `search_path` that is another name of the same file; else
// `program` itself.
std::filesystem::path autostart_program_name(const std::filesystem::path& program, const char* search_path);

// Turns the entry on for `program` (written whole through the atomic write)
// and starts a staying helper from it. Errors: "termux.no_service" under
// Termux, "helper.no_home_folder" without a place for the entry,
// "helper.bad_program_path" for a path holding a control character, the
// system's error of writing or of starting the helper (the entry stays).
Result<void> set_index_service(const std::filesystem::path& program);

// Whether two paths name one program: equal, or one file once every link
// is followed.
bool same_program_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Turns it off; an entry that is not there is not an error.
Result<void> remove_autostart_entry();

}  // namespace quendral::helper
