#include "core/archive/zip_name_bytes.h"

#include <limits>
#include <string_view>
#include <unordered_map>

#include "core/base/path_pieces.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

void use_stored_name_bytes(const ZipMember& member, std::vector<std::string>& parts) {
  if ((member.made_by >> 8) != 3 || is_valid_utf8(member.stored_name)) return;
  const std::vector<std::string_view> stored = path_pieces(member.stored_name);
  // Code page 437 turns each byte into one character and "/" into "/", so
  // the last pieces of the listed name are the last pieces of the stored one.
  if (stored.size() < parts.size()) return;
  const std::size_t skip = stored.size() - parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string bytes;
    for (const char c : stored[skip + i]) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b != 0x7F && b != 0xFF) bytes.push_back(c);
    }
    if (!bytes.empty() && bytes != "." && bytes != "..") parts[i] = std::move(bytes);
  }
}

Result<std::vector<std::string>> zip_member_file_names(const fs::path& zip, const std::vector<std::string>& members) {
  std::vector<std::string> names = last_path_pieces(members);
  const std::vector<ZipMember> entries = TRY(read_zip_directory(zip, std::numeric_limits<std::size_t>::max()));
  // Each listed name's pieces, and the entry that has that name (a folder's
  // entry without its "/").
  std::unordered_map<std::string_view, std::size_t> entry_named;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view name = entries[i].name;
    while (name.ends_with('/')) name.remove_suffix(1);
    entry_named.emplace(name, i);
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::size_t depth = path_pieces(members[k]).size();
    if (depth == 0) continue;
    // The member's own entry, else the first entry below it (a folder the
    // zip holds no entry of its own for).
    const ZipMember* entry = nullptr;
    if (auto named = entry_named.find(members[k]); named != entry_named.end()) {
      entry = &entries[named->second];
    } else {
      const std::string below = members[k] + "/";
      for (const ZipMember& e : entries)
        if (e.name.starts_with(below)) {
          entry = &e;
          break;
        }
    }
    if (!entry) continue;
    const std::vector<std::string_view> listed = path_pieces(entry->name);
    if (listed.size() < depth) continue;
    std::vector<std::string> parts(listed.begin(), listed.end());
    use_stored_name_bytes(*entry, parts);
    names[k] = std::move(parts[depth - 1]);
  }
  return names;
}

Result<std::vector<ArchiveEntry>> zip_members_not_utf8(const fs::path& zip) {
  std::vector<ArchiveEntry> odd;
  for (const ZipMember& member : TRY(read_zip_directory(zip, std::numeric_limits<std::size_t>::max()))) {
    if (is_valid_utf8(member.stored_name)) continue;
    ArchiveEntry entry;
    entry.path = member.stored_name;
    entry.is_folder = entry.path.ends_with('/');
    while (entry.path.ends_with('/')) entry.path.pop_back();
    entry.size = member.size;
    odd.push_back(std::move(entry));
  }
  return odd;
}

}  // namespace quendral
