#pragma once
// Turning catalog keys into text in the current UI language. A key that no
// catalog has comes back as the key itself; nothing here fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"

namespace quendral {

// The text of `key` with its "{name}" placeholders filled from `args`.
std::string tr(std::string_view key, const std::vector<MessageArg>& args = {});

// The form of `key` that `count` calls for in the current language, with
// "{n}" set to the count (in the language's digits) and then `args` filled.
// A caller's own argument named "n" has no effect.
std::string tr_plural(std::string_view key, std::uint64_t count, const std::vector<MessageArg>& args = {});

// Fills placeholders pair by pair, in order: every "{name}" in the text so far
// becomes the value. No escaping; unknown placeholders stay as they are.
std::string fill_args(std::string_view text, const std::vector<MessageArg>& args);

}  // namespace quendral
