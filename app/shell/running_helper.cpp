/*
 * Lets a short-lived command ask a search helper that is already up which models it holds in
 * memory. The client is an ordinary one whose reach limits are then set to zero and whose own
 * indexing is switched off.
 */
#include "app/shell/running_helper.h"

#include "core/config/search_config.h"
#include "core/helper/helper_requests.h"
#include "core/models/model_rows.h"
#include "core/platform/program_folders.h"
#include "core/space/disk_clearing.h"

namespace quendral {

helper::SharedHelperClient running_helper_client(const SearchConfig& search) {
  auto client = helper::make_helper_client(search, app_cache_dir(), nullptr, [] { return false; });
  client->reach.limit = std::chrono::milliseconds(0);
  client->reach.limit_with_entry = std::chrono::milliseconds(0);
  client->may_index_by_itself = false;
  return client;
}

LoadedModels models_loaded_by_running_helper(const helper::SharedHelperClient& client) {
  LoadedModels loaded;
  if (!helper_is_running()) return loaded;
  const helper::ModelsInMemory in_memory = helper::models_in_memory(client);
  // What the helper does not report keeps the default from LoadedModels, so a partial answer is
  // fine.
  if (in_memory.chat_loaded) {
    loaded.chat_id = in_memory.chat_loaded->id;
    loaded.chat_on_gpu = in_memory.chat_loaded->flag;
  }
  if (in_memory.meaning_runs) loaded.meaning_on_gpu = in_memory.meaning_runs->metal;
  return loaded;
}

}  // namespace quendral
