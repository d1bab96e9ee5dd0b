#pragma once
// What the find dialog's Ask keeps between questions: the conversation and
// the advice on models shown in the dialog.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

struct AskExchange {
  std::string question;
  std::vector<std::string> names;     // sources: the files
  std::vector<std::string> passages;  // sources: the passages
  std::string sources_text;
  std::string answer;
  std::optional<std::string> closing;  // set once the answer is complete
};

// Advice on the models for search by meaning; filled in with the find dialog.
struct ModelAdvice {};

struct ModelAdviceCache {
  std::optional<std::chrono::steady_clock::time_point> computed_at;
  std::optional<ModelAdvice> advice;
};

}  // namespace quendral
