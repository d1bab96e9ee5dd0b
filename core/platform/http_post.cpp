#include "core/platform/http_post.h"

#include "core/platform/curl_library.h"

namespace quendral {
namespace {

// Vectors of a few dozen passages fit many times over.
constexpr std::size_t kPostAnswerCap = std::size_t{64} << 20;

std::size_t keep_post_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const std::size_t n = size * count;
  if (body->size() + n > kPostAnswerCap) return 0;
  body->append(data, n);
  return n;
}

struct CappedBody {
  std::string* body = nullptr;
  std::size_t cap = 0;
};

std::size_t keep_capped_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto* kept = static_cast<CappedBody*>(out);
  const std::size_t n = size * count;
  if (kept->body->size() + n > kept->cap) return 0;
  kept->body->append(data, n);
  return n;
}

struct StreamedAnswer {
  const CurlTable* curl = nullptr;
  Curl* handle = nullptr;
  const std::function<bool(long, std::string_view)>* on_data = nullptr;
  bool stopped = false;
  bool heard = false;
};

std::size_t pass_streamed_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto* answer = static_cast<StreamedAnswer*>(out);
  const std::size_t n = size * count;
  long status = 0;
  answer->curl->easy_getinfo(answer->handle, CURLINFO_RESPONSE_CODE, &status);
  answer->heard = true;
  if (!(*answer->on_data)(status, std::string_view(data, n))) {
    answer->stopped = true;
    return 0;
  }
  return n;
}

// What every POST of a client sets: the address, the protocols, the user
// agent, the headers and the body.
void set_post(const CurlTable& curl, Curl* handle, const std::string& url, curl_slist* headers,
              const std::string& user_agent, std::string_view body) {
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl.easy_setopt(handle, CURLOPT_POST, 1L);
  curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
}

}  // namespace

struct HttpClient::Library {
  CurlLibrary curl;
};

HttpClient::HttpClient(std::string user_agent, std::chrono::milliseconds timeout)
    : library_(std::make_unique<Library>()), user_agent_(std::move(user_agent)), timeout_(timeout) {}

HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::post(const std::string& url, const std::vector<std::string>& headers,
                                    std::string_view body) const {
  const CurlTable* curl = library_->curl.table();
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl->slist_append(list, header.c_str());
  HttpAnswer answer;
  set_post(*curl, handle, url, list, user_agent_, body);
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_post_answer);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl->easy_perform(handle);
  if (code == CURLE_OK) curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  const std::string why = code == CURLE_OK ? std::string() : curl->easy_strerror(code);
  curl->easy_cleanup(handle);
  curl->slist_free_all(list);
  if (code != CURLE_OK) return Error::message("http.failed", {{"why", why}});
  return answer;
}

Result<HttpAnswer> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                   std::size_t cap) const {
  const CurlTable* curl = library_->curl.table();
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl->slist_append(list, header.c_str());
  HttpAnswer answer;
  CappedBody kept{&answer.body, cap};
  curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(handle, CURLOPT_USERAGENT, user_agent_.c_str());
  curl->easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_capped_answer);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &kept);
  curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl->easy_perform(handle);
  if (code == CURLE_OK) curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  const std::string why = code == CURLE_OK ? std::string() : curl->easy_strerror(code);
  curl->easy_cleanup(handle);
  curl->slist_free_all(list);
  if (code != CURLE_OK) return Error::message("http.failed", {{"why", why}});
  return answer;
}

Result<long> HttpClient::post_streaming(const std::string& url, const std::vector<std::string>& headers,
                                        std::string_view body, std::chrono::seconds connect_timeout,
                                        const std::function<bool(long, std::string_view)>& on_data) const {
  const CurlTable* curl = library_->curl.table();
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl->slist_append(list, header.c_str());
  StreamedAnswer answer{curl, handle, &on_data};
  set_post(*curl, handle, url, list, user_agent_, body);
  curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &pass_streamed_answer);
  curl->easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout.count()));
  curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl->easy_perform(handle);
  long status = 0;
  if (code == CURLE_OK) curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  const std::string why = code == CURLE_OK ? std::string() : curl->easy_strerror(code);
  curl->easy_cleanup(handle);
  curl->slist_free_all(list);
  if (answer.stopped) return Error::message("http.stopped");
  if (code != CURLE_OK) return Error::message("http.failed", {{"why", why}});
  if (!answer.heard && !on_data(status, {})) return Error::message("http.stopped");
  return status;
}

}  // namespace quendral
