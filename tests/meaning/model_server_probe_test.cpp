// The requests, model-list readers and discovery of model servers, against
// loopback fakes.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/meaning/servers/server_discovery.h"
#include "core/meaning/servers/server_model_lists.h"
#include "core/meaning/servers/server_requests.h"
#include "core/platform/http_post.h"
#include "tests/support/fake_model_server.h"

namespace quendral {
namespace {

using nlohmann::json;
using testing::FakeModelServer;
using testing::ModelServerAnswer;
using testing::ModelServerRequest;

ModelServerAnswer json_answer(const json& value, int status = 200) { return {status, value.dump()}; }

TEST(ModelServerRequests, FailuresGiveNothingAndShowKeepsItsWords) {
  // Each path stands for one way to fail, and any other path answers with good JSON.
  FakeModelServer server([](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/missing") return json_answer({{"error", "model \"x\" not found"}}, 404);
    if (r.path == "/html") return {200, "<html><body>hello</body></html>"};
    // This is valid JSON, three bytes over the cap, so its size is the one thing that can get it
    // refused.
    if (r.path == "/huge") return {200, "[" + std::string(kServerBodyCap, ' ') + "1]"};
    if (r.path == "/slow") return {200, "{}", std::chrono::milliseconds(1500)};
    if (r.path == "/api/show") return json_answer({{"error", "model \"x\" not found"}}, 404);
    return json_answer({{"ok", true}});
  });
  // The limit of 800 ms lies well below the 1500 ms that "/slow" takes to answer.
  const auto client = new_http_agent(std::chrono::milliseconds(800));
  EXPECT_FALSE(get_server_json(*client, server.url() + "/missing", std::nullopt));
  EXPECT_FALSE(post_json_succeeds(*client, server.url(), std::nullopt, "/missing", json::object()));
  EXPECT_FALSE(get_server_json(*client, server.url() + "/html", std::nullopt));
  EXPECT_FALSE(get_server_json(*client, server.url() + "/huge", std::nullopt));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(get_server_json(*client, server.url() + "/slow", std::nullopt));
  // Less than 1400 ms shows that the client gave up by itself and did not wait for the late answer
  // before dropping it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));

  const auto good = get_server_json(*client, server.url() + "/good", std::string("s3cret"));
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)["ok"], true);
  EXPECT_TRUE(post_json_succeeds(*client, server.url(), std::string("s3cret"), "/good", {{"a", 1}}));
  // The fake keeps the requests it was sent, so the headers can be checked afterwards. The failing
  // paths are skipped because they were asked without a key.
  for (const ModelServerRequest& r : server.requests()) {
    if (r.path != "/good") continue;
    EXPECT_NE(r.head.find("Authorization: Bearer s3cret"), std::string::npos);
    EXPECT_NE(r.head.find("User-Agent: quendral/"), std::string::npos);
    if (r.method == "POST") {
      EXPECT_EQ(r.body, R"({"a":1})");
    }
  }

  // The user name and password reach the server but never the words.
  const std::string with_login = "http://joe:pw@127.0.0.1:" + std::to_string(server.port());
  const auto shown = show_ollama_model(*client, with_login, "x");
  ASSERT_TRUE(std::holds_alternative<std::string>(shown));
  EXPECT_EQ(std::get<std::string>(shown), server.url() + "/api/show 404: model \"x\" not found");
  // Nothing listens on this port, so the words come from a failed connection this time and not
  // from an answer. They must leave out the login just the same.
  const auto refused = show_ollama_model(*client, "http://joe:pw@127.0.0.1:" +
                                                     std::to_string(testing::unused_loopback_port()), "x");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused).find("pw"), std::string::npos);
  EXPECT_TRUE(std::get<std::string>(refused).starts_with("http://127.0.0.1:"));
}

