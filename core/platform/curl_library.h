#pragma once
// libcurl opened with dlopen while requests run: the table of the functions
// used, and a holder that keeps the library open while it lives. Included
// only by the files that make requests.

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstddef>
#include <mutex>

#include "core/platform/environment_lock.h"
#include "core/platform/shared_library.h"

namespace quendral {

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
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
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
      // Opening libcurl runs its and its TLS library's start-up, and
      // curl_global_init reads settings: both read the environment.
      std::lock_guard reading(environment_lock());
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
           find_library_function(lib, "curl_easy_strerror", t.easy_strerror) &&
           find_library_function(lib, "curl_slist_append", t.slist_append) &&
           find_library_function(lib, "curl_slist_free_all", t.slist_free_all);
  }

  const CurlTable* table_ = nullptr;
};

}  // namespace quendral
