/*
 * Runs two system tools, parses what they print and turns each row into a place for the menu. A
 * tool that gives no output to parse adds nothing and doesn't stop the other. A row whose folder
 * can't be reached is still listed, but without a path.
 */
#include "core/space/bsd_places.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/history/system_tool.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the folder because its permission bits alone don't tell whether this process may read it.
bool can_list(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  ::closedir(dir);
  return true;
}

// Being active now is tested first; the unmounted note is what remains, so the caller must not ask
// for a mounted, inactive row.
Message boot_note(const BootEnvironmentRow& row) {
  if (row.active_now) return Message(row.active_on_reboot ? "bsd.be_now_and_next" : "bsd.be_now");
  if (row.active_on_reboot) return Message("bsd.be_next");
  return Message("bsd.be_unmounted");
}

}  // namespace

std::vector<MachinePlace> bsd_places() {
  std::vector<MachinePlace> places;
  if (const auto listed = history::run_system_tool("bectl", {"list", "-H"})) {
    for (const BootEnvironmentRow& row : parse_bectl_list(*listed)) {
      MachinePlace place{row.name, std::nullopt, std::nullopt, "boot"};
      // Mounted and neither running nor chosen for the next boot: no note.
      if (row.active_now || row.active_on_reboot || !row.mount_point) place.note = boot_note(row);
      if (row.mount_point && is_folder(*row.mount_point)) place.path = fs::path(*row.mount_point);
      places.push_back(std::move(place));
    }
  }
  if (const auto listed = history::run_system_tool("jls", {"-h", "jid", "name", "path", "host.hostname"})) {
    for (const JailRow& row : parse_jls_list(*listed)) {
      MachinePlace place{row.name,
                         Message("bsd.jail_note", {{"jid", std::to_string(row.jid)}, {"host", row.host}}),
                         std::nullopt, "jail"};
      if (can_list(row.path)) place.path = fs::path(row.path);
      places.push_back(std::move(place));
    }
  }
  return places;
}

}  // namespace quendral
