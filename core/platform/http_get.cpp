/*
 * Performs one blocking GET on a fresh curl handle and collects the body in memory. libcurl calls
 * keep_body for each piece that arrives, and the status is read only after the transfer has
 * succeeded.
 */
#include "core/platform/http_get.h"

#include "core/platform/curl_library.h"

namespace quendral {

namespace {

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const std::size_t n = size * count;
  // Returning fewer bytes than were handed over makes curl abort with a write error, so http_get
  // reports "http.failed" and drops the partial body. A body of exactly kHttpBodyCap bytes still
  // passes.
  if (body->size() + n > kHttpBodyCap) return 0;  // a release answer is small; more is not one
  body->append(data, n);
  return n;
}

}  // namespace

Result<HttpAnswer> http_get(const std::string& url, std::string_view user_agent, std::chrono::seconds timeout) {
  // Declared first so that it outlives every use of `curl` and `handle` below.
  const CurlLibrary library;
  const CurlTable* curl = library.table();
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  HttpAnswer answer;
  // A string_view need not end in a null byte, which curl expects of this option.
  const std::string agent(user_agent);
  curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl->easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_body);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  curl->easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // Keeps curl from using signals for its time-outs, which would be unsafe with several threads.
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl->easy_perform(handle);
  if (code != CURLE_OK) {
    std::string why = curl->easy_strerror(code);
    curl->easy_cleanup(handle);
    return Error::message("http.failed", {{"why", why}});
  }
  curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl->easy_cleanup(handle);
  return answer;
}

}  // namespace quendral
