/*
 * Builds error values and walks their cause chains. Each factory starts from a default Error and
 * fills in the fields its kind uses. Adding a cause or context leaves the original untouched and
 * returns a new value that holds the cause through a shared pointer to const. The stop test and
 * the debug text follow those links from the outermost error inward.
 */
#include "core/base/error.h"

#include <cstring>

namespace quendral {

Error Error::message(std::string key, std::vector<MessageArg> args) {
  return message(Message(std::move(key), std::move(args)));
}

Error Error::message(Message m) {
  Error e;
  e.kind_ = ErrorKind::Message;
  e.msg_ = std::move(m);
  return e;
}

Error Error::stopped() {
  Error e;
  e.kind_ = ErrorKind::Stopped;
  return e;
}

Error Error::os(int errno_value, std::string detail) {
  Error e;
  e.kind_ = ErrorKind::Io;
  e.io_kind_ = IoKind::Os;
  e.os_code_ = errno_value;
  e.detail_ = std::move(detail);
  return e;
}

Error Error::io(IoKind kind, std::string detail) {
  Error e;
  e.kind_ = ErrorKind::Io;
  e.io_kind_ = kind;
  e.detail_ = std::move(detail);
  return e;
}

// The message becomes the cause, so msg() of the result itself stays empty and a reader has to
// follow cause().
Error Error::io(IoKind kind, Message message) {
  return io(kind == IoKind::Os ? IoKind::Other : kind).with_cause(Error::message(std::move(message)));
}

// A cause the copy already had is replaced, not chained; context() loses nothing, as it starts
// from a fresh message error.
Error Error::with_cause(Error cause) const {
  Error e = *this;
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::context(std::string key, std::vector<MessageArg> args) const {
  return Error::message(std::move(key), std::move(args)).with_cause(*this);
}

bool Error::is_stopped() const {
  for (const Error* e = this; e != nullptr; e = e->cause())
    if (e->kind_ == ErrorKind::Stopped) return true;
  return false;
}

// Outermost error first: what stopped_io_error() makes reads "I/O error: Stopped".
std::string Error::debug_text() const {
  std::string out;
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (!out.empty()) out += ": ";
    switch (e->kind_) {
      case ErrorKind::Stopped:
        out += "Stopped";
        break;
      case ErrorKind::Message:
        out += e->msg_.key;
        // A message argument shows only its key, an error argument its whole chain in parentheses.
        for (const auto& a : e->msg_.args)
          out += " " + a.name + "=" + (a.message ? a.message->key : a.error ? "(" + a.error->debug_text() + ")" : a.value);
        break;
      case ErrorKind::Io:
        if (e->io_kind_ == IoKind::Os) {
          out += std::strerror(e->os_code_);
          if (!e->detail_.empty()) out += " (" + e->detail_ + ")";
        } else {
          out += e->detail_.empty() ? std::string("I/O error") : e->detail_;
        }
        break;
    }
  }
  return out;
}

MessageArg error_arg(std::string name, Error error) {
  MessageArg arg{std::move(name), std::string()};
  arg.error = std::make_shared<const Error>(std::move(error));
  return arg;
}

Error stopped_io_error() { return Error::io(IoKind::Other).with_cause(Error::stopped()); }

Message error_message(Error error) { return Message("oserr.as_given", {error_arg("error", std::move(error))}); }

}  // namespace quendral
