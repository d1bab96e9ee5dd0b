/*
 * Measures how long the chosen Ask model takes to begin its answer to a fixed question. The model
 * check comes first; then either the given asker or this process's own chat call puts the
 * question, and both are handed the same first_word to fill.
 */
#include "core/meaning/ask_test_question.h"

#include <optional>

#include "core/meaning/ask_budget.h"
#include "core/meaning/ask_chat.h"
#include "core/meaning/ask_model_check.h"

namespace quendral {

Result<std::chrono::steady_clock::duration> ask_test_question(const SearchConfig& search, const TestAsker& ask) {
  if (Status usable = check_ask_model(search, false); !usable) return usable.error();
  const std::vector<AskSource> sources = {{"rocket.md", "The rocket is named Tern and flies in May."}};
  const std::string question = "What is the rocket called?";
  std::optional<std::chrono::steady_clock::duration> first_word;
  // Taken after the model check, so the time that check needs is not counted.
  const auto start = std::chrono::steady_clock::now();
  Result<void> answered;
  if (ask && is_builtin_chat_model(search.ask_model))
    answered = ask(question, sources, [&](std::string_view piece) { return note_first_word(first_word, start, piece); });
  else
    answered = ask_chat_model_measured(search, question, sources, first_word, start);
  if (!answered) return answered.error();
  if (!first_word) return Error::message("setup.no_answer");
  return *first_word;
}

}  // namespace quendral
