/*
 * Reads mount tables in the mountinfo format and answers which mount holds a path and which mounts
 * belong to the kernel. Both questions read the table afresh through read_mount_table, so nothing
 * is cached between calls. Each line passes through parse_mountinfo_line, and a line it cannot
 * take apart is left out without failing the rest.
 */
#include "core/history/mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>


namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// mountinfo writes space, tab, newline and backslash in paths as "\ooo".
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three more characters must follow the backslash; a shorter tail is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 8);
      // All three digits must be octal and fit one byte: "my\040disk" becomes "my disk", while
      // "\400" is 256 and stays as text.
      if (ec == std::errc() && end == digits.data() + 3 && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The returned views point into `line`, so it must outlive them. Runs of spaces count as one
// separator and give no empty fields.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) break;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// Compares whole components, so "/run2" does not lie in "/run", while a folder lies in itself.
bool lies_in(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& part : folder) {
    // A trailing slash on the folder gives an empty last component, which must not take part in
    // the match.
    if (part.empty()) continue;
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

}  // namespace

std::optional<MountEntry> parse_mountinfo_line(std::string_view line) {
  // id parent major:minor root mount-point options [optional...] - type source super-options
  const std::vector<std::string_view> fields = fields_of(line);
  if (fields.size() < 7) return std::nullopt;
  // The optional fields vary in number, so the "-" is searched for: it is at index 6 with none of
  // them and at 7 with one.
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  // This also catches a line without a "-", where `dash` has run to the end.
  if (dash + 2 >= fields.size()) return std::nullopt;
  const std::string_view device = fields[2];
  const std::size_t colon = device.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned major_number = 0, minor_number = 0;
  auto [e1, c1] = std::from_chars(device.data(), device.data() + colon, major_number);
  auto [e2, c2] = std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor_number);
  // Both numbers must use up their whole part, so "8:1x" is rejected and not read as 8:1.
  if (c1 != std::errc() || c2 != std::errc() || e1 != device.data() + colon || e2 != device.data() + device.size())
    return std::nullopt;
  MountEntry entry;
  entry.device = makedev(major_number, minor_number);
  entry.mount_point = unescaped(fields[4]);
  entry.fs_type = unescaped(fields[dash + 1]);
  entry.source = unescaped(fields[dash + 2]);
  return entry;
}

std::vector<MountEntry> read_mount_table(const fs::path& table) {
  std::vector<MountEntry> out;
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line))
    if (std::optional<MountEntry> entry = parse_mountinfo_line(line)) out.push_back(std::move(*entry));
  return out;
}

// The device number picks the candidates and the path picks among them, because one device can be
// mounted at several places.
std::optional<MountEntry> mount_of(const fs::path& path, const fs::path& table) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::error_code ec;
  // stat follows symbolic links, so the path is resolved as well before it is compared with mount
  // points.
  const fs::path real = fs::weakly_canonical(path, ec);
  std::optional<MountEntry> first;
  std::optional<MountEntry> best;
  for (MountEntry& entry : read_mount_table(table)) {
    if (entry.device != st.st_dev) continue;
    // This must stay a copy: the same entry may be moved into `best` just below.
    if (!first) first = entry;
    // Only a strictly longer mount point replaces the best one, so the earlier of two equally long
    // ones stays. If resolving failed, `first` is the answer.
    if (!ec && lies_in(real, entry.mount_point) &&
        (!best || entry.mount_point.string().size() > best->mount_point.string().size()))
      best = std::move(entry);
  }
  return best ? best : first;
}

std::vector<std::string> virtual_file_system_mounts(const fs::path& table) {
  static constexpr std::string_view kVirtualTypes[] = {
      "proc",       "sysfs",   "devtmpfs", "devpts",    "cgroup",      "cgroup2",  "debugfs",
      "tracefs",    "securityfs", "pstore", "bpf",      "configfs",    "fusectl",  "mqueue",
      "hugetlbfs",  "binfmt_misc", "efivarfs", "autofs", "nsfs",       "rpc_pipefs", "selinuxfs"};
  std::vector<std::string> out;
  for (MountEntry& entry : read_mount_table(table)) {
    bool virtual_type = false;
    for (std::string_view type : kVirtualTypes) virtual_type = virtual_type || entry.fs_type == type;
    // The type alone does not settle a tmpfs; its mount point does.
    if (!virtual_type && entry.fs_type == "tmpfs") virtual_type = lies_in(entry.mount_point, "/run");
    if (virtual_type) out.push_back(entry.mount_point.string());
  }
  return out;
}

}  // namespace quendral::history
