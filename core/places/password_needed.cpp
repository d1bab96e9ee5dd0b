/*
 * Tells whether an error asks for a password by searching its cause chain, and at each link the
 * message's key and arguments, for one key. The two searches call each other, so nesting of any
 * depth is followed.
 */
#include "core/places/password_needed.h"

namespace quendral {

namespace {

constexpr const char* kLockedKey = "archive.locked";

bool message_needs_password(const Message& message);

// The error, its causes, and the errors and messages their texts are made of.
bool error_needs_password(const Error& error) {
  // The error itself is tested first, then each cause.
  for (const Error* at = &error; at != nullptr; at = at->cause())
    if (message_needs_password(at->msg())) return true;
  return false;
}

bool message_needs_password(const Message& message) {
  if (message.key == kLockedKey) return true;
  for (const MessageArg& arg : message.args) {
    if (arg.error && error_needs_password(*arg.error)) return true;
    if (arg.message && message_needs_password(*arg.message)) return true;
  }
  return false;
}

}  // namespace

Error password_needed_error() { return Error::io(IoKind::Other, Message(kLockedKey)); }

bool needs_password(const Error& error) { return error_needs_password(error); }

}  // namespace quendral
