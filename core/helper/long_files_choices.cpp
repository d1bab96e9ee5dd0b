#include "core/helper/long_files_choices.h"

#include <algorithm>
#include <utility>

#include "core/helper/helper_requests.h"
#include "core/helper/long_files_rule.h"
#include "core/helper/path_components.h"
#include "core/index/long_files_summary.h"

namespace quendral::helper {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> without_folder(const std::vector<std::string>& list, const fs::path& folder) {
  std::vector<std::string> kept;
  for (const auto& entry : list)
    if (!same_components(entry, folder)) kept.push_back(entry);
  return kept;
}

bool lists_folder(const std::vector<std::string>& list, const fs::path& folder) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return same_components(entry, folder); });
}

}  // namespace

LongFilesLists set_long_files_rule(const SearchConfig& search, const fs::path& folder, LongFilesChoice choice) {
  LongFilesLists lists{without_folder(search.long_files_everything, folder),
                       without_folder(search.long_files_sample, folder)};
  if (choice == LongFilesChoice::everything_here) lists.everything.push_back(folder.string());
  if (choice == LongFilesChoice::sample_here) lists.sample.push_back(folder.string());
  return lists;
}

SearchConfig long_files_rules(const SearchConfig& search, const LongFilesLists& lists) {
  SearchConfig changed = search;
  changed.long_files_everything = lists.everything;
  changed.long_files_sample = lists.sample;
  return changed;
}

LongFilesChoice current_long_files_choice(const SearchConfig& search, const fs::path& folder) {
  if (lists_folder(search.long_files_everything, folder)) return LongFilesChoice::everything_here;
  if (lists_folder(search.long_files_sample, folder)) return LongFilesChoice::sample_here;
  return LongFilesChoice::inherit;
}

bool inherits_whole(const SearchConfig& search, const fs::path& folder) {
  const SearchConfig unlisted = long_files_rules(search, set_long_files_rule(search, folder, LongFilesChoice::inherit));
  return keeps_whole(long_files_rule_from_settings(unlisted), folder);
}

LongFilesOffers price_long_files_choices(const SharedHelperClient& client, const SearchConfig& search,
                                         const fs::path& folder) {
  LongFilesOffers out;
  out.folder = folder;
  out.inherits_whole = inherits_whole(search, folder);
  const LongFilesChoice current = current_long_files_choice(search, folder);
  const Rule in_force = long_files_rule_from_settings(search);
  static constexpr LongFilesChoice kOrder[] = {LongFilesChoice::everything_here, LongFilesChoice::sample_here,
                                               LongFilesChoice::inherit};
  // The measured time per passage is asked once, and only when some choice
  // is priced with search by meaning on.
  std::optional<std::uint64_t> ms_per_passage;
  for (std::size_t i = 0; i < 3; ++i) {
    LongFilesOffer& offer = out.offers[i];
    offer.choice = kOrder[i];
    offer.current = offer.choice == current;
    offer.lists = set_long_files_rule(search, folder, offer.choice);
    if (offer.current) continue;
    const SearchConfig candidate = long_files_rules(search, offer.lists);
    const Rule rule = long_files_rule_from_settings(candidate);
    if (rule == in_force) {
      offer.cost = long_files_summary(LongFilesFigures{}, candidate.meaning, 0);
      continue;
    }
    std::optional<Cost> cost = client ? ask_long_files_cost(*client, rule) : std::nullopt;
    if (!cost) {
      offer.cost = long_files_summary(std::nullopt, candidate.meaning, 0);
      continue;
    }
    if (candidate.meaning && !ms_per_passage) ms_per_passage = helper_status(client).meaning_ms_per_passage;
    offer.cost = long_files_summary(long_files_figures(*cost), candidate.meaning,
                                    candidate.meaning ? ms_per_passage.value_or(0) : 0);
  }
  return out;
}

}  // namespace quendral::helper
