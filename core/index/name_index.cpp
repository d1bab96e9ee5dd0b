/*
 * Appends names to the index, marks them deleted and rebuilds the lookups beside them.
 * add_subtree() passes each name through stored_name() and write_lower_name(), so both texts grow
 * by the same bytes. It leaves the tops, the path hashes and the name filter to its caller;
 * derive_lookups() brings all three up to date. No lock is taken here, so a caller with a shared
 * index must hold it exclusively.
 */
#include "core/index/name_index.h"

#include <bit>
#include <cstring>

#include "core/base/utf8.h"
#include "core/index/fold_name.h"
#include "core/index/name_search.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace {


}  // namespace

std::uint64_t name_path_hash(std::optional<std::uint64_t> parent_hash, std::string_view name) {
  constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t h = parent_hash ? (*parent_hash ^ kBasis) : kBasis;
  for (unsigned char byte : name) {
    h ^= byte;
    h *= kPrime;
  }
  return std::rotl(h, 5) ^ static_cast<std::uint64_t>(name.size());
}

void write_lower_name(char* out, std::string_view name) {
  if (is_ascii(name)) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return;
  }
  const std::string folded = fold_name(name);
  // Never shorter than the name (a broken sequence only grows when it is
  // replaced); kept to the name's length all the same, so offsets agree.
  const std::string lower = folded.size() >= name.size() ? folded : ascii_lower(name);
  std::memcpy(out, lower.data(), name.size());
}

void derive_lookups(NameIndex& index) {
  index.lower_filter.cover(index.lower_names);
  index.tops.clear();
  index.path_hashes.clear();
  // Parents come before their children, so a single pass finds each parent's hash ready. Deleted
  // entries are hashed too, which keeps the slots in step with the ids, but they stay out of the
  // map.
  std::vector<std::uint64_t> hashes(index.entries.size());
  for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
    const NameEntry& entry = index.entries[id];
    std::optional<std::uint64_t> parent_hash;
    if (entry.is_root())
      index.tops.push_back(id);
    else
      parent_hash = hashes[entry.parent];
    hashes[id] = name_path_hash(parent_hash, index.name_of(id));
    if ((entry.flags & (NameEntry::kFolder | NameEntry::kArchive)) != 0 && !entry.is_deleted())
      index.path_hashes[hashes[id]] = id;
  }
  look_up_home_entry(index);
}

void look_up_home_entry(NameIndex& index) {
  index.home_entry.reset();
  if (auto home = home_dir())
    if (auto found = find_entry_by_path(index, home->native())) index.home_entry = found->id;
}

// The result may point into `room` or into the node's name, so both must outlive it. The cut
// counts bytes and can split a character.
std::string_view stored_name(const IndexNode& node, std::string& room) {
  std::string_view name(node.name);
  if (!is_valid_utf8(name)) name = room = to_valid_utf8(name);
  return name.substr(0, NameEntry::kLongestName);
}

std::uint32_t add_subtree(NameIndex& index, std::optional<std::uint32_t> parent, const IndexNode& node) {
  const auto id = static_cast<std::uint32_t>(index.entries.size());
  std::string room;
  const std::string_view name = stored_name(node, room);
  NameEntry entry;
  entry.parent = parent.value_or(NameEntry::kNoParent);
  // One offset serves both texts, so they must be equally long on entry. "Docs" at 0 takes five
  // bytes with its NUL; its child "a" then starts at 5 and the next name at 7.
  entry.name_offset = static_cast<std::uint32_t>(index.names.size());
  entry.name_length = static_cast<std::uint16_t>(name.size());
  entry.flags = node.folder ? NameEntry::kFolder : 0;
  if (node.archive_stamp) {
    entry.flags |= NameEntry::kArchive;
    index.archive_stamps[id] = *node.archive_stamp;
  }
  index.entries.push_back(entry);
  index.names += name;
  index.names += '\0';
  const std::size_t at = index.lower_names.size();
  index.lower_names.resize(at + name.size() + 1, '\0');
  write_lower_name(index.lower_names.data() + at, name);
  for (const IndexNode& child : node.children) add_subtree(index, id, child);
  return id;
}

void mark_deleted(NameIndex& index, std::uint32_t entry, std::uint64_t path_hash) {
  NameEntry& e = index.entries[entry];
  // Leaving here keeps deleted_count from counting an entry twice.
  if (e.is_deleted()) return;
  e.flags |= NameEntry::kDeleted;
  ++index.deleted_count;
  if ((e.flags & (NameEntry::kFolder | NameEntry::kArchive)) != 0) {
    auto it = index.path_hashes.find(path_hash);
    // A later entry with the same path may have taken over this hash; its mapping must stay.
    if (it != index.path_hashes.end() && it->second == entry) index.path_hashes.erase(it);
  }
  index.archive_stamps.erase(entry);
}

}  // namespace quendral