// A value that is no number is passed over for the next key, as "big" gives way to 8192, and a
// negative one gives nothing. When both are usable, max_context_window goes before context_length.
// An entry that is an array gives no window and raises no error.
TEST(ServerModelLists, ContextWindows) {
  const struct {
    json entry;
    std::optional<std::uint64_t> context;
  } cases[] = {
      {{{"max_context_window", "big"}, {"context_length", 8192}}, 8192},
      {{{"context_length", -1}}, std::nullopt},
      {{{"context_length", 4096.0}, {"max_context_length", 2048}}, 2048},
      {{{"meta", {{"n_ctx_train", 131072}}}}, 131072},
      {{{"max_context_window", 1}, {"context_length", 2}}, 1},
      {json::array({1, 2}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(model_context_length(c.entry), c.context) << c.entry.dump();
}

TEST(ServerModelLists, LemonadeAndLmStudioEntries) {
  // Only a literal false under "downloaded" drops an entry; the string "no" does not. The
  // embeddings label wins over reranking, the stray 3 among the labels is ignored, and labels that
  // are not a list count as none, which leaves a chat model. The entry whose id is a number is
  // dropped.
  const json lemonade = json::parse(R"([
    {"id": "gone", "downloaded": false},
    {"id": "kept", "downloaded": "no"},
    {"id": "ranker", "labels": ["reranking"]},
    {"id": "embedder", "labels": ["embeddings", "reranking", 3], "context_length": 512},
    {"id": 7},
    {"id": "plain", "labels": "chat"}
  ])");
  const auto l = read_lemonade_models(lemonade);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], (ServerModel{"kept", std::nullopt, std::nullopt, false, true}));
  EXPECT_EQ(l[1], (ServerModel{"ranker", std::nullopt, std::nullopt, false, false}));
  EXPECT_EQ(l[2], (ServerModel{"embedder", std::nullopt, 512, true, false}));
  EXPECT_EQ(l[3], (ServerModel{"plain", std::nullopt, std::nullopt, false, true}));

  // A vision model counts as one that chats, and a type that is neither chat nor embeddings stays
  // in the list with both flags off. The entry without an id is dropped.
  const json lmstudio = json::parse(R"([
    {"id": "vision", "type": "vlm", "max_context_length": 4096},
    {"id": "vectors", "type": "embeddings"},
    {"id": "voice", "type": "tts"},
    {"type": "llm"}
  ])");
  const auto s = read_lmstudio_models(lmstudio);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (ServerModel{"vision", std::nullopt, 4096, false, true}));
  EXPECT_EQ(s[1], (ServerModel{"vectors", std::nullopt, std::nullopt, true, false}));
  EXPECT_EQ(s[2], (ServerModel{"voice", std::nullopt, std::nullopt, false, false}));
}

// Sizes are in billions, so 567M is 0.567. The unit is required, in either case; spaces around the
// text are trimmed, but one between number and unit spoils it. Zero and negative sizes give
// nothing.
TEST(ServerModelLists, ParameterSizes) {
  const struct {
    const char* text;
    std::optional<double> billions;
  } cases[] = {{"8.2B", 8.2},        {" 567M ", 0.567}, {"14b", 14.0},       {"1.5 B", std::nullopt},
               {"0B", std::nullopt}, {"", std::nullopt}, {"12", std::nullopt}, {"-3B", std::nullopt},
               {"B", std::nullopt}};
  for (const auto& c : cases) {
    const auto got = parse_parameter_size(c.text);
    // Stopping here on a mismatch means the expected value below is read only when there is one.
    ASSERT_EQ(got.has_value(), c.billions.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.billions) << c.text;
    }
  }
}

// An Ollama that lists `tags` and answers "/api/show" from `shows` by name
// (404 for the others).
FakeModelServer::Route ollama_route(json tags, std::map<std::string, json> shows) {
  // The tables are moved into the closure because the server calls it after this function has
  // returned.
  return [tags = std::move(tags), shows = std::move(shows)](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/tags") return json_answer(tags);
    if (r.path == "/api/show") {
      // With exceptions turned off, a body that is not JSON parses to a discarded value, which is
      // no object. The name then stays empty and the answer is a 404.
      const json body = json::parse(r.body, nullptr, false);
      const std::string name = body.is_object() ? body.value("model", "") : "";
      if (auto it = shows.find(name); it != shows.end()) return json_answer(it->second);
      return json_answer({{"error", "not found"}}, 404);
    }
    return {404, "{}"};
  };
}

