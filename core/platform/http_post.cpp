/*
 * Sends the requests of HttpClient through one shared routine, perform, which makes a new curl
 * handle each time, so requests running at once share only the library's function table. Each
 * public method passes perform a callback that adds its own options, above all the write function
 * that receives the body. Those write functions either store the bytes under a cap or hand them
 * straight to the caller. Afterwards the method turns curl's result code into an answer or an
 * error key.
 */
#include "core/platform/http_post.h"

#include "core/platform/curl_library.h"

namespace quendral {
namespace {

// Vectors of a few dozen passages fit many times over.
constexpr std::size_t kPostAnswerCap = std::size_t{64} << 20;

// Refuses a piece that would pass the cap by returning 0, which curl treats as a write error; post
// then fails with "http.failed".
std::size_t keep_post_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const std::size_t n = size * count;
  if (body->size() + n > kPostAnswerCap) return 0;
  body->append(data, n);
  return n;
}

// Carries the destination and its limit through curl's single user pointer.
struct CappedBody {
  std::string* body = nullptr;
  std::size_t cap = 0;
};

// Checks before it appends, so the body never exceeds the cap: with a cap of 10 and 8 bytes held,
// a piece of 2 is kept and a piece of 3 ends the request.
std::size_t keep_capped_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto* kept = static_cast<CappedBody*>(out);
  const std::size_t n = size * count;
  if (kept->body->size() + n > kept->cap) return 0;
  kept->body->append(data, n);
  return n;
}

// State shared between post_streaming and its write function. `stopped` and `heard` let
// post_streaming tell the caller's own stop, and a break in mid-body, from other failures after
// curl returns.
struct StreamedAnswer {
  const CurlTable* curl = nullptr;
  Curl* handle = nullptr;
  const std::function<bool(long, std::string_view)>* on_data = nullptr;
  bool stopped = false;
  bool heard = false;
};

// Curl calls this while easy_perform runs. The status can already be read here, since the headers
// come before the body.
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

// Gives a request its body and makes it a POST.
void set_post_body(const CurlTable& curl, Curl* handle, std::string_view body) {
  curl.easy_setopt(handle, CURLOPT_POST, 1L);
  // Curl keeps this pointer without copying, so the bytes must stay valid until easy_perform
  // returns.
  curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  // Given explicitly because curl would otherwise measure the body up to a null byte, which a
  // string_view may not have.
  curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
}

// Holds a finished attempt, successful or not. A Result error from perform means only that no
// handle could be had; transfer failures are in `code`, for each method to judge.
struct Performed {
  CURLcode code = CURLE_OK;
  long status = 0;   // when the request was answered
  std::string why;  // curl's own words when it was not
};

// Makes one request with what every request of a client has: the address,
// http or https only, the user agent, the headers and the time-out; `set`
// adds the rest (the body, where the answer goes).
Result<Performed> perform(const CurlTable* curl, const std::string& url, const std::vector<std::string>& headers,
                          const std::string& user_agent, std::chrono::milliseconds timeout,
                          const std::function<void(const CurlTable&, Curl*)>& set) {
  if (curl == nullptr) return Error::message("http.no_library");
  Curl* handle = curl->easy_init();
  if (handle == nullptr) return Error::message("http.no_library");
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl->slist_append(list, header.c_str());
  curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Redirects are not followed, as curl does so only when asked: a 302 comes back to the caller as
  // the answer's status.
  curl->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!user_agent.empty()) curl->easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  curl->easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  set(*curl, handle);
  Performed done;
  done.code = curl->easy_perform(handle);
  // The words are copied into `why`, so they do not depend on the handle freed below.
  if (done.code == CURLE_OK)
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &done.status);
  else
    done.why = curl->easy_strerror(done.code);
  curl->easy_cleanup(handle);
  // Curl does not copy the header list, so it is freed only when the transfer and the handle are
  // done with it. A null list, from no headers, is accepted.
  curl->slist_free_all(list);
  return done;
}

}  // namespace

// Defined here so that the header need not know CurlLibrary.
struct HttpClient::Library {
  CurlLibrary curl;
};

HttpClient::HttpClient(std::string user_agent, std::chrono::milliseconds timeout)
    : library_(std::make_unique<Library>()), user_agent_(std::move(user_agent)), timeout_(timeout) {}

// Has to stand after the definition of Library: the unique_ptr needs the complete type to delete
// it.
HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::post(const std::string& url, const std::vector<std::string>& headers,
                                    std::string_view body, std::optional<std::chrono::milliseconds> limit) const {
  HttpAnswer answer;
  auto done = perform(library_->curl.table(), url, headers, user_agent_, limit.value_or(timeout_),
                      [&](const CurlTable& curl, Curl* handle) {
                        // `body` and `answer` are used through raw pointers, which holds because
                        // perform returns only after the transfer has ended.
                        set_post_body(curl, handle, body);
                        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_post_answer);
                        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
                      });
  if (!done) return std::move(done).error();
  if (done->code != CURLE_OK) return Error::message("http.failed", {{"why", done->why}});
  answer.status = done->status;
  return answer;
}

Result<HttpAnswer> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                   std::size_t cap) const {
  HttpAnswer answer;
  // Points into `answer`, so both must live until perform returns.
  CappedBody kept{&answer.body, cap};
  auto done = perform(library_->curl.table(), url, headers, user_agent_, timeout_,
                      [&](const CurlTable& curl, Curl* handle) {
                        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_capped_answer);
                        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &kept);
                      });
  if (!done) return std::move(done).error();
  if (done->code != CURLE_OK) return Error::message("http.failed", {{"why", done->why}});
  answer.status = done->status;
  return answer;
}

Result<long> HttpClient::post_streaming(const std::string& url, const std::vector<std::string>& headers,
                                        std::string_view body, std::chrono::seconds connect_timeout,
                                        const std::function<bool(long, std::string_view)>& on_data) const {
  // The handle does not exist yet; the callback below fills it in before the transfer starts, and
  // pass_streamed_answer needs it to read the status.
  StreamedAnswer answer{library_->curl.table(), nullptr, &on_data};
  auto done = perform(library_->curl.table(), url, headers, user_agent_, timeout_,
                      [&](const CurlTable& curl, Curl* handle) {
                        answer.handle = handle;
                        set_post_body(curl, handle, body);
                        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &pass_streamed_answer);
                        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
                        // Bounds only the connection phase, so an unreachable server can fail
                        // early while a slow answer keeps the client's longer time-out.
                        curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout.count()));
                      });
  if (!done) return std::move(done).error();
  // Comes before the checks of curl's code, because a stop by the caller also shows up there as a
  // write error.
  if (answer.stopped) return Error::message("http.stopped");
  // The connection closed, or broke, while the body came.
  const bool cut = answer.heard && (done->code == CURLE_PARTIAL_FILE || done->code == CURLE_RECV_ERROR);
  // The same two codes before any byte has arrived are reported as "http.failed" instead, so
  // "http.cut_short" tells the caller that on_data has already been given part of the body.
  if (cut) return Error::message("http.cut_short", {{"why", done->why}});
  if (done->code != CURLE_OK) return Error::message("http.failed", {{"why", done->why}});
  // No write call came, so the body was empty. The caller hears the status once here and can still
  // refuse it.
  if (!answer.heard && !on_data(done->status, {})) return Error::message("http.stopped");
  return done->status;
}

}  // namespace quendral
