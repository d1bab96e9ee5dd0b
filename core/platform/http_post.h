#pragma once
// A client for JSON requests to one server (model servers): libcurl stays
// open while the client lives, only http and https are spoken, and every
// request has the client's user agent (none when it is empty) and
// whole-request time-out. Blocking;
// one client may be used from several threads at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/platform/http_get.h"

namespace quendral {

class HttpClient {
 public:
  HttpClient(std::string user_agent, std::chrono::milliseconds timeout);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POSTs `body` with the given headers ("Name: value"). Fails when libcurl
  // cannot be opened ("http.no_library") or the request cannot be made or
  // answered in time ("http.failed" with curl's own words in "why"); an
  // HTTP error status is an answer. A `limit` takes the place of the
  // client's time-out for this request.
  Result<HttpAnswer> post(const std::string& url, const std::vector<std::string>& headers, std::string_view body,
                          std::optional<std::chrono::milliseconds> limit = std::nullopt) const;

  // GETs `url` with the given headers, keeping at most `cap` bytes of the
  // body (a longer body fails the request); failures as for post.
  Result<HttpAnswer> get(const std::string& url, const std::vector<std::string>& headers, std::size_t cap) const;

  // POSTs `body` and hands the answer on as it arrives, on the calling
  // thread: `on_data` gets the status and each piece of the body (the
  // status alone, with no bytes, when the body is empty); false ends the
  // request ("http.stopped"). A body that the connection's end or failure
  // cut short fails with "http.cut_short" (curl's words in "why"). The
  // connection must be made within `connect_timeout`; the whole request
  // within the client's time-out.
  Result<long> post_streaming(const std::string& url, const std::vector<std::string>& headers,
                              std::string_view body, std::chrono::seconds connect_timeout,
                              const std::function<bool(long status, std::string_view bytes)>& on_data) const;

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  std::string user_agent_;
  std::chrono::milliseconds timeout_;
};

}  // namespace quendral
