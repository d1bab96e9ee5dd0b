#pragma once
// The standard reason phrase of an HTTP status, as error texts show it
// after the number.

#include <string_view>

namespace quendral {

// "Not Found" for 404; "<unknown status code>" for a status without a
// registered phrase.
std::string_view http_reason_phrase(long status);

}  // namespace quendral
