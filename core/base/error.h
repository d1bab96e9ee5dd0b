#pragma once
// Errors are values: a catalog message, the `Stopped` marker, or an I/O
// error (an errno value, or kind "other" wrapping an inner error), each with
// an optional cause. A stop is found by type anywhere in the chain.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"

namespace quendral {

enum class ErrorKind {
  Message,  // a catalog key with arguments
  Stopped,  // the user stopped the work
  Io,       // an operating-system error, or kind "other" carrying an inner error
};

enum class IoKind { Os, Other, InvalidInput, NotFound, AlreadyExists };

class Error {
 public:
  // A catalog message ("config.bad_value", {{"line","3"}}).
  static Error message(std::string key, std::vector<MessageArg> args = {});
  static Error message(Message m);
  // The bare `Stopped` value; its display text is the catalog's "stop.stopped".
  static Error stopped();
  // An operating-system error from an errno value; `detail` says what it was
  // doing to what (a path, usually) and may be empty.
  static Error os(int errno_value, std::string detail = {});
  // An I/O error of a kind other than an errno value, with an optional
  // detail (a path or a name, never words for the user).
  static Error io(IoKind kind, std::string detail = {});
  // An I/O error of a kind other than an errno value whose text is a catalog
  // message (kind Os counts as Other: without an errno value there is no
  // system text).
  static Error io(IoKind kind, Message message);

  ErrorKind kind() const { return kind_; }
  IoKind io_kind() const { return io_kind_; }
  int os_code() const { return os_code_; }
  const Message& msg() const { return msg_; }
  const std::string& detail() const { return detail_; }

  // The error this one wraps or was caused by, or nullptr.
  const Error* cause() const { return cause_.get(); }
  Error with_cause(Error cause) const;
  // Wraps `this` as the cause of a new message error.
  Error context(std::string key, std::vector<MessageArg> args = {}) const;

  bool is_stopped() const;  // `Stopped` anywhere in the chain
  // A short text for logs and tests, never shown to the user as is.
  std::string debug_text() const;

 private:
  ErrorKind kind_ = ErrorKind::Message;
  IoKind io_kind_ = IoKind::Os;
  int os_code_ = 0;
  Message msg_;
  std::string detail_;
  std::shared_ptr<const Error> cause_;
};

// The I/O form of a stop: an I/O error of kind "other" whose inner error is
// `Stopped`. Each call makes a new value.
Error stopped_io_error();

// An argument of a message whose value is an error, rendered with it.
MessageArg error_arg(std::string name, Error error);

// The error as a message of its own, for lists of messages ("path: why"):
// rendered as the error is.
Message error_message(Error error);

}  // namespace quendral
