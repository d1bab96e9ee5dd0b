#pragma once
// The picker of Ask's model: the chat models of the configured server and
// the built-in ones this machine can hold, each group under its heading,
// from the shared look for model servers as it stands (never waited for,
// never started here).

#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/config/search_config.h"
#include "core/models/ask_model_choices.h"

namespace quendral {

// One heading per group (its title's pieces joined by " · ", the note in
// brackets before the first look), the set-up entry under a group's note
// once a look exists, then the models marked recommended or slow here.
std::vector<Choice> server_model_choices(const std::vector<ModelGroup>& groups, bool looked);

// The ask_model list: the groups, "Another model…" and "Off".
std::vector<Choice> ask_model_choices(const SearchConfig& search);

// The ask_code_model list: the code advice's sentence as its heading, "Same
// as Ask", the models of the servers, "Another model…".
std::vector<Choice> ask_code_model_choices(const SearchConfig& search);

// The label of `value` in those lists, or none. The groups are made only when
// they may hold `value`: a built-in model, a model some looked-at server
// lists, or a value of the list's own entries.
std::optional<std::string> ask_model_label(const SearchConfig& search, const std::string& value);
std::optional<std::string> ask_code_model_label(const SearchConfig& search, const std::string& value);

}  // namespace quendral
