#pragma once
// What a UCI chess engine offers to be set, and what a test run of the
// chosen engine found: its name, the command that ran it, its options with
// the values kept for it, and the values kept for options it does not offer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

struct EngineOption {
  std::string name;
  std::string type;  // "check", "spin", "combo", "string" or "button"
  std::string default_value;
  std::optional<std::int64_t> min;  // spin only
  std::optional<std::int64_t> max;
  std::vector<std::string> choices;  // combo only
  // The value kept for it in config.toml, written as text ("64", "true");
  // none: the engine's own default.
  std::optional<std::string> value;
  bool operator==(const EngineOption&) const = default;
};

struct EngineTestOutcome {
  bool failed = false;
  std::string text;  // why it failed, or the engine's name (its key under [chess.engines])
  std::string name;  // the engine's whole id name, version and all
  std::string command;
  std::vector<EngineOption> options;
  // Kept in config.toml for this engine but not offered by it: name, value as text.
  std::vector<std::pair<std::string, std::string>> ignored;
};

// "true" or "false" exactly; anything else is no boolean.
std::optional<bool> parse_check_value(std::string_view text);

}  // namespace quendral
