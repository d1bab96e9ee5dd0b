#pragma once
// One HTTP GET through libcurl, which is opened with dlopen for the
// requests running and closed after them (start-up never maps it, and a
// program left open does not keep it). Blocking: call it from a job's
// thread.

#include <chrono>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// Fails when libcurl cannot be opened ("http.no_library"), or the request
// cannot be made or answered within `timeout` ("http.failed" with curl's
// own words). An HTTP error status is an answer, not a failure.
Result<HttpAnswer> http_get(const std::string& url, std::string_view user_agent, std::chrono::seconds timeout);

}  // namespace quendral
