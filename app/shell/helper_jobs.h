#pragma once
// Thread bodies that talk to the search helper for a command of the run
// loop: each exchange may wait for the helper's reach (up to 15 s) or its
// answer (10 s), so none of them runs on the loop.

#include <filesystem>

#include "core/base/channel.h"
#include "core/base/message.h"
#include "core/config/search_config.h"
#include "core/config/setting_value.h"
#include "core/helper/helper_client.h"
#include "core/helper/long_files_choices.h"

namespace quendral {

// The helper has been told to leave (or none answered).
struct HelperRestarted {};
inline bool is_final_event(const HelperRestarted&) { return true; }

// The three choices of "Long files" for a folder, each other one priced.
struct LongFilesPriced {
  helper::LongFilesOffers offers;
};
inline bool is_final_event(const LongFilesPriced&) { return true; }

// What a change of settings would cost in long files, for its yes.
struct SettingChangePriced {
  SettingChanges changes;
  Message cost;
};
inline bool is_final_event(const SettingChangePriced&) { return true; }

void helper_restart_job(Sender<HelperRestarted> sender, helper::SharedHelperClient client);

void long_files_pricing_job(Sender<LongFilesPriced> sender, helper::SharedHelperClient client, SearchConfig search,
                            std::filesystem::path folder);

// Prices the long-files rule of `candidate`, the [search] settings with
// `changes` made.
void setting_change_pricing_job(Sender<SettingChangePriced> sender, helper::SharedHelperClient client,
                                SearchConfig candidate, SettingChanges changes);

}  // namespace quendral
