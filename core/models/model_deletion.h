#pragma once
// Before a model that a feature uses is deleted, the settings move that
// feature to another model at hand, or turn it off: the plan says which
// settings change and the sentence that tells the user. Also the lookup of
// a model by the name a user typed, and the order in which probed model
// servers are tried.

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
#include "core/models/model_role.h"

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

struct ServerModel {
  std::string name;
  bool embeds = false;
  bool chats = false;
};

struct FoundServer {
  std::string url;   // the base address
  std::string kind;  // the value meaning_engine takes for it
  std::vector<ServerModel> models;
};

// What a probe of the model servers on this machine found.
struct ServerProbe {
  std::vector<FoundServer> servers;
  // 1: runs on the graphics card; 2: had nothing loaded; 0: on the processor.
  std::vector<int> ratings;
  bool graphics_card = false;
  bool accelerator = false;
};

enum class ModelKind { embedding, chat };

using SettingValue = std::variant<bool, std::string>;

struct DeletionPlan {
  std::map<std::string, SettingValue> changes;  // by setting name
  Message message;
};

// The machine's memory in whole GiB, rounded up; 0 when it cannot be read.
std::uint64_t machine_memory_gib();

// The model of one server for embeddings or for chat: a name that starts
// with, else contains, the preferred one; else the same with "bge-m3" then
// "nomic" (embedding) or "qwen" (chat); else the first that can; none.
std::optional<std::string> pick_server_model(const std::vector<ServerModel>& models, ModelKind kind,
                                             std::optional<std::string_view> preferred);

// The servers in the order they are tried, each flagged when rated 1: with
// a graphics card or accelerator those rated 1 or 2, else only those rated
// 1; flagged first, the probe's order kept among equals.
std::vector<std::pair<const FoundServer*, bool>> servers_by_gpu_rating(const ServerProbe& probe);

// The Ask model set-up would choose now: a chat model of the first suitable
// server (the size this machine's memory suits preferred), else
// "builtin:qwen3-1.7b".
std::string machine_model_advice(const SearchConfig& search, const ServerProbe* probe,
                                 std::uint64_t memory_gib = machine_memory_gib());

// "{model}, built in" for a known built-in model's setting, else the value.
Message builtin_model_row(const std::string& setting);

// None when nothing depends on the entry. Deletes and changes nothing.
std::optional<DeletionPlan> model_deletion_plan(const SearchConfig& search, const ModelEntry& entry,
                                                const ServerProbe* probe,
                                                std::uint64_t memory_gib = machine_memory_gib());

// The entry the user meant by `typed`: by name, else (the program's own
// models) by label or built-in id; "builtin:" prefixes and case are ignored.
const ModelEntry* find_model_entry(const std::vector<ModelEntry>& entries, std::string_view typed);

}  // namespace quendral
