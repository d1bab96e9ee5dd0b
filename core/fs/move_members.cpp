/*
 * Sorts the items of a move into groups by the archive they lie in, then asks each archive about
 * to lose two or more members whether it refuses that. Items are held as indexes into the input,
 * so a refusal lands in the slot of the item it belongs to.
 */
#include "core/fs/move_members.h"

#include <algorithm>

#include "core/fs/path_facts.h"
#include "core/places/archive_places.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

std::vector<std::optional<Error>> refuse_members_moved_out(const std::vector<fs::path>& items,
                                                           const fs::path& destination) {
  std::vector<std::optional<Error>> refused;
  if (items.size() < 2) return refused;
  // The items of each archive they lie in.
  struct Group {
    ArchiveSplit split;
    // Points at the object `split.provider` holds, so it is valid only while the split of the same
    // group lives.
    const ArchivePlaces* archives;
    std::vector<std::size_t> items;
  };
  std::vector<Group> groups;
  // The group of the last member met: the items of the same archive that
  // follow it (a selection, the common case) are told by their text.
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (last && plain_member_of(groups[*last].split.path.archive, items[i])) {
      groups[*last].items.push_back(i);
      continue;
    }
    // What stands on the disk itself is no member, and neither is a path without a split or with
    // another kind of provider: their slots stay empty.
    if (stands(items[i])) continue;
    auto split = split_at_archive(items[i]);
    const auto* archives = split ? dynamic_cast<const ArchivePlaces*>(split->provider.get()) : nullptr;
    if (!archives) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.split.path.archive.native() == split->path.archive.native();
    });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{std::move(*split), archives, {}});
    group->items.push_back(i);
    // Kept as an index because a later insert into `groups` may move its elements.
    last = static_cast<std::size_t>(group - groups.begin());
  }
  std::optional<ArchiveSplit> into;
  if (!groups.empty() && !is_folder(destination)) into = split_at_archive(destination);
  for (const Group& g : groups) {
    if (g.items.size() < 2) continue;
    if (into && into->path.archive == g.split.path.archive) continue;
    Status several = g.archives->refuse_several_out(g.split.path.archive);
    if (several) continue;
    // Sized at the first refusal only, so an empty answer means none. Items 0 and 2 refused out of
    // three give error, nothing, error.
    refused.resize(items.size());
    for (std::size_t i : g.items) refused[i] = several.error();
  }
  return refused;
}

}  // namespace quendral
