#pragma once
// One Ask question answered in the terminal program. A built-in chat model
// answers in the search helper, which streams the answer over a connection
// of this call's own; every other model, and any question when no helper
// can be used, goes to the program's own chat call (ask_chat_model). Each
// piece reaches the callback as it arrives; a callback that answers false
// ends the call, done.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/helper/helper_client.h"
#include "core/meaning/ask_chat.h"

namespace quendral::helper {

inline constexpr std::chrono::seconds kAskReceiveTimeout{600};

Result<void> helper_request(const SearchConfig& search, HelperClient& client, const std::vector<AskTurn>& earlier,
                            const std::string& question, const std::vector<AskSource>& sources,
                            const AskPiece& piece);

}  // namespace quendral::helper
