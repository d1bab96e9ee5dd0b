#pragma once
// What handing recordings over for transcription would take, said before
// anything is queued: how many recordings and how much sound, how long it
// takes here with which model, and what a first run must fetch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"

namespace quendral {

struct Config;

namespace helper {

struct TranscriptionQuestion {
  std::vector<std::string> recordings;  // as the helper will queue them
  Message text;
};

// Walks `items` as the helper would (folders too) and words the plan;
// `rate`: the helper's measured seconds of work per second of sound.
TranscriptionQuestion prepare_transcription_plan(const Config& config, const std::vector<std::filesystem::path>& items,
                                                 std::optional<double> rate);

}  // namespace helper
}  // namespace quendral
