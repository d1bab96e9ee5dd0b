// The model servers of the fuzz targets: every request of a client is
// answered with the status and body the target put in place, so the readers
// of the servers' answers see whatever the fuzzer makes, without a network.
// The address in a failure's words is shown as it stands: the reader of
// version-control output that takes credentials out stays out of the build.
// Ollama's own address is the usual one: the meaning engine, which moves it
// for the tests' stand-ins, stays out of the build too.
#include "tests/fuzz/server_answers_stub.h"

#include "core/meaning/meaning_engine.h"
#include "core/platform/http_post.h"
#include "core/vcs/status_line.h"

namespace quendral {

std::string vcs::url_without_credentials(std::string_view url) { return std::string(url); }

std::string default_ollama_url() { return "http://localhost:11434"; }

ServerAnswerStub& server_answer_stub() {
  static ServerAnswerStub stub;
  return stub;
}

struct HttpClient::Library {};

HttpClient::HttpClient(std::string user_agent, std::chrono::milliseconds timeout)
    : library_(std::make_unique<Library>()), user_agent_(std::move(user_agent)), timeout_(timeout) {}
HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::post(const std::string&, const std::vector<std::string>&, std::string_view,
                                    std::optional<std::chrono::milliseconds>) const {
  return HttpAnswer{server_answer_stub().status, server_answer_stub().body};
}

Result<HttpAnswer> HttpClient::get(const std::string&, const std::vector<std::string>&, std::size_t cap) const {
  if (server_answer_stub().body.size() > cap) return Error::message("http.failed");
  return HttpAnswer{server_answer_stub().status, server_answer_stub().body};
}

Result<long> HttpClient::post_streaming(const std::string&, const std::vector<std::string>&, std::string_view,
                                        std::chrono::seconds,
                                        const std::function<bool(long, std::string_view)>& on_data) const {
  (void)on_data(server_answer_stub().status, server_answer_stub().body);
  return server_answer_stub().status;
}

}  // namespace quendral
