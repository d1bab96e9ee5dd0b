#pragma once
// A user-facing text before it is rendered: a catalog key with named
// arguments, and for plural entries the count that chooses the form. An
// argument is a text as it stands, or a message or an error of its own that
// is rendered with the whole. Only the terminal layer turns a Message into words (see
// core/i18n).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

struct Message;
class Error;

struct MessageArg {
  std::string name;
  std::string value;
  // Set: the argument is this message, rendered in place of `value`.
  std::shared_ptr<const Message> message = nullptr;
  // Set: the argument is this error, rendered in place of `value`
  // (error_arg of core/base/error.h).
  std::shared_ptr<const Error> error = nullptr;
  bool operator==(const MessageArg& other) const;
};

struct Message {
  std::string key;
  std::vector<MessageArg> args;
  std::optional<std::uint64_t> count;  // set: a plural entry chosen by this count

  Message() = default;
  explicit Message(std::string k, std::vector<MessageArg> a = {})
      : key(std::move(k)), args(std::move(a)) {}
  static Message plural(std::string k, std::uint64_t n, std::vector<MessageArg> a = {}) {
    Message m(std::move(k), std::move(a));
    m.count = n;
    return m;
  }
  // The value of the argument called `name`, or nullptr.
  const std::string* arg(std::string_view name) const {
    for (const auto& a : args)
      if (a.name == name) return &a.value;
    return nullptr;
  }
  // A text that is already words (a file name, a tool's own report): it is
  // shown as it stands.
  static Message as_is(std::string text) { return Message(std::string(), {{"text", std::move(text)}}); }
  bool is_as_is() const { return key.empty(); }
  bool operator==(const Message&) const = default;
};

// An argument whose value is a message of its own.
inline MessageArg message_arg(std::string name, Message message) {
  return {std::move(name), std::string(), std::make_shared<const Message>(std::move(message))};
}

// A size in bytes as a message argument; it is rendered with its units in
// the UI language ("10.0 KB").
inline constexpr const char* kSizeMessageKey = "size.with_units";
inline Message size_message(std::uint64_t bytes) { return Message(kSizeMessageKey, {{"bytes", std::to_string(bytes)}}); }

inline bool MessageArg::operator==(const MessageArg& other) const {
  if (name != other.name || value != other.value || error != other.error) return false;
  if (message == other.message) return true;
  return message && other.message && *message == *other.message;
}

}  // namespace quendral
