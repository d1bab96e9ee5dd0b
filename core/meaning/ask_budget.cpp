/*
 * Works out how much fits into one Ask and words the line about what was read. The token figures
 * build on each other: the context depends on the model, the answer's share on thinking, and the
 * source budget is what both leave over, counted in bytes. Nothing is kept between calls; all of
 * it comes from the configuration and the arguments.
 */
#include "core/meaning/ask_budget.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/meaning/code_questions.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::uint64_t kBuiltinContext = 2048;
constexpr std::uint64_t kLeastContext = 2048;
constexpr std::uint64_t kMostContext = 131072;
constexpr std::uint64_t kInstructionBytes = 724;
constexpr std::uint64_t kTurnBytes = 40;
constexpr std::uint64_t kLeastBudget = 1500;

// Subtraction that stops at 0, as the unsigned values would otherwise wrap to a huge budget.
std::uint64_t less(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::uint64_t context_of(std::string_view model, std::uint64_t ask_context) {
  if (is_builtin_chat_model(model)) return kBuiltinContext;
  return std::clamp(ask_context, kLeastContext, kMostContext);
}

std::size_t excerpt_count(std::string_view text) {
  // Separators stand between excerpts, so two of them mean three excerpts; an empty text still
  // counts as one.
  std::size_t n = 1;
  for (std::size_t at = text.find(kExcerptSeparator); at != std::string_view::npos;
       at = text.find(kExcerptSeparator, at + kExcerptSeparator.size()))
    ++n;
  return n;
}

std::uint64_t word_count(std::string_view text) {
  std::uint64_t words = 0;
  bool inside = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = white_space_length_at(text, at);
    if (space > 0) {
      inside = false;
      at += space;
      continue;
    }
    if (!inside) ++words;
    inside = true;
    const Utf8Sequence s = decode_utf8_at(text, at);
    // A byte that does not decode has length 0 and is stepped over singly, or the loop would never
    // end.
    at += s.length == 0 ? 1 : s.length;
  }
  return words;
}

// Rounds to the nearest 10 below 1000 words, else to the nearest 100: 996 gives 1000, 1249 gives
// 1200, 1250 gives 1300. Anything under 5, zero included, shows as 1.
std::uint64_t rounded_words(std::uint64_t words) {
  const std::uint64_t step = words < 1000 ? 10 : 100;
  const std::uint64_t shown = (words + step / 2) / step * step;
  return shown == 0 ? 1 : shown;
}

}  // namespace

bool is_builtin_chat_model(std::string_view ask_model) {
  return ask_model == "builtin:qwen3-4b" || ask_model == "builtin:qwen3-14b" || ask_model == "builtin:qwen3-1.7b";
}

std::uint64_t ask_context_tokens(const SearchConfig& search) {
  const std::uint64_t ask = context_of(search.ask_model, search.ask_context);
  if (search.ask_code_model.empty()) return ask;
  // Which model answers can depend on the sources themselves, so their budget has to suit the
  // smaller context.
  return std::min(ask, context_of(search.ask_code_model, search.ask_context));
}

bool ask_thinking_on(const SearchConfig& search) {
  return search.ask_think && !is_builtin_chat_model(search.ask_model);
}

std::uint64_t ask_answer_tokens(const SearchConfig& search) { return ask_thinking_on(search) ? 4096 : 1024; }

std::uint64_t ask_source_budget(const SearchConfig& search, std::string_view question,
                                const std::vector<AskTurn>& earlier) {
  std::uint64_t used = question.size() + kInstructionBytes;
  for (const AskTurn& turn : earlier) used += turn.question.size() + turn.answer.size() + kTurnBytes;
  const std::uint64_t room = less(ask_context_tokens(search), ask_answer_tokens(search));
  // With a context of 2048 and an answer of 1024, room is 1024 tokens or 3072 bytes; a 100-byte
  // question leaves 3072 - 824 = 2248. An earlier turn of 1000 bytes takes 1040 more, and the
  // remaining 1208 is raised to 1500.
  return std::max(less(3 * room, used), kLeastBudget);
}

Message ask_reading_text(const std::vector<AskSource>& sources) {
  std::uint64_t excerpts = 0;
  std::uint64_t words = 0;
  std::vector<std::filesystem::path> paths;
  for (const AskSource& source : sources) {
    excerpts += excerpt_count(source.text);
    words += word_count(source.text);
    paths.push_back(source.path);
  }
  // Several sources can come from one file; `unique` drops only neighbours, hence the sort first.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  Message read("ask.read", {message_arg("excerpts", Message::plural("ask.excerpts", excerpts)),
                            message_arg("files", Message::plural("preview.files", paths.size())),
                            message_arg("words", Message::plural("ask.words", rounded_words(words)))});
  if (!sources_mostly_code(sources)) return read;
  return Message("ask.read_code", {message_arg("read", std::move(read))});
}

}  // namespace quendral
