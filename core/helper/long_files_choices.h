#pragma once
// The folder action "Long files": the three choices for one folder (kept
// whole here, sampled here, like the folders above), which of them the
// configuration holds now, the two folder lists each would write, and what
// each other choice would cost, asked of the helper one after the other.
// Pricing waits for the helper: it runs on a job, never on the run loop.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/config/search_config.h"
#include "core/helper/helper_client.h"
#include "core/index/long_files_choice.h"

namespace quendral::helper {

// The two lists of [search] a choice writes.
struct LongFilesLists {
  std::vector<std::string> everything;  // long_files_everything
  std::vector<std::string> sample;      // long_files_sample
  bool operator==(const LongFilesLists&) const = default;
};

// The two lists a choice for `folder` writes (the one rule of
// `set_long_files_rule`, as lists).
LongFilesLists long_files_lists(const SearchConfig& search, const std::filesystem::path& folder,
                                LongFilesChoice choice);

// The choice the folder's present listing matches: listed in
// long_files_everything, else in long_files_sample, else like the folders
// above.
LongFilesChoice current_long_files_choice(const SearchConfig& search, const std::filesystem::path& folder);

// Whether the folder's long files are kept whole once its own listing is
// gone: what "Like the folders above" means for it.
bool inherits_whole(const SearchConfig& search, const std::filesystem::path& folder);

struct LongFilesOffer {
  LongFilesChoice choice = LongFilesChoice::Everything;
  bool current = false;
  LongFilesLists lists;
  std::optional<Message> cost;  // none for the current choice
};

// In menu order: everything here, sample here, like the folders above.
struct LongFilesOffers {
  std::filesystem::path folder;
  bool inherits_whole = false;
  std::array<LongFilesOffer, 3> offers;
};

// Builds the three offers; each other choice whose rule differs from the
// rule in force is priced through the client ("long.unknown" when the
// helper does not answer, answers otherwise, or cannot count), one equal to
// it costs nothing ("long.none"). No client prices nothing.
LongFilesOffers price_long_files_choices(const SharedHelperClient& client, const SearchConfig& search,
                                         const std::filesystem::path& folder);

}  // namespace quendral::helper
