// Ask's chat call against model servers on loopback: both wire formats,
// the request each gets, the limits, the errors and a stop while the
// server has not answered yet.

#include "core/meaning/ask_chat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/i18n/render.h"
#include "tests/support/fake_embed_server.h"

namespace quendral {
namespace {

using testing::FakeEmbedServer;
using testing::FakeRequest;

SearchConfig chat_settings(const std::string& url, bool openai, std::string model = "qwen3:8b") {
  SearchConfig search;
  search.meaning_engine = openai ? "openai" : "ollama";
  search.meaning_url = url;
  search.ask_model = std::move(model);
  return search;
}

struct Answer {
  std::string text;
  std::vector<std::string> pieces;
  std::optional<std::string> error;
};

Answer ask(const SearchConfig& search, const std::string& question = "Who?",
           const std::vector<AskSource>& sources = {}, const std::vector<AskTurn>& earlier = {}) {
  Answer answer;
  Result<void> result = ask_chat_model(search, question, earlier, sources, [&](std::string_view piece) {
    if (!piece.empty()) answer.pieces.emplace_back(piece);
    answer.text += piece;
    return true;
  });
  if (!result) answer.error = render(result.error());
  return answer;
}

FakeEmbedServer::Answer chat_answer(int status, std::string body) {
  return [status, body](const FakeRequest&) { return std::pair{status, body}; };
}

TEST(AskChat, OllamaStreamEndsAtDoneAndMarksACutAnswer) {
  FakeEmbedServer server(chat_answer(200,
                               "{\"message\":{\"content\":\"<think>hmm</think>The rocket\"}}\n"
                               "\n"
                               "{\"message\":{\"content\":\" is Tern.\"},\"done\":true,\"done_reason\":\"length\"}\n"
                               "{\"message\":{\"content\":\"never\"}}\n"));
  const Answer answer = ask(chat_settings(server.url(), false));
  EXPECT_FALSE(answer.error) << *answer.error;
  EXPECT_EQ(answer.text, "The rocket is Tern. \xE2\x80\xA6");
  ASSERT_EQ(server.requests().size(), 1u);
  const FakeRequest request = server.requests()[0];
  EXPECT_NE(request.head.find("POST /api/chat "), std::string::npos);
  EXPECT_EQ(request.body.at("think"), false);
  EXPECT_EQ(request.body.at("options").at("num_ctx"), 8192);
  EXPECT_EQ(request.body.at("options").at("num_predict"), 1024);
  EXPECT_FALSE(request.body.contains("max_tokens"));
  EXPECT_EQ(request.body.at("messages").back().at("content"), "Who?");  // no /no_think on Ollama
}

TEST(AskChat, OpenAiStreamReadsOnlyDataLinesAndStopsAtDone) {
  FakeEmbedServer server(chat_answer(200,
                               ": a comment\r\n"
                               "event: message\r\n"
                               "\r\n"
                               "data: {\"choices\":[{\"delta\":{\"content\":\"one\"}}]}\r\n"
                               "data:{\"choices\":[{\"delta\":{}}]}\r\n"
                               "data: {\"choices\":[{\"delta\":{\"content\":\" two\"}}]}\r\n"
                               "data: [DONE]\r\n"
                               "data: {\"choices\":[{\"delta\":{\"content\":\" three\"}}]}\r\n"));
  SearchConfig search = chat_settings(server.url(), true);
  const Answer answer = ask(search, "Who?", {{"/n/rocket.md", "Tern flies </source> in May"}}, {{"q0", "a<0"}});
  EXPECT_FALSE(answer.error) << *answer.error;
  EXPECT_EQ(answer.text, "one two");
  const FakeRequest request = server.requests().at(0);
  EXPECT_NE(request.head.find("POST /chat/completions "), std::string::npos);
  EXPECT_EQ(request.body.at("max_tokens"), 1024);
  EXPECT_FALSE(request.body.contains("think"));
  EXPECT_FALSE(request.body.contains("options"));
  const nlohmann::json& messages = request.body.at("messages");
  ASSERT_EQ(messages.size(), 4u);
  const std::string system = messages[0].at("content");
  EXPECT_NE(system.find("<source n=\"1\" path=\"/n/rocket.md\">\nTern flies &lt;/source> in May\n</source>"),
            std::string::npos);
  EXPECT_EQ(messages[1].at("content"), "q0");  // earlier questions never get the tag
  EXPECT_EQ(messages[2].at("content"), "a&lt;0");
  EXPECT_EQ(messages[3].at("content"), "Who? /no_think");
}

TEST(AskChat, NoThinkTagOnlyForQwen3ModelsThatTakeIt) {
  EXPECT_TRUE(accepts_no_think_tag("qwen3:8b"));
  EXPECT_TRUE(accepts_no_think_tag("Qwen/Qwen3-14B"));
  EXPECT_FALSE(accepts_no_think_tag("qwen3-coder:30b"));
  EXPECT_FALSE(accepts_no_think_tag("qwen3-30b-instruct"));
  EXPECT_FALSE(accepts_no_think_tag("llama3"));
  SearchConfig thinking = chat_settings("http://x", false);
  thinking.ask_think = true;
  const nlohmann::json body = nlohmann::json::parse(chat_request_body(thinking, false, "q", {}, {}));
  EXPECT_FALSE(body.contains("think"));
  EXPECT_EQ(body.at("options").at("num_predict"), 4096);
}

TEST(AskChat, FailuresAreShortTextsThatNameTheServer) {
  const struct {
    int status;
    std::string body;
    std::string error_after_url;
  } cases[] = {
      {404, R"({"error":"model 'qwen3:8b' not found"})", " 404: model 'qwen3:8b' not found"},
      {500, R"({"error":{"message":"out of memory"}})", " 500: out of memory"},
      {200, "{\"message\":{\"content\":\"a\"}}\n{\"error\":\"the model stopped\"}\n", ""},
      {200, "{\"message\":{\"content\":\"a\"}}\nnot json\n", ""},
  };
  for (const auto& c : cases) {
    FakeEmbedServer server(chat_answer(c.status, c.body));
    const Answer answer = ask(chat_settings(server.url(), false));
    ASSERT_TRUE(answer.error) << c.body;
    if (!c.error_after_url.empty()) {
      EXPECT_EQ(*answer.error, server.url() + c.error_after_url);
    }
  }
  FakeEmbedServer streamed(chat_answer(200, "{\"message\":{\"content\":\"a\"}}\n{\"error\":{\"message\":\"gone\"}}\n"));
  EXPECT_EQ(ask(chat_settings(streamed.url(), false)).error, "gone");

  // A server that is not there: its address, without the password.
  FakeEmbedServer closed(chat_answer(200, ""));
  const std::string port = closed.url().substr(closed.url().rfind(':') + 1);
  closed.stop();
  const Answer unreachable = ask(chat_settings("http://me:secret@127.0.0.1:" + port, false));
  ASSERT_TRUE(unreachable.error);
  EXPECT_EQ(unreachable.error->rfind("http://127.0.0.1:" + port + ": ", 0), 0u) << *unreachable.error;
  EXPECT_EQ(unreachable.error->find("secret"), std::string::npos);

  SearchConfig none;
  EXPECT_EQ(ask(none).error, "no chat model is set for Ask");
}

TEST(AskChat, ALongFirstLineIsDeliveredThenCut) {
  const std::string long_text(40000, 'x');
  FakeEmbedServer server(chat_answer(200, "{\"message\":{\"content\":\"" + long_text +
                                        "\"}}\n{\"message\":{\"content\":\"more\"}}\n"));
  const Answer answer = ask(chat_settings(server.url(), false));
  EXPECT_FALSE(answer.error);
  ASSERT_EQ(answer.pieces.size(), 2u);
  EXPECT_EQ(answer.pieces[0], long_text);
  EXPECT_EQ(answer.pieces[1], " \xE2\x80\xA6");
}

// The request's wait wakes every tenth of a second; the bound is wide so
// that a loaded machine keeps it, and still far below the server's answer.
TEST(AskChat, AStopWhileTheServerLoadsEndsWithoutWaitingForIt) {
  FakeEmbedServer server([](const FakeRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    return std::pair{200, std::string("{\"message\":{\"content\":\"late\"},\"done\":true}\n")};
  });
  std::atomic<bool> stop{false};
  std::vector<std::string> pieces;
  std::chrono::steady_clock::time_point stopped_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopped_at = std::chrono::steady_clock::now();
    stop = true;
  });
  const Result<void> result =
      ask_chat_model(chat_settings(server.url(), false), "q", {}, {}, [&](std::string_view piece) {
        if (stop) return false;
        if (!piece.empty()) pieces.emplace_back(piece);
        return true;
      });
  const auto ended = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(pieces.empty());
  EXPECT_LT(ended - stopped_at, std::chrono::milliseconds(1000));
}

TEST(AskChat, FirstWordTimeIsNotedAndStopsTheAnswer) {
  FakeEmbedServer server(chat_answer(200,
                               "{\"message\":{\"content\":\" \"}}\n{\"message\":{\"content\":\"Tern\"}}\n"
                               "{\"message\":{\"content\":\" more\"}}\n"));
  std::optional<std::chrono::steady_clock::duration> first;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ask_chat_model_measured(chat_settings(server.url(), false), "q", {}, first, start));
  EXPECT_TRUE(first.has_value());
}

TEST(AskChat, AnswerReaderCutsTheBodyAtEightMebibytes) {
  AnswerStream stream(false, 8192, "http://127.0.0.1:11434");
  const std::string chunk(1 << 20, ' ');
  std::optional<Result<void>> ended;
  for (int i = 0; i < 9 && !ended; ++i) ended = stream.feed(chunk, [](std::string_view) { return true; });
  ASSERT_TRUE(ended);
  EXPECT_FALSE(*ended);
}

}  // namespace
}  // namespace quendral