TEST(ServerModelLists, OllamaModelsAskShowOnlyWhenTheListIsNotEnough) {
  const json tags = json::parse(R"({"models": [
    {"name": "nomic-embed-text", "capabilities": ["embedding"], "details": {"parameter_size": "137M"}},
    {"name": "qwen3:8b", "details": {"parameter_size": "8.2B"}},
    {"name": "My-E5-Large"},
    {"name": "fresh", "capabilities": ["completion", "tools"]},
    {"name": 12}
  ]})");
  std::map<std::string, json> shows;
  shows["qwen3:8b"] = json::parse(
      R"({"capabilities": ["completion"], "model_info": {"general.architecture": "qwen3", "qwen3.context_length": 40960}})");
  // The JSON library keeps object keys sorted, so "a.context_length" comes first however the text
  // is ordered. Its string value ends the search, and the 99 behind it is not used.
  shows["fresh"] = json::parse(R"({"model_info": {"a.context_length": "long", "b.context_length": 99}})");
  FakeModelServer server(ollama_route(tags, shows));
  // The slash at the end of the address must be gone from the reported one, or paths joined to it
  // would hold two.
  const auto found = probe_server({ServerKind::Ollama, server.url() + "/"}, std::string("key"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->url, server.url());
  EXPECT_EQ(found->api, "ollama");
  ASSERT_EQ(found->models.size(), 4u);
  EXPECT_EQ(found->models[0], (ServerModel{"nomic-embed-text", 0.137, std::nullopt, true, false}));
  EXPECT_EQ(found->models[1], (ServerModel{"qwen3:8b", 8.2, 40960, false, true}));
  // No capabilities anywhere: the name decides, upper case or not.
  EXPECT_EQ(found->models[2], (ServerModel{"My-E5-Large", std::nullopt, std::nullopt, true, false}));
  // The first key ending in ".context_length" decides, even when it is no number.
  EXPECT_EQ(found->models[3], (ServerModel{"fresh", std::nullopt, std::nullopt, false, true}));
  // The embedding model's list entry already says enough, so its name must not turn up in any of
  // these requests. The other three with a usable name are asked: one lacks capabilities, one
  // lacks everything, and "fresh" has capabilities but no context window.
  int shows_asked = 0;
  for (const ModelServerRequest& r : server.requests()) {
    if (r.path != "/api/show") continue;
    ++shows_asked;
    EXPECT_EQ(r.body.find("nomic"), std::string::npos);
    EXPECT_EQ(r.head.find("Authorization"), std::string::npos) << "a key went with /api/show";
  }
  EXPECT_EQ(shows_asked, 3);
}

TEST(ServerModelLists, CommandLineListOfNames) {
  FakeModelServer server([](const ModelServerRequest& r) -> ModelServerAnswer {
    // The second name holds a control character and is left out of the list, as is the numeric id
    // in the list below.
    if (r.path == "/api/tags") return json_answer({{"models", json::array({{{"name", "a"}}, {{"name", "b\x01"}}, {{"name", "c"}}})}});
    if (r.path == "/v1/models") return json_answer({{"data", json::array({{{"id", "x"}}, {{"id", 2}}})}});
    return json_answer({{"error", "no"}}, 401);
  });
  using Names = std::vector<std::string>;
  // The flag picks the kind of list: false reads the Ollama one under "/api/tags", true the OpenAI
  // one by adding "/models" to the address. A refusal comes back as a string that starts with the
  // address asked.
  EXPECT_EQ(std::get<Names>(list_server_models(false, server.url() + "/", std::nullopt)), (Names{"a", "c"}));
  EXPECT_EQ(std::get<Names>(list_server_models(true, server.url() + "/v1", std::nullopt)), (Names{"x"}));
  const auto refused = list_server_models(true, server.url() + "/other", std::string("k"));
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_TRUE(std::get<std::string>(refused).starts_with(server.url() + "/other/models: ")) << std::get<std::string>(refused);
}

// Places at the ports of the fakes; every other place where nothing listens.
std::function<std::uint16_t(std::uint16_t)> ports(std::map<std::uint16_t, std::uint16_t> moved) {
  // One closed port is picked up front and serves for all the places that are not moved.
  const std::uint16_t nowhere = testing::unused_loopback_port();
  return [moved = std::move(moved), nowhere](std::uint16_t p) {
    auto it = moved.find(p);
    return it == moved.end() ? nowhere : it->second;
  };
}

