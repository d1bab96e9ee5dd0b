/*
 * Manages the desktop autostart entry that brings the helper up at login. Everything starts from
 * autostart_entry_path, so checking, reading, writing and removing agree on one place.
 * set_index_service picks the command name, writes the entry and only then starts the helper; the
 * entry on disk is the sole record of the setting here.
 */
#include "core/helper/autostart_entry.h"

#include <cstdlib>
#include <system_error>

#include "core/base/utf8.h"
#include "core/helper/helper_start.h"
#include "core/platform/atomic_write.h"
#include "core/platform/environment_lock.h"
#include "core/platform/kept_file.h"
#include "core/platform/platform_facts.h"
#include "core/platform/program_folders.h"

namespace quendral::helper {
namespace {

constexpr std::string_view kEntryName = "quendral-index.desktop";

bool has_control_character(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool same_file_by_links(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code e1, e2;
  const auto ca = std::filesystem::canonical(a, e1);
  const auto cb = std::filesystem::canonical(b, e2);
  // Both paths must resolve; a missing file equals nothing, not even another missing one.
  return !e1 && !e2 && ca == cb;
}

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path() {
  // Flatpak points XDG_CONFIG_HOME at a folder of the application's own, where the session does
  // not look for autostart entries, so the path is built from the home folder.
  if (flatpak_app_id()) {
    const auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".config" / "autostart" / kEntryName;
  }
  const auto config = platform_config_dir();
  if (!config) return std::nullopt;
  return *config / "autostart" / kEntryName;
}

bool autostart_entry_exists() {
  const auto path = autostart_entry_path();
  std::error_code ec;
  // A failed check counts as no entry.
  return path && std::filesystem::exists(*path, ec);
}

std::optional<std::filesystem::path> autostart_entry_program() {
  const auto path = autostart_entry_path();
  if (!path) return std::nullopt;
  auto text = read_kept_file(*path, 65536, KeptFileLinks::Follow);
  if (!text || !*text || !is_valid_utf8(**text)) return std::nullopt;
  // An entry written for Flatpak has no quoted program on its Exec line, so it yields none.
  return read_autostart_exec(**text);
}

std::filesystem::path autostart_program_name(const std::filesystem::path& program, const char* search_path) {
  if (search_path == nullptr) return program;
  std::error_code ec;
  const auto target = std::filesystem::canonical(program, ec);
  // Without a resolved target there is nothing to compare the candidates with.
  if (ec) return program;
  std::string_view folders = search_path;
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // Empty parts of the search path, which shells take as the current folder, are passed over.
    if (!folder.empty()) {
      for (const char* name : {"quendral-gui", "quendral"}) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // Only another name is of interest. If /usr/bin/quendral links to /opt/q/quendral and the
        // latter is given, the link's name is returned; if no other name turns up, the loop ends
        // and the program itself is.
        if (candidate == program) continue;
        std::error_code cec;
        const auto resolved = std::filesystem::canonical(candidate, cec);
        if (!cec && resolved == target) return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return program;
}

Result<void> set_index_service(const std::filesystem::path& program) {
  if (is_termux()) return Error::message("termux.no_service");
  std::string search_path;
  bool has_path = false;
  {
    // The text getenv points to may change when the environment does, so it is copied while the
    // lock is held.
    std::lock_guard hold(environment_lock());
    if (const char* p = std::getenv("PATH")) {
      search_path = p;
      has_path = true;
    }
  }
  // An unset PATH is passed as null, distinct from one that is set but empty.
  const auto chosen = autostart_program_name(program, has_path ? search_path.c_str() : nullptr);
  // A line feed in the path would break the entry's lines.
  if (has_control_character(chosen.native())) return Error::message("helper.bad_program_path");
  const auto entry = autostart_entry_path();
  if (!entry) return Error::message("helper.no_home_folder");
  std::error_code ec;
  std::filesystem::create_directories(entry->parent_path(), ec);
  if (ec) return Error::os(ec.value(), entry->parent_path().string());
  if (auto written = write_file_atomically(*entry, write_autostart_entry(chosen, flatpak_app_id()), false);
      !written)
    return written.error();
  return spawn_helper_process(chosen, true);
}

Result<void> remove_autostart_entry() {
  const auto entry = autostart_entry_path();
  // Without a folder for the entry there is nothing to turn off, which counts as success.
  if (!entry) return {};
  std::error_code ec;
  std::filesystem::remove(*entry, ec);
  // Removing a file that is not there sets no error code, so repeating the call succeeds.
  if (ec) return Error::os(ec.value(), entry->string());
  return {};
}

// Used by the starter to tell two names of one program apart.
bool same_program_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Equal paths match even when the file does not exist, which the comparison by links would deny.
  return a == b || same_file_by_links(a, b);
}

}  // namespace quendral::helper
