#pragma once
// The entries of the models folder as the models list, the disk-use report
// and Settings show them: which built-in model each folder holds, whether
// it is complete, in use and loaded, and the removal of one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/models/model_role.h"

namespace quendral {

// What the helper and this process have loaded now.
struct LoadedModels {
  std::optional<std::string> chat_id;  // the built-in chat model loaded, by id
  bool chat_on_gpu = false;
  std::optional<bool> meaning_on_gpu;  // set when the built-in embedding model is loaded
};

struct ModelRow {
  std::optional<std::int64_t> last_used;  // of ".last-used" in the folder
  std::string name;                       // the folder's name
  std::string display_name;
  std::filesystem::path path;
  Message row_text;
  std::optional<Message> note;  // unfinished, older, or not one of ours
  std::optional<Message> loaded_where;
  std::uint64_t memory = 0;
  std::uint64_t size = 0;
  bool in_use = false;
  ModelRole role = ModelRole::other;
};

// One row per entry of the models folder (plain files too): in use first,
// then those with a role, then by display name; none without the folder.
std::vector<ModelRow> downloaded_model_rows(const SearchConfig& search, const LoadedModels& loaded);

// The row of one entry of the models folder.
ModelRow model_row_of_folder(const std::filesystem::path& entry, const SearchConfig& search,
                             const LoadedModels& loaded);

// Removes the row's folder (a link or file is unlinked, never followed);
// `unload` runs first for the Ask model. A folder already gone is no error.
Status delete_model_folder(const ModelRow& row, const std::function<void()>& unload);

// "{model}, built in" for "builtin:" and a known id; else the value.
Message chat_model_label(std::string_view setting);

}  // namespace quendral
