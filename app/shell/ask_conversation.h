#pragma once
// The Ask conversation of the find dialog, kept by the App while the dialog
// asks: every question with what its job reported, the stop flag of the
// question that runs, and the Ask model last checked with what the check
// found.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/stop.h"

namespace quendral {

struct AskExchange {
  std::string question;
  std::vector<std::filesystem::path> sources;  // in the order of their numbers [1], [2] …
  std::vector<std::uint64_t> similar;          // similar files each source stands for
  std::string summary;                         // what was read for the answer
  std::string answer;                          // grows piece by piece
  std::optional<std::string> error;            // why the answer failed
};

struct AskConversation {
  std::vector<AskExchange> exchanges;  // oldest first
  StopFlag stop;                       // of the question asked last
  std::optional<std::string> model_checked;
  std::optional<std::string> model_problem;
};

}  // namespace quendral