// A closed loopback port refuses at once, so the whole search must end well before a network
// timeout would.
TEST(ModelServerDiscovery, NothingListeningGivesNothingSoon) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(probe_candidates(local_server_places(ports({})), std::nullopt).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(ModelServerDiscovery, KindsAreToldApartByTheirAnswers) {
  // A Lemonade on port 8000 that also answers under "/v1".
  FakeModelServer lemonade([](const ModelServerRequest& r) -> ModelServerAnswer {
    // Answering on both paths could make one server look like two. The test below expects a single
    // entry for it, with the "/api/v1" address.
    if (r.path == "/api/v1/models" || r.path == "/v1/models")
      return json_answer({{"data", json::array({{{"id", "Qwen3-4B-GGUF"}, {"recipe", "llamacpp"}}})}});
    return {404, "{}"};
  });
  // An OpenAI-style server on 8080 with or without llama.cpp's "/props".
  const auto openai_route = [](bool props) {
    // Captured by value, because the returned closure outlives this call.
    return [props](const ModelServerRequest& r) -> ModelServerAnswer {
      if (r.path == "/v1/models") return json_answer({{"data", json::array({{{"id", "m"}}, {{"id", "e"}}})}});
      if (r.path == "/props" && props) return json_answer({{"n_ctx", 4096}});
      // "e" is accepted for embeddings and "m" for chat, each refused with 400 on the other path.
      // The list itself says nothing of this, so the flags expected below can come only from
      // trying each model.
      if (r.path == "/v1/embeddings")
        return json::parse(r.body).value("model", "") == "e" ? json_answer({{"data", json::array()}}) : ModelServerAnswer{400, "{}"};
      if (r.path == "/v1/chat/completions") return json::parse(r.body).value("model", "") == "m" ? json_answer({}) : ModelServerAnswer{400, "{}"};
      return {404, "{}"};
    };
  };
  FakeModelServer local_ai(openai_route(false));
  FakeModelServer llama(openai_route(true));

  auto found = probe_candidates(local_server_places(ports({{8000, lemonade.port()}, {8080, local_ai.port()}})),
                                std::nullopt);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, ServerKind::Lemonade);
  EXPECT_TRUE(found[0].url.ends_with("/api/v1")) << found[0].url;
  EXPECT_EQ(found[0].models, (std::vector<ServerModel>{{"Qwen3-4B-GGUF", std::nullopt, std::nullopt, false, true}}));
  EXPECT_EQ(found[1].kind, ServerKind::LocalAI);
  EXPECT_EQ(found[1].api, "openai");
  EXPECT_EQ(found[1].models, (std::vector<ServerModel>{{"m", std::nullopt, std::nullopt, false, true},
                                                       {"e", std::nullopt, std::nullopt, true, false}}));

  // The same port and the same list as before; the answer under "/props" alone turns LocalAI into
  // llama.cpp.
  found = probe_candidates(local_server_places(ports({{8080, llama.port()}})), std::nullopt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, ServerKind::LlamaCpp);

  // A typed address: spaces and the trailing "/" go, the Ollama reading
  // comes first, and the OpenAI reading takes it as typed.
  const auto typed = probe_server_url("  " + llama.url() + "/v1/ ", std::nullopt);
  ASSERT_TRUE(typed);
  // The server still answers "/props", yet a typed address is reported as plain OpenAI.
  EXPECT_EQ(typed->kind, ServerKind::OpenAI);
  EXPECT_EQ(typed->url, llama.url() + "/v1");
  // The count covers both probes of this fake, so the search by port did not try the Ollama list
  // here.
  EXPECT_EQ(llama.count("/api/tags"), 1);
}

TEST(ModelServerDiscovery, ThousandsOfModelsAreExaminedByAFewThreadsInListOrder) {
  json models = json::array();
  for (int i = 0; i < 5000; ++i) models.push_back({{"name", "model-" + std::to_string(i)}});
  // The list is captured by reference. It is declared before the server and so is destroyed after
  // it, which keeps it valid for late requests.
  FakeModelServer server([&](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/tags") return json_answer({{"models", models}});
    // The delay of a millisecond makes requests overlap; without it the count of simultaneous ones
    // could stay at 1 by chance.
    if (r.path == "/api/show") return {200, R"({"capabilities": ["completion"]})", std::chrono::milliseconds(1)};
    return {404, "{}"};
  });
  const auto found = probe_server({ServerKind::Ollama, server.url()}, std::nullopt);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->models.size(), 5000u);
  // Steps of 997 sample six places, from 0 to 4985, enough to notice results stored in the order
  // they finished.
  for (std::size_t i = 0; i < found->models.size(); i += 997) EXPECT_EQ(found->models[i].name, "model-" + std::to_string(i));
  EXPECT_TRUE(found->models[4999].chats);
  EXPECT_EQ(server.count("/api/show"), 5000);
  // The upper bound holds the probe to its thread limit, and the lower one shows that the requests
  // did not simply run one after another.
  EXPECT_LE(server.most_at_once(), static_cast<int>(kModelProbeThreads));
  EXPECT_GE(server.most_at_once(), 2);
}

}  // namespace
}  // namespace quendral
