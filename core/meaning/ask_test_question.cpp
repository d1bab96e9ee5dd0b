#include "core/meaning/ask_test_question.h"

#include <optional>
#include <vector>

#include "core/meaning/ask_chat.h"
#include "core/meaning/ask_model_check.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

Result<std::chrono::steady_clock::duration> ask_test_question(const SearchConfig& search) {
  if (Status usable = check_ask_model(search, false); !usable) return usable.error();
  const std::vector<AskSource> sources = {{"rocket.md", "The rocket is named Tern and flies in May."}};
  std::optional<std::chrono::steady_clock::duration> first_word;
  const auto start = std::chrono::steady_clock::now();
  if (Result<void> answered = ask_chat_model_measured(search, "What is the rocket called?", sources, first_word, start);
      !answered)
    return answered.error();
  if (!first_word) return Error::message("setup.no_answer");
  return *first_word;
}

}  // namespace quendral
