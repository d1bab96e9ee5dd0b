/*
 * Carries out one exchange with the search helper per function and sends the result as a single
 * event, which is final for its channel.
 */
#include "app/shell/helper_jobs.h"

#include <utility>

#include "core/helper/helper_requests.h"
#include "core/helper/long_files_change_cost.h"

namespace quendral {

void helper_restart_job(Sender<HelperRestarted> sender, helper::SharedHelperClient client) {
  // Without a client the event is still sent, so the receiver gets its final event either way.
  if (client) helper::restart_helper(*client);
  sender.send(HelperRestarted{});
}

void long_files_pricing_job(Sender<LongFilesPriced> sender, helper::SharedHelperClient client, SearchConfig search,
                            std::filesystem::path folder) {
  sender.send(LongFilesPriced{helper::price_long_files_choices(client, search, folder)});
}

void setting_change_pricing_job(Sender<SettingChangePriced> sender, helper::SharedHelperClient client,
                                SearchConfig candidate, SettingChanges changes) {
  // Filled for this call only and not sent on; the event pairs the cost with the changes it was
  // priced for.
  std::optional<std::uint64_t> ms_per_passage;
  Message cost = helper::long_files_change_cost(client, candidate, ms_per_passage);
  sender.send(SettingChangePriced{std::move(changes), std::move(cost)});
}

}  // namespace quendral
