#pragma once
// Operating-system errors in the user's words: the "oserr." catalog texts.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/message.h"

namespace quendral {

// The catalog key for an errno value, or nullopt when it has none.
std::optional<std::string_view> os_error_key(int errno_value);

// The catalog text for an errno value; the system's own description
// (strerror) when the catalog has none.
std::string os_error_text(int errno_value);
// The same as a message, for the screen to render.
Message os_error_message(int errno_value);

}  // namespace quendral
