#include "core/index/archive_members.h"

#include <sys/stat.h>

#include <memory>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/index/name_search.h"
#include "core/places/archive_suffixes.h"

namespace quendral {
namespace {

struct MemberNode {
  std::string name;
  bool folder = false;
  std::vector<std::unique_ptr<MemberNode>> children;
  std::unordered_map<std::string, MemberNode*> by_name;

  MemberNode& child(std::string_view part) {
    auto it = by_name.find(std::string(part));
    if (it != by_name.end()) return *it->second;
    children.push_back(std::make_unique<MemberNode>());
    MemberNode* made = children.back().get();
    made->name = to_valid_utf8(part);
    by_name.emplace(std::string(part), made);
    return *made;
  }

  IndexNode to_index_node() const {
    IndexNode node{name, folder, {}, std::nullopt};
    node.children.reserve(children.size());
    for (const auto& c : children) node.children.push_back(c->to_index_node());
    return node;
  }
};

// The entries right after `archive` in `previous` whose parents lie between
// the archive and themselves, nested again as nodes. Only the folder flag is
// taken over; deleted members are left out with what lies below them.
std::vector<IndexNode> copied_members(const NameIndex& previous, std::uint32_t archive) {
  const auto& entries = previous.entries;
  std::uint32_t end = archive + 1;
  while (end < entries.size() && !entries[end].is_root() && entries[end].parent >= archive &&
         entries[end].parent < end)
    ++end;
  const std::uint32_t count = end - archive;
  std::vector<std::uint32_t> child_counts(count, 0);
  for (std::uint32_t j = archive + 1; j < end; ++j) ++child_counts[entries[j].parent - archive];
  // Every children list is reserved before anything is put into it, so the
  // nodes stay where they are while the lists fill.
  IndexNode top;
  top.children.reserve(child_counts[0]);
  std::vector<IndexNode*> nodes(count, nullptr);
  nodes[0] = &top;
  for (std::uint32_t j = archive + 1; j < end; ++j) {
    IndexNode* parent = nodes[entries[j].parent - archive];
    if (parent == nullptr || entries[j].is_deleted()) continue;
    parent->children.push_back(
        IndexNode{std::string(previous.name_of(j)), entries[j].is_folder(), {}, std::nullopt});
    IndexNode* made = &parent->children.back();
    made->children.reserve(child_counts[j - archive]);
    nodes[j - archive] = made;
  }
  return std::move(top.children);
}

}  // namespace

Hook<IndexArchiveListing> index_archive_lister_hook("index.archive_lister");

bool has_index_archive_suffix(std::string_view name) {
  return has_pack_suffix(std::filesystem::path(std::string(name)));
}

std::vector<IndexNode> member_tree(const std::vector<ArchiveEntry>& members) {
  MemberNode top;
  for (const ArchiveEntry& member : members) {
    MemberNode* at = &top;
    std::string_view rest = member.path;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view part = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (part.empty()) continue;
      at = &at->child(part);
      // A component followed by another one is a folder.
      if (rest.find_first_not_of('/') != std::string_view::npos) at->folder = true;
    }
    if (at != &top && member.is_folder) at->folder = true;
  }
  return top.to_index_node().children;
}

std::optional<ArchiveStamp> archive_stamp_of(const std::string& path) {
  // Only a regular file of its own is an archive here: a link is never
  // followed, and a pipe, socket or device with an archive's name is never
  // opened (opening a pipe would take bytes from whoever feeds it, or wait
  // for ever for a writer).
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtim.tv_sec < 0) return std::nullopt;
  return ArchiveStamp{static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ull +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

void archive_members_for_index(const std::string& path, IndexNode& node, const NameIndex* previous) {
  const auto present = archive_stamp_of(path);
  if (!present) return;
  const ArchiveStamp stamp = *present;
  node.archive_stamp = stamp;
  if (previous != nullptr) {
    if (auto found = find_entry_by_path(*previous, path)) {
      auto recorded = previous->archive_stamps.find(found->id);
      if (recorded != previous->archive_stamps.end() && recorded->second == stamp) {
        node.children = copied_members(*previous, found->id);
        return;
      }
    }
  }
  const IndexArchiveLister lister = index_archive_lister_hook.get();
  if (!lister) return;
  if (auto members = lister(path, stamp.size)) node.children = member_tree(*members);
}

}  // namespace quendral
