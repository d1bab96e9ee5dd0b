#pragma once
// The memory a language model needs to load with a working context, and
// whether that fits this machine's graphics card or its memory: the last
// two lines of a model file's facts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/model_facts.h"
#include "core/places/fact_row.h"

namespace quendral {

struct MachineMemory {
  std::uint64_t ram_gb = 0;  // 0: not known
  struct Card {
    std::string name;
    std::uint64_t gb = 0;
  };
  std::optional<Card> gpu;  // only a card whose memory is known
};

// Learned on the first call (through detect_gpus) and kept for the process;
// concurrent first callers wait for the one answer.
const MachineMemory& machine_memory();

// "Memory to load" and "On this machine", or no lines when the weights'
// size is not known.
std::vector<FactRow> memory_fit_lines(const ModelFacts& facts);
std::vector<FactRow> memory_fit_lines(const ModelFacts& facts, const MachineMemory& machine);

}  // namespace quendral
