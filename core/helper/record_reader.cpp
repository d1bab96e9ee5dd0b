/*
 * Looks names up in a fixed list and finds the tag of a tagged message with that lookup. The index
 * returned is the position in the caller's list, which the caller turns into a kind.
 */
#include "core/helper/record_reader.h"

namespace quendral::helper {

Result<std::size_t> match_name(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return unknown_variant(name, names);
}

Result<std::size_t> read_message_tag(const JsonValue& v, std::string_view what, std::string_view tag_key,
                                     std::span<const std::string_view> names) {
  if (v.kind != JsonValue::Kind::object) return invalid_type(v, what);
  bool found = false;
  std::size_t index = 0;
  for (const JsonMember& m : v.members) {
    if (m.name != tag_key) continue;
    // The loop goes on after the tag is found, so a second one is refused even when it has the
    // same value.
    if (found) return duplicate_field(tag_key);
    if (m.value.kind != JsonValue::Kind::string) return invalid_type(m.value, "variant identifier");
    auto i = match_name(m.value.text, names);
    if (!i) return i;
    found = true;
    index = *i;
  }
  if (!found) return missing_field(tag_key);
  return index;
}

}  // namespace quendral::helper
