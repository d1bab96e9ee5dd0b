#pragma once
// How fast this machine multiplies 4-bit quantized weights: nanoseconds per
// multiply-add of one fixed Q4_K product, measured once per process and kept
// in chat-speed.txt with the best value of the same processor, thread count
// and program version.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/message.h"

namespace quendral {

// "<processor> × <threads> · <version>".
std::string chat_speed_fingerprint();

// Measures now (about a fifth of a second), compares with the value kept in
// `data_dir`/chat-speed.txt under the same fingerprint, keeps the smaller
// and writes it when it is new. None when neither is known.
std::optional<double> measure_chat_speed(const std::optional<std::filesystem::path>& data_dir);

// The process's estimate, measured once: the first caller measures on its
// own thread, later ones wait for it or take what it found. A caller that
// must not wait (the run loop) has it measured by a job of its own and asks
// `chat_speed_if_measured` meanwhile.
std::optional<double> chat_speed_estimate();

// The estimate when it has been measured; never starts a measurement.
std::optional<double> chat_speed_if_measured();

// The measurement has been made (whether or not it gave a value).
bool chat_speed_known();

// What the set-up says of a built-in model on this processor: the seconds
// to the first word (at least 1) and the words a second (three for every
// four tokens); from 10 s to the first word on, or when that is unknown
// (not a number), with the note that it is too slow to recommend.
Message builtin_ask_estimate_text(double tokens_per_second, double first_word_seconds);

}  // namespace quendral
