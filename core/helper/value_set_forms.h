#pragma once
// The two JSON forms of the protocol's closed sets of named values.
//
// Name-keyed (the name index's state, the document server's state, the
// transcription worker's state): a plain member is its name as a string,
// "ready"; a member with a detail is an object of one member named after it,
// {"failed":"why"}. A plain member may also come as {"ready":null} or
// {"ready":{}}.
//
// Tag and detail (why a kind of search is off, why meaning runs on the
// processor): an object whose tag member names the member and whose member
// "detail" holds the detail, {"off":"not_read","detail":"/x"}, in either
// order, other members skipped. The tag may also be {"not_read":null}.
//
// Names are matched byte for byte; no set takes a name it does not know.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/helper/value_readers.h"

namespace quendral::helper {

// A member found by name, with the value of its detail when the line gave
// one (nullptr otherwise).
struct NamedMember {
  std::size_t index = 0;
  const JsonValue* detail = nullptr;
  bool tagged = false;  // read in the tag-and-detail form
};

// `what` names the set in the error for a value of another kind.
Result<NamedMember> read_name_keyed(const JsonValue& v, std::span<const std::string_view> names,
                                    std::string_view what);
Result<NamedMember> read_tag_and_detail(const JsonValue& v, std::string_view tag_key,
                                        std::span<const std::string_view> names, std::string_view what);

// A plain member: no detail, or null; in the name-keyed form also {}.
// `variant` names it in the error ("unit variant Off::text_off").
Result<void> check_plain(const NamedMember& m, std::string_view variant);
// A member with a detail: the detail must be there.
Result<const JsonValue*> required_detail(const NamedMember& m, std::string_view variant);

}  // namespace quendral::helper
