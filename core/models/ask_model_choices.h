#pragma once
// The two groups of choices for Ask's model: the chat models of the
// configured server (where it runs, or why there are none), and the
// built-in chat models this machine can hold, with their download size,
// first-word time and whether they are on disk yet. Pure but for the
// check of the built-in models' files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/search_config.h"
#include "core/models/model_servers.h"

#include "core/base/message.h"

namespace quendral {

struct BuiltinModel;

// A choice's label and a group's title are pieces the screen shows joined
// by " · ", each in the user's language.
struct ModelChoice {
  std::string value;  // what ask_model takes
  std::vector<Message> label;
  bool downloaded = true;
  bool recommended = false;
  bool slow = false;
  bool operator==(const ModelChoice&) const = default;
};

struct ModelGroup {
  std::vector<Message> title;
  std::vector<ModelChoice> choices;
  std::optional<Message> note;
  bool loading = false;
  bool server_group = false;
};

// Nanoseconds per multiply-add of this processor; none while not measured.
using ChatSpeed = std::optional<double>;

// Seconds to the first word of a built-in model (1024 prompt tokens and one
// more), at `speed`.
double first_word_seconds(const BuiltinModel& model, double speed);

// The server group, then the built-in group.
std::vector<ModelGroup> model_server_summary(const SearchConfig& search, const LookResult* look, ChatSpeed speed);

// Every built-in chat model that fits `memory_gib` (below 8 counts as 8).
std::vector<ModelChoice> builtin_model_choices(std::uint64_t memory_gib, bool server_fast,
                                               const std::string& recommended, ChatSpeed speed);

}  // namespace quendral
