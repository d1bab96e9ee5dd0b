#pragma once
// The hint line: one short hint that fits what the user points at, chosen
// from a fixed table in order of priority and shown three times each. The
// counts live in `state.json` (`hints_shown`), shared with every program
// that uses the file; a process-wide cache keeps them between reads.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/selection_facts.h"
#include "core/config/action_availability.h"
#include "core/config/key_map.h"

namespace quendral {

struct Hint {
  std::string_view name;  // its counter key and, after "hint.", its catalog key
  std::string text;
  bool counted = false;  // this choice is a new showing and raised its count
  bool operator==(const Hint&) const = default;
};

// The hint on show and the facts it was chosen for.
struct ShownHint {
  std::string_view name;
  SelectionFacts facts;
};

using HintCounts = std::map<std::string, std::uint32_t>;

// The first hint of the table that fits `facts`, is not at three showings,
// has a key for every action it names, and names and tells of actions
// `actions` has available (never one this build or machine cannot carry
// out). Counted (and its count raised)
// unless `previous` is the same hint shown for facts that agree on files,
// folders and archives being there, the place and two or more marks.
std::optional<Hint> pick_hint(const SelectionFacts& facts, bool hints_on, const KeyTable& keys,
                              const ActionAvailability& actions, const std::optional<ShownHint>& previous,
                              HintCounts& counts);

// Raises the count of `name` unless it is at 3; whether it was below 3.
bool bump_hint_counter(std::string_view name, HintCounts& counts);

// The modification time of `state.json` in nanoseconds, or none.
std::optional<std::int64_t> state_file_mtime();

// The process-wide hint counter cache. `now` is the monotonic clock.
using HintClock = std::chrono::steady_clock;

// pick_hint with the counts of the cache (read again when `state.json`
// changed on disk or 30 seconds passed); a counted showing reads
// `state.json` afresh, chooses again on its counts and hands them to the
// writer (counts not written yet count as written).
std::optional<Hint> choose_and_record_hint(const SelectionFacts& facts, bool hints_on, const KeyTable& keys,
                                           const ActionAvailability& actions,
                                           const std::optional<ShownHint>& previous,
                                           HintClock::time_point now = HintClock::now());

// Whether a one-off hint ("find_scope") may show now;
// counts the showing.
bool hint_once(std::string_view name, bool enabled, HintClock::time_point now = HintClock::now());

// The writer of the counts: a job the job pump starts when counts wait and
// no writer runs (hint_counts_waiting), whose body, write_hint_counts,
// saves them until none wait (it returns at once when another writer got
// there first). A save ends with an fsync, which on a busy disk would hold
// up the key that showed the hint.
bool hint_counts_waiting();
void write_hint_counts();

// Returns once the counts handed to the writer are on disk: waits for a
// running writer, then saves what still waits on the calling thread (tests,
// and the end of the program).
void wait_for_hint_writes();

// Forgets the cache, so that the next use reads `state.json` (tests, and a
// reset of the counts).
void forget_hint_counter_cache();

}  // namespace quendral
