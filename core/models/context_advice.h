#pragma once
// Whether Ask's context size suits its server model: a better ask_context
// when the setting wastes the model's window or goes past it. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/config/search_config.h"
#include "core/models/model_servers.h"

namespace quendral {

// (suggested ask_context, the sentence), or none.
std::optional<std::pair<std::uint64_t, std::string>> context_window_advice(const SearchConfig& search,
                                                                           const LookResult* look);

}  // namespace quendral
