#pragma once
// The session entry's text: seven fixed lines whose Exec line carries the
// program's path quoted with the two levels of escaping of desktop entries
// (an Exec argument inside a string value), and the reading of that path
// back, which undoes the quoting exactly.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::helper {

// The entry's whole text for `program`, or for the Flatpak `app_id`.
std::string write_autostart_entry(const std::filesystem::path& program, const std::optional<std::string>& app_id);

// The program named by the first quoted `Exec="…"` value of `text`; none
// when there is none or it is not closed.
std::optional<std::filesystem::path> read_autostart_exec(std::string_view text);

}  // namespace quendral::helper
