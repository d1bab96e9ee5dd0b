/*
 * Finds a run of neighbouring items that lie in the same archive and hands the run to that
 * archive's provider in one call. The counting comes first, and its result is the `count` the
 * copying needs, with the same items, `first` and destination. Both take the archive from the
 * run's first item; the copying does not compare the others with it again.
 */
#include "core/fs/copy_members.h"

#include "core/base/stop.h"
#include "core/fs/path_facts.h"
#include "core/places/archive_places.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

std::size_t archive_members_together(const std::vector<fs::path>& items, std::size_t first, const fs::path& destination) {
  if (first + 1 >= items.size() || !is_folder(destination) || split_at_archive(destination)) return 0;
  if (stands(items[first]) || place_provider_for(items[first])->parse_history_location(items[first])) return 0;
  const auto split = split_at_archive(items[first]);
  if (!split || !dynamic_cast<const ArchivePlaces*>(split->provider.get())) return 0;
  std::size_t count = 1;
  // `continue` still runs `++count` and `break` does not, so only accepted items count: with two
  // members of one archive and then one of another, the answer is 2 from index 0 and 0 from index
  // 1.
  for (std::size_t i = first + 1; i < items.size(); ++i, ++count) {
    // Below the archive's file nothing stands: a plain member path is in it.
    if (plain_member_of(split->path.archive, items[i])) continue;
    if (stands(items[i])) break;
    const auto next = split_at_archive(items[i]);
    if (!next || next->provider != split->provider || next->path.archive != split->path.archive) break;
  }
  return count >= 2 ? count : 0;
}

std::vector<std::optional<Result<fs::path>>> copy_members_together(const std::vector<fs::path>& items, std::size_t first,
                                                                   std::size_t count, const fs::path& destination,
                                                                   const std::optional<std::string>& password,
                                                                   std::vector<fs::path>& targets,
                                                                   std::vector<std::optional<MadeFile>>& made) {
  // Sized before any return, and indexed from the run's start: `targets[0]` belongs to
  // `items[first]`.
  targets.assign(count, fs::path());
  made.assign(count, std::nullopt);
  // A selection of members alone (the common case) is passed on as it is.
  std::vector<fs::path> part;
  if (first != 0 || count != items.size())
    part.assign(items.begin() + static_cast<std::ptrdiff_t>(first),
                items.begin() + static_cast<std::ptrdiff_t>(first + count));
  // An empty `part` means the whole list, so `count` must not be 0.
  const std::vector<fs::path>& sources = part.empty() ? items : part;
  std::vector<std::optional<Result<fs::path>>> refused;
  const auto split = split_at_archive(sources.front());
  const auto* archives = split ? dynamic_cast<const ArchivePlaces*>(split->provider.get()) : nullptr;
  Status writable = refuse_read_only_place(destination);
  // Set last, this answer replaces a read-only refusal when both apply.
  if (!archives) writable = place_not_ready(sources.front());
  if (!writable) {
    // One refusal for each item keeps answers and items matched by position.
    for (std::size_t i = 0; i < count; ++i) refused.emplace_back(writable.error());
    return refused;
  }
  return archives->copy_out_all(sources, destination, password, targets, made);
}

}  // namespace quendral
