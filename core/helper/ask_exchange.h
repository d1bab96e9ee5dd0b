#pragma once
// One Ask question answered in the terminal program. A built-in chat model
// answers in the search helper, which streams the answer over a connection
// of this call's own; every other model, and any question when no helper
// can be used, goes to the program's own chat call. Each piece reaches the
// callback as it arrives; a callback that answers false ends the call, done.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/helper/helper_client.h"

namespace quendral::helper {

using AskTurn = std::pair<std::string, std::string>;                    // question, answer
using AskSourceText = std::pair<std::filesystem::path, std::string>;  // path, text
using AskPiece = std::function<bool(std::string_view)>;

inline constexpr std::chrono::seconds kAskReceiveTimeout{600};

// Whether `ask_model` names one of the built-in chat models, exactly.
bool is_builtin_chat_model(std::string_view ask_model);

// The program's own chat call. Until this build answers by itself: "no
// chat model is set for Ask" without a model, "ask.builtin_missing" for a
// built-in one, "ask.not_built" for any other.
Result<void> ask_model_streaming(const SearchConfig& search, const std::vector<AskTurn>& earlier,
                                 const std::string& question, const std::vector<AskSourceText>& sources,
                                 const AskPiece& piece);

Result<void> helper_request(const SearchConfig& search, HelperClient& client, const std::vector<AskTurn>& earlier,
                            const std::string& question, const std::vector<AskSourceText>& sources,
                            const AskPiece& piece);

}  // namespace quendral::helper
