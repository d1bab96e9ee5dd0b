/*
 * Tells whether two settings yield different long-files rules, and words the cost of a candidate's
 * rule from the helper's count.
 */
#include "core/helper/long_files_change_cost.h"

#include "core/helper/helper_requests.h"
#include "core/helper/long_files_rule.h"
#include "core/index/long_files_summary.h"

namespace quendral::helper {

bool alters_long_files_rule(const SearchConfig& in_force, const SearchConfig& candidate) {
  return !(long_files_rule_from_settings(candidate) == long_files_rule_from_settings(in_force));
}

Message long_files_change_cost(const SharedHelperClient& client, const SearchConfig& candidate,
                               std::optional<std::uint64_t>& ms_per_passage) {
  const std::optional<Cost> cost =
      client ? ask_long_files_cost(*client, long_files_rule_from_settings(candidate)) : std::nullopt;
  if (!cost) return long_files_summary(std::nullopt, candidate.meaning, 0);
  // Asked only while empty, so callers pass the same optional for each candidate. A time of 0
  // counts as asked too.
  if (candidate.meaning && !ms_per_passage) ms_per_passage = helper_status(client).meaning_ms_per_passage;
  // With meaning off, a time kept from an earlier candidate is ignored.
  return long_files_summary(long_files_figures(*cost), candidate.meaning,
                            candidate.meaning ? ms_per_passage.value_or(0) : 0);
}

}  // namespace quendral::helper
