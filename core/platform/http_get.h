#pragma once
// One HTTP GET through libcurl, which is opened with dlopen for the
// requests running and closed after them. The TLS libraries under libcurl
// stay mapped once opened, so the terminal program never calls this itself:
// it asks a short-lived child of its own (http_get_process.h). Blocking.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// The most of a body that is kept; a longer answer fails.
inline constexpr std::size_t kHttpBodyCap = 1 << 20;

// Fails when libcurl cannot be opened ("http.no_library"), or the request
// cannot be made or answered within `timeout` ("http.failed" with curl's
// own words). An HTTP error status is an answer, not a failure.
Result<HttpAnswer> http_get(const std::string& url, std::string_view user_agent, std::chrono::seconds timeout);

}  // namespace quendral
