/*
 * Works out what each long-files choice for one folder would do to the settings, and what it would
 * cost. price_long_files_choices builds one offer per choice: the lists it would leave, whether it
 * is the current one, and a price from the helper where the rule would really change. The settings
 * passed in are never altered; each choice is tried on a copy.
 */
#include "core/helper/long_files_choices.h"

#include <algorithm>
#include <utility>

#include "core/helper/long_files_change_cost.h"
#include "core/helper/long_files_rule.h"
#include "core/helper/path_components.h"
#include "core/index/long_files_summary.h"

namespace quendral::helper {

namespace {

namespace fs = std::filesystem;

bool lists_folder(const std::vector<std::string>& list, const fs::path& folder) {
  // Compares by path components rather than as plain text.
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return same_components(entry, folder); });
}

}  // namespace

LongFilesLists long_files_lists(const SearchConfig& search, const fs::path& folder, LongFilesChoice choice) {
  const SearchConfig changed = long_files_rules(search, set_long_files_rule(search, folder.string(), choice));
  return {changed.long_files_everything, changed.long_files_sample};
}

// A folder found in both lists counts as Everything, because that list is looked at first.
LongFilesChoice current_long_files_choice(const SearchConfig& search, const fs::path& folder) {
  if (lists_folder(search.long_files_everything, folder)) return LongFilesChoice::Everything;
  if (lists_folder(search.long_files_sample, folder)) return LongFilesChoice::Sample;
  return LongFilesChoice::LikeAbove;
}

// Takes the folder's own entry out first, so the answer shows what would hold for it under
// LikeAbove, whatever is chosen now.
bool inherits_whole(const SearchConfig& search, const fs::path& folder) {
  const SearchConfig unlisted = long_files_rules(search, set_long_files_rule(search, folder.string(), LongFilesChoice::LikeAbove));
  return keeps_whole(long_files_rule_from_settings(unlisted), folder);
}

LongFilesOffers price_long_files_choices(const SharedHelperClient& client, const SearchConfig& search,
                                         const fs::path& folder) {
  LongFilesOffers out;
  out.folder = folder;
  out.inherits_whole = inherits_whole(search, folder);
  const LongFilesChoice current = current_long_files_choice(search, folder);
  static constexpr LongFilesChoice kOrder[] = {LongFilesChoice::Everything, LongFilesChoice::Sample,
                                               LongFilesChoice::LikeAbove};
  // The measured time per passage is asked once, and only when some choice
  // is priced with search by meaning on.
  std::optional<std::uint64_t> ms_per_passage;
  // The bound must match the length of kOrder and the number of offers.
  for (std::size_t i = 0; i < 3; ++i) {
    LongFilesOffer& offer = out.offers[i];
    offer.choice = kOrder[i];
    offer.current = offer.choice == current;
    offer.lists = long_files_lists(search, folder, offer.choice);
    // The current choice changes nothing, so it keeps its lists but gets no price.
    if (offer.current) continue;
    SearchConfig candidate = search;
    candidate.long_files_everything = offer.lists.everything;
    candidate.long_files_sample = offer.lists.sample;
    // An equal rule costs nothing, so zero figures are worded here without asking the helper, and
    // this works without a client too.
    if (!alters_long_files_rule(search, candidate)) {
      offer.cost = long_files_summary(LongFilesFigures{}, candidate.meaning, 0);
      continue;
    }
    offer.cost = long_files_change_cost(client, candidate, ms_per_passage);
  }
  return out;
}

}  // namespace quendral::helper
