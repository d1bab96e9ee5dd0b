#pragma once
// Messages and errors as the user reads them, for the terminal layer and the
// one-shot commands. Core code hands out keys; only they render.

#include <string>

#include "core/base/error.h"
#include "core/base/message.h"

namespace quendral {

// `tr`, or `tr_plural` when the message carries a count.
std::string render(const Message& message);

// An error's text: "Stopped" (stop.stopped) when a stop lies anywhere in its
// chain; otherwise its own text followed by those of its causes, joined by
// ": ". An operating-system error reads "<detail>: <oserr text>".
std::string render(const Error& error);

}  // namespace quendral
