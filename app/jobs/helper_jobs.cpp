/*
 * Thread bodies that make one helper call each and send a single event when it returns.
 */
#include "app/jobs/helper_jobs.h"

#include <utility>

#include "core/helper/helper_requests.h"

namespace quendral {

void helper_restart_job(Sender<HelperRestarted> sender, helper::SharedHelperClient client) {
  // Without a client there is nothing to restart, but the event still goes out.
  if (client) helper::restart_helper(*client);
  sender.send(HelperRestarted{});
}

void long_files_pricing_job(Sender<LongFilesPriced> sender, helper::SharedHelperClient client, SearchConfig search,
                            std::filesystem::path folder) {
  sender.send(LongFilesPriced{helper::price_long_files_choices(client, search, folder)});
}

}  // namespace quendral
