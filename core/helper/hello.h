#pragma once
// The helper's answer to a hello whose token matched: whether the program
// may use this helper, and whether the helper must leave for a newer one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/helper/helper_state.h"
#include "core/helper/reply.h"

namespace quendral::helper {

// A dotted version as numbers, one per part (empty parts included): each the
// value of the part's leading digits, 0 when it has none or they overflow.
// "2.35.0-beta.1" gives 2, 35, 0, 1; "" gives 0; "3." gives 3, 0.
std::vector<std::uint64_t> version_list(std::string_view version);

// Whether `app` is a newer version than `mine`: at the first differing
// number the larger wins; when one list begins the other the longer wins.
bool is_newer_version(std::string_view app, std::string_view mine);

// The reply, with its log line and, for a newer program, the leave flag set.
// While the helper leaves every program gets same false.
Reply::Hello answer_hello(const HelperState& state, std::string_view app_version, std::uint32_t app_protocol);

}  // namespace quendral::helper
