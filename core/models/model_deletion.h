#pragma once
// Before a model that a feature uses is deleted, the settings move that
// feature to another model at hand, or turn it off: the plan says which
// settings change and the sentence that tells the user. Also the lookup of
// a model by the name a user typed.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/message.h"
#include "core/config/search_config.h"
#include "core/config/setting_value.h"
#include "core/models/model_role.h"
#include "core/models/model_servers.h"

namespace quendral {

// One downloaded model as the models list shows it.
struct ModelEntry {
  std::string name;   // in the models folder
  std::string label;  // shown to the user
  std::filesystem::path folder;
  std::uint64_t size = 0;
  bool in_use = false;
  ModelRole role = ModelRole::other;
};


struct DeletionPlan {
  SettingChanges changes;  // by setting name
  Message message;
};

// "{model}, built in" for a known built-in model's setting, else the value.
Message builtin_model_row(const std::string& setting);

// None when nothing depends on the entry. Deletes and changes nothing.
std::optional<DeletionPlan> model_deletion_plan(const SearchConfig& search, const ModelEntry& entry,
                                                const LookResult* look, std::uint64_t memory_gib);

// The entry the user meant by `typed`: by name, else (the program's own
// models) by label or built-in id; "builtin:" prefixes and case are ignored.
const ModelEntry* find_model_entry(const std::vector<ModelEntry>& entries, std::string_view typed);

}  // namespace quendral
