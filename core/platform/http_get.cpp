#include "core/platform/http_get.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>

#include "core/platform/shared_library.h"

namespace quendral {

namespace {

// libcurl's header gives the types and option numbers; its library is
// opened here, never linked.
using Curl = CURL;

struct CurlTable {
  CURLcode (*global_init)(long) = nullptr;
  void (*global_cleanup)() = nullptr;
  Curl* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(Curl*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(Curl*) = nullptr;
  CURLcode (*easy_getinfo)(Curl*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(Curl*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
};

// libcurl and the TLS, SSH and directory libraries under it take some
// megabytes once mapped, for a request made at start and then once a day:
// they are opened for the requests running and closed after the last one.
class CurlLibrary {
 public:
  CurlLibrary() {
    std::lock_guard hold(lock());
    State& s = state();
    if (s.users == 0) {
      s.library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
      if (s.library != nullptr && !fill(s.library, s.table)) {
        dlclose(s.library);
        s.library = nullptr;
      }
      if (s.library != nullptr) s.table.global_init(CURL_GLOBAL_DEFAULT);
    }
    ++s.users;
    table_ = s.library != nullptr ? &s.table : nullptr;
  }
  ~CurlLibrary() {
    std::lock_guard hold(lock());
    State& s = state();
    if (--s.users != 0 || s.library == nullptr) return;
    s.table.global_cleanup();
    dlclose(s.library);
    s.library = nullptr;
  }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // The functions, or none when libcurl could not be opened.
  const CurlTable* table() const { return table_; }

 private:
  struct State {
    void* library = nullptr;
    CurlTable table;
    std::size_t users = 0;
  };
  static State& state() {
    static State s;
    return s;
  }
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static bool fill(void* lib, CurlTable& t) {
    return find_library_function(lib, "curl_global_init", t.global_init) &&
           find_library_function(lib, "curl_global_cleanup", t.global_cleanup) &&
           find_library_function(lib, "curl_easy_init", t.easy_init) &&
           find_library_function(lib, "curl_easy_setopt", t.easy_setopt) &&
           find_library_function(lib, "curl_easy_perform", t.easy_perform) &&
           find_library_function(lib, "curl_easy_getinfo", t.easy_getinfo) &&
           find_library_function(lib, "curl_easy_cleanup", t.easy_cleanup) &&
           find_library_function(lib, "curl_easy_strerror", t.easy_strerror);
  }

  const CurlTable* table_ = nullptr;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const std::size_t n = size * count;
  if (body->size() + n > kHttpBodyCap) return 0;  // a release answer is small; more is not one
  body->append(data, n);
  return n;
}

}  // namespace

Result<HttpAnswer> http_get(const std::string& url, std::string_view user_agent, std::chrono::seconds timeout) {
  const CurlLibrary library;
  const CurlTable* curl = library.table();
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  HttpAnswer answer;
  const std::string agent(user_agent);
  curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl->easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_body);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  curl->easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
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
