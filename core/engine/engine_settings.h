#pragma once
// The options the user keeps for a chess engine in [chess.engines]: which
// of the engine's options may be set at all, a kept value checked against
// the option and written as UCI sends it, and the one batch of "setoption"
// lines a started engine gets before its first search.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/chess_config.h"
#include "core/games/engine_options.h"

namespace quendral {

struct UciEngine;

// A kept option that is not sent, and why (a rendered-later message).
struct EngineProblem {
  std::string key;  // as written in config.toml
  Message message;
  bool operator==(const EngineProblem&) const = default;
};

// What bounds a spin option on this machine.
struct MachineLimits {
  std::int64_t memory_bytes = 0;  // 0: unknown
  std::int64_t processors = 1;
};
MachineLimits machine_limits();

// Buttons, MultiPV, UCI_Chess960 and Ponder are not for the user to set.
bool uci_option_is_offered(const EngineOption& option);

// The largest value of a spin option: Hash at most half the memory (1024
// MiB in a container), Threads at most the processors, never above the
// option's own max.
std::int64_t spin_option_max(const EngineOption& option, bool cap_hash, const MachineLimits& machine = machine_limits());

// The text UCI sends for `value`, or the message of why the engine would not
// take it ("chess.option_bad", "chess.option_range"). A text never carries a
// control character.
Result<std::string> check_option_value(const EngineOption& option, const EngineOptionValue& value, bool cap_hash,
                                       const MachineLimits& machine = machine_limits());

// The "setoption" lines for the engine's kept options (the table named by
// the engine's bare name) and the kept options not sent, in key order.
struct OptionBatch {
  std::string text;
  std::vector<EngineProblem> problems;
};
OptionBatch engine_option_batch(const std::string& engine_name, const std::vector<EngineOption>& offered,
                                const EngineOptions& engines, bool cap_hash,
                                const MachineLimits& machine = machine_limits());

// Sends the batch to the started engine in one write.
Result<std::vector<EngineProblem>> configure_engine(UciEngine& engine, const EngineOptions& engines);

}  // namespace quendral
