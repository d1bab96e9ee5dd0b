#pragma once
// A user-facing text before it is rendered: a catalog key with named
// arguments, and for plural entries the count that chooses the form.
// Only the terminal layer turns a Message into words (see core/i18n).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendral {

struct MessageArg {
  std::string name;
  std::string value;
  bool operator==(const MessageArg&) const = default;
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
  bool operator==(const Message&) const = default;
};

}  // namespace quendral
