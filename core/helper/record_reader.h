#pragma once
// Reading a record from a JSON object by its table of keys, and the tag of a
// tagged message ("op" of a request, "re" of a reply).
//
// A record's members may come in any order. A name that is no key is skipped
// without a look at its value; a key given twice is refused; each key's value
// is handed to the record's own reader as it is met, and its refusal refuses
// the record. After the last member, the first required key in table order
// that did not come is refused. So exactly one error comes back: the first
// one met.

#include <bitset>
#include <cassert>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/helper/value_readers.h"

namespace quendral::helper {

struct RecordKey {
  std::string_view name;
  bool required = false;
};

inline constexpr std::size_t kMaxRecordKeys = 32;

// `take(index, value)` reads the value of keys[index]. `what` names the record
// in the error for a value that is not an object ("struct Hit").
template <class Take>
Result<void> read_record(const JsonValue& v, std::string_view what, std::span<const RecordKey> keys, Take take) {
  assert(keys.size() <= kMaxRecordKeys);
  if (v.kind != JsonValue::Kind::object) return invalid_type(v, what);
  std::bitset<kMaxRecordKeys> seen;
  for (const JsonMember& m : v.members) {
    std::size_t i = 0;
    while (i < keys.size() && keys[i].name != m.name) ++i;
    if (i == keys.size()) continue;
    if (seen[i]) return duplicate_field(keys[i].name);
    seen[i] = true;
    Result<void> r = take(i, m.value);
    if (!r) return r;
  }
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].required && !seen[i]) return missing_field(keys[i].name);
  return {};
}

// The index in `names` of the variant that the member `tag_key` of an object
// names. The tag may stand anywhere; it must come once and be a string equal
// to one of the names. `what` names the message ("internally tagged enum
// Reply") in the error for a value that is not an object.
Result<std::size_t> read_message_tag(const JsonValue& v, std::string_view what, std::string_view tag_key,
                                     std::span<const std::string_view> names);

// The index of `name` in `names`, or an unknown-variant error.
Result<std::size_t> match_name(std::string_view name, std::span<const std::string_view> names);

}  // namespace quendral::helper
