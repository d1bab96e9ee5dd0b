/*
 * Turns the option values a user keeps for an engine into UCI "setoption" lines. configure_engine
 * needs a started engine, since the batch is built from the name and options it reported.
 * engine_option_batch finds the engine's table and matches each key to an offered option, and
 * check_option_value turns the value into text or an error. A refused key becomes a problem while
 * the others still go out; only a failed send makes the whole call fail.
 */
#include "core/engine/engine_settings.h"

#include <unistd.h>

#include <charconv>
#include <limits>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/engine/uci_engine.h"
#include "core/platform/available_parallelism.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

// Stand in for a bound the option does not give, so a spin without min or max takes the whole
// signed 64-bit range.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

Error option_bad(const EngineOption& option) { return Error::message("chess.option_bad", {{"option", option.name}}); }

// A signed 64-bit decimal with an optional sign and nothing else.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // A second sign counts as a non-digit here, so "+-8" is refused before the plus is dropped.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars reads a minus but not a plus, so "+8" has to reach it as "8".
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 9223372036854775808 is one past the largest value and gives
  // nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether the text is at most 1024 characters without control characters.
bool sendable_text(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  std::size_t count = 0;
  for (char32_t c : to_code_points(text)) {
    // A line break inside a value would end the "setoption" line and let the rest be read as
    // another command.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
    // Counts code points, not bytes: 1024 pass and the next one fails.
    if (++count > 1024) return false;
  }
  return true;
}

}  // namespace

MachineLimits machine_limits() {
  MachineLimits limits;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell; the memory then stays 0, which spin_option_max takes as
  // no memory bound.
  if (pages > 0 && page_size > 0) limits.memory_bytes = static_cast<std::int64_t>(pages) * page_size;
  limits.processors = available_parallelism().value_or(1);
  return limits;
}

bool uci_option_is_offered(const EngineOption& option) {
  if (option.type == "button") return false;
  // analyse_position sets MultiPV and UCI_Chess960 before each search, so a kept value would be
  // overwritten anyway.
  for (std::string_view kept : {"MultiPV", "UCI_Chess960", "Ponder"})
    if (ascii_equal_any_case(option.name, kept)) return false;
  return true;
}

std::int64_t spin_option_max(const EngineOption& option, bool cap_hash, const MachineLimits& machine) {
  const std::string name = ascii_lower(option.name);
  std::int64_t most = kLargest;
  if (name == "hash") {
    if (machine.memory_bytes > 0) {
      constexpr std::int64_t gib = std::int64_t{1} << 30;
      // Memory is rounded up to whole GiB and each counts for 512 MiB of hash: 15.5 GiB becomes
      // 16, so the bound is 8192.
      most = (machine.memory_bytes + gib - 1) / gib * 512;
    }
    if (cap_hash) most = std::min<std::int64_t>(most, 1024);
  } else if (name == "threads") {
    most = machine.processors > 0 ? machine.processors : 1;
  }
  // Applied last, so the option's own max can lower the machine's bound but not raise it.
  if (option.max) most = std::min(most, *option.max);
  return most;
}

Result<std::string> check_option_value(const EngineOption& option, const EngineOptionValue& value, bool cap_hash,
                                       const MachineLimits& machine) {
  using K = EngineOptionValue::Kind;
  if (option.type == "spin") {
    std::optional<std::int64_t> n;
    if (value.kind == K::integer) n = value.integer;
    else if (value.kind == K::text) n = whole_number(trim_white_space(value.text));
    // Reached by booleans, floats and other kinds too, as they leave n empty.
    if (!n) return option_bad(option);
    const std::int64_t low = option.min.value_or(kSmallest);
    const std::int64_t high = spin_option_max(option, cap_hash, machine);
    if (*n < low || *n > high)
      return Error::message("chess.option_range",
                            {{"option", option.name}, {"min", std::to_string(low)}, {"max", std::to_string(high)}});
    // Written anew from the number, so a kept text " +08 " is sent as "8".
    return std::to_string(*n);
  }
  if (option.type == "check") {
    if (value.kind == K::boolean) return std::string(value.boolean ? "true" : "false");
    if (value.kind == K::text && (value.text == "true" || value.text == "false")) return value.text;
    return option_bad(option);
  }
  if (option.type == "combo") {
    if (value.kind != K::text) return option_bad(option);
    // Case is ignored in the match, but the engine's own spelling is what gets sent.
    for (const std::string& choice : option.choices)
      if (ascii_equal_any_case(choice, value.text)) return choice;
    return option_bad(option);
  }
  if (option.type == "string") {
    if (value.kind != K::text || !sendable_text(value.text)) return option_bad(option);
    // UCI has the word "<empty>" for an empty string value.
    return value.text.empty() ? std::string("<empty>") : value.text;
  }
  return option_bad(option);
}

OptionBatch engine_option_batch(const std::string& engine_name, const std::vector<EngineOption>& offered,
                                const EngineOptions& engines, bool cap_hash, const MachineLimits& machine) {
  OptionBatch batch;
  const auto table = engines.find(engine_name_and_version(engine_name));
  // An engine without a table gets an empty batch, for which configure_engine writes nothing.
  if (table == engines.end()) return batch;
  bool elo = false;
  bool strength = false;
  for (const auto& [key, value] : table->second) {
    elo = elo || ascii_equal_any_case(key, "UCI_Elo");
    strength = strength || ascii_equal_any_case(key, "UCI_LimitStrength");
    const EngineOption* option = nullptr;
    for (const EngineOption& candidate : offered)
      if (uci_option_is_offered(candidate) && ascii_equal_any_case(candidate.name, key)) {
        option = &candidate;
        break;
      }
    if (!option) {
      batch.problems.push_back({key, Message("chess.option_unknown")});
      continue;
    }
    Result<std::string> text = check_option_value(*option, value, cap_hash, machine);
    if (!text) {
      batch.problems.push_back({key, text.error().msg()});
      continue;
    }
    batch.text += "setoption name " + option->name + " value " + *text + "\n";
  }
  // An Elo has no effect in UCI engines until UCI_LimitStrength is on, so it is switched on when
  // the user kept only the Elo. A kept UCI_LimitStrength, even false, is left as the user's
  // choice.
  if (elo && !strength)
    for (const EngineOption& candidate : offered)
      if (ascii_equal_any_case(candidate.name, "UCI_LimitStrength")) {
        batch.text += "setoption name " + candidate.name + " value true\n";
        break;
      }
  return batch;
}

Result<std::vector<EngineProblem>> configure_engine(UciEngine& engine, const EngineOptions& engines) {
  OptionBatch batch = engine_option_batch(engine.name, engine.options, engines, engine.in_container());
  if (!batch.text.empty())
    if (Status sent = engine.send(batch.text); !sent) return std::move(sent).error();
  return std::move(batch.problems);
}

}  // namespace quendral
