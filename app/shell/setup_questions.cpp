/*
 * Asks questions and prints messages over the streams it is handed, one line for each answer.
 * Prompts end without a newline, so they are flushed before the reading starts. Answers are
 * trimmed before they are compared.
 */
#include "app/shell/setup_questions.h"

#include <charconv>
#include <cstdint>

#include "core/i18n/tr.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// Digits only, one "+" before them allowed, within 1 to `count`.
std::optional<std::size_t> menu_number(std::string_view answer, std::size_t count) {
  // std::from_chars takes no plus sign, so it is removed first: "+3" reads as 3, and a lone "+" is
  // refused as empty.
  if (answer.starts_with('+')) answer.remove_prefix(1);
  if (answer.empty()) return std::nullopt;
  for (char c : answer)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), n);
  // A number too large for 64 bits ends as an error here. With a count of 3, "3" gives index 2,
  // while "0" and "4" give none.
  if (error != std::errc() || end != answer.data() + answer.size() || n < 1 || n > count) return std::nullopt;
  return static_cast<std::size_t>(n - 1);
}

}  // namespace

std::string read_answer(SetupStreams& io) {
  std::string line;
  // The end of input closes a line as a newline does. The empty answer that follows means no to
  // ask_yes_no and the default to choose_number, so the latter's loop ends.
  for (int c; (c = std::fgetc(io.in)) != EOF;) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return std::string(trim_white_space(line));
}

bool ask_yes_no(SetupStreams& io, std::string_view question) {
  std::fprintf(io.out, "%.*s [y/N] ", static_cast<int>(question.size()), question.data());
  std::fflush(io.out);
  const std::string answer = read_answer(io);
  // Exactly one letter is accepted, so "yes" written out counts as no.
  return answer.size() == 1 && std::string_view("yYjJ").find(answer.front()) != std::string_view::npos;
}

// Labels are shown from 1 but returned from 0. None means "s" or an empty list. `default_at` must
// be a valid index, as an empty answer returns it unchecked.
std::optional<std::size_t> choose_number(SetupStreams& io, const std::vector<std::string>& labels,
                                         std::size_t default_at) {
  if (labels.empty()) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i)
    std::fprintf(io.out, "  %zu%c %s\n", i + 1, i == default_at ? '*' : ' ', labels[i].c_str());
  const std::string prompt = tr("setup.tui_choose", {{"default", std::to_string(default_at + 1)}});
  for (;;) {
    std::fprintf(io.out, "%s ", prompt.c_str());
    std::fflush(io.out);
    const std::string answer = read_answer(io);
    if (answer.empty()) return default_at;
    if (answer == "s" || answer == "S") return std::nullopt;
    if (const std::optional<std::size_t> at = menu_number(answer, labels.size())) return at;
  }
}

void print_heading(SetupStreams& io, std::string_view text) {
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::fprintf(io.out, "\n\x1b[1m%.*s\x1b[0m\n", static_cast<int>(text.size()), text.data());
}

void print_line(SetupStreams& io, std::string_view text) {
  std::fprintf(io.out, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void print_setup_error(SetupStreams& io, std::string_view text) {
  std::fprintf(io.err, "quendral: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace quendral
