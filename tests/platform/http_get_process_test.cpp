#include "core/platform/http_get_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_answer_server.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// What a request gave, in one comparable value.
std::string outcome_of(const Result<HttpAnswer>& answer) {
  if (answer) return "status " + std::to_string(answer->status) + ", body " + answer->body;
  const Message& m = answer.error().msg();
  const std::string* why = m.arg("why");
  return m.key + (why != nullptr ? ": " + *why : std::string());
}

TEST(HttpGetInChild, GivesWhatTheRequestInTheProgramGives) {
  struct Case {
    const char* what;
    std::optional<std::string> response;  // none: nobody listens
    std::string expected_start;
  };
  const std::vector<Case> cases = {
      {"an answer", testing::http_response(200, R"({"tag_name": "v2.35.0"})"), "status 200, body {\"tag_name\""},
      {"an HTTP error is an answer", testing::http_response(404, "gone"), "status 404, body gone"},
      {"an empty body", testing::http_response(204, ""), "status 204, body "},
      {"a body past the cap", testing::http_response(200, std::string(kHttpBodyCap + 1, 'x')), "http.failed: "},
      {"closed without an answer", std::string(), "http.failed: "},
      {"refused", std::nullopt, "http.failed: "},
  };
  for (const Case& c : cases) {
    std::optional<testing::OneAnswerServer> server;
    std::string url = "http://127.0.0.1:1/";
    if (c.response) {
      server.emplace(*c.response);
      url = server->url();
    }
    const std::string in_child = outcome_of(http_get_in_child(QUENDRAL_BINARY, url, "quendral/2.34.0", 5s));
    EXPECT_TRUE(in_child.starts_with(c.expected_start)) << c.what << ": " << in_child.substr(0, 200);
    // The same words as the request made in this process, curl's own
    // reasons included.
    EXPECT_EQ(in_child, outcome_of(http_get(url, "quendral/2.34.0", 5s))) << c.what;
    if (server) {
      EXPECT_NE(server->last_request().find("User-Agent: quendral/2.34.0\r\n"), std::string::npos) << c.what;
    }
  }
}

// A stand-in for the program, as a script in `dir`.
std::string stand_in(const testing::ScratchDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TEST(HttpGetInChild, AChildThatGivesNoAnswerIsAFailure) {
  testing::ScratchDir dir;
  struct Case {
    std::string program;
    std::string expected_key;
  };
  const std::vector<Case> cases = {
      {stand_in(dir, "garbled", "echo 'Hello there'"), "http.no_answer"},
      {stand_in(dir, "no-line", "printf 'answered 200'"), "http.no_answer"},
      {stand_in(dir, "bad-status", "printf 'answered twelve\\nbody'"), "http.no_answer"},
      {stand_in(dir, "killed", "printf 'answered 200\\nhalf a bo'; kill -9 $$"), "http.no_answer"},
      {stand_in(dir, "disagrees", "printf 'answered 200\\nbody'; exit 1"), "http.no_answer"},
      {(dir / "missing").string(), "http.failed"},
  };
  for (const Case& c : cases) {
    const Result<HttpAnswer> answer = http_get_in_child(c.program, "http://127.0.0.1:1/", "ua", 5s);
    ASSERT_FALSE(answer) << c.program;
    EXPECT_EQ(answer.error().msg().key, c.expected_key) << c.program;
  }
}

TEST(HttpGetInChild, AChildThatHangsIsKilledSoonAfterTheTimeOut) {
  testing::ScratchDir dir;
  const std::string program = stand_in(dir, "hangs", "exec sleep 60");
  const auto start = std::chrono::steady_clock::now();
  const Result<HttpAnswer> answer = http_get_in_child(program, "http://127.0.0.1:1/", "ua", 1s);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().msg().key, "http.failed");
  EXPECT_LT(took, 20s);
}

TEST(HttpGetInChild, TheChildRefusesACommandLineItDoesNotKnow) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--http-get"},
           {"--http-get", "http://127.0.0.1:1/", "ua"},
           {"--http-get", "http://127.0.0.1:1/", "ua", "five"},
           {"--http-get", "http://127.0.0.1:1/", "ua", "0"},
       })
    EXPECT_EQ(http_get_process_main(args), 2) << args.size();
}

}  // namespace
}  // namespace quendral
