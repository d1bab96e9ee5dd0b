#include "app/shell/meaning_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "core/checksums/digest.h"
#include "core/helper/index_status.h"
#include "core/helper/reply.h"
#include "tests/support/end_helpers.h"
#include "tests/support/fake_embed_server.h"
#include "tests/support/fake_helper.h"
#include "tests/support/fake_model_hub.h"
#include "tests/support/file_io.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Works out the digest a refusal message must show, so the tests need no hash written out by hand.
std::string sha256_of(const std::string& bytes) {
  auto digest = Digest::start(ChecksumAlgo::Sha256);
  digest->update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return digest->finish_hex();
}

// A helper that says hello and reports `status`.
testing::FakeHelper::Answer reporting(helper::Status status) {
  // The status is captured by value because the answer is called after reporting has returned.
  // Requests other than Hello and Status are simply acknowledged as done.
  return [status](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value))
      return std::string(R"({"re":"hello","same":true,"newer":null})");
    if (!std::holds_alternative<helper::Request::Status>(r.value)) return std::string(R"({"re":"done"})");
    helper::Reply reply;
    reply.value = status;
    std::string out;
    if (!helper::write_reply_json(reply, out)) return std::nullopt;
    return out;
  };
}

class MeaningCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() / "h";
    cache_ = home_ / ".cache" / "quendral";
    config_ = home_ / ".config" / "quendral" / "config.toml";
    // The name has to match the folder the program looks in, suffix included; otherwise
    // sparse_model would fill a folder that "on" ignores.
    model_ = cache_ / "models" / "multilingual-e5-small-614241f6";
    fs::create_directories(cache_);
    fs::create_directories(config_.parent_path());
    // HOME moves the config and the cache into the scratch folder, and QUENDRAL_MODEL_HUB sends
    // downloads to hub_.
    env_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"},
            {"QUENDRAL_MODEL_HUB", hub_.origin()}};
    // env_ lists its variables one by one, so sanitizer options of the test run have to be copied
    // over by hand.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;
  }
  // TearDown runs before the members are destroyed, so helpers of this home are dealt with while
  // scratch_ still exists.
  void TearDown() override { testing::end_helpers_of(home_); }

  // args is a copy, so putting --meaning in front leaves the caller's list as it was; the case
  // tables still print c.args.front() afterwards.
  testing::ProgramOutcome meaning(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "--meaning");
    return testing::run_program(args, env_, scratch_.path(), input);
  }
  std::vector<std::string> model_folder() const {
    std::vector<std::string> out;
    // With an error code, a missing folder gives an empty list instead of an exception. An empty
    // result therefore means either no folder or nothing in it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(model_, ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // The three files at their pinned sizes, holes only.
  void sparse_model() {
    fs::create_directories(model_);
    for (auto [name, size] : {std::pair{"config.json", 655}, {"tokenizer.json", 17'082'730},
                              {"model.safetensors", 470'641'600}}) {
      // resize_file needs an existing file, so an empty one is written first. Growing it leaves a
      // hole, so the three files, about 488 MB by size, take hardly any room where the file system
      // supports holes. Their bytes read as zeros, so they suit tests in which the program does
      // not check the digest.
      write_file(model_ / name, "");
      fs::resize_file(model_ / name, size);
    }
  }

  // Declared first and so destroyed last, after the hub and the paths that refer to it.
  testing::ScratchDir scratch_;
  testing::FakeModelHub hub_;
  fs::path home_;
  fs::path cache_;
  fs::path config_;
  fs::path model_;
  std::map<std::string, std::string> env_;
};

TEST_F(MeaningCommandTest, UsageAndMissingModelFailWithTheirTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"bench"}, "quendral: The built-in model is not downloaded yet: turn search by meaning on first.\n"},
      {{"server", "http://x"},
       "quendral: usage: quendral --meaning server URL MODEL (e.g. http://localhost:8000/api/v1 "
       "nomic-embed-text-v1.5)\n"},
      {{"ask"},
       "quendral: usage: quendral --meaning ask MODEL (e.g. qwen3:8b, or builtin:qwen3-1.7b on this machine), "
       "or off\n"},
  };
  for (const Case& c : cases) {
    const auto r = meaning(c.args);
    EXPECT_EQ(r.status, 1) << c.args.front();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // SetUp makes the config folder but no config.toml, so a file here would have been written by
  // one of the refused commands.
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(MeaningCommandTest, OnRefusesAFileThatIsNotThePinnedOne) {
  // 655 bytes is the pinned size of config.json. The first body has the right length and fails on
  // its digest; the second is one byte longer and gets the message about length.
  const std::string other(655, 'x');
  const std::string longer(656, 'x');
  struct Case {
    std::string body;
    std::string err;
  } cases[] = {
      {other, "quendral: config.json: not the file expected (SHA-256 " + sha256_of(other) + ")\n"},
      {longer, "quendral: config.json: longer than the file expected\n"},
  };
  write_file(config_, "[search]\n# mine\nmeaning = false\n");
  for (const Case& c : cases) {
    hub_.set("config.json", c.body);
    const auto r = meaning({"on"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Downloading: "), std::string::npos);
    // Takes the last line, after the progress text. The search starts at size - 2 to skip the
    // final newline, and + 1 steps past the newline it finds: for "a\nb\n" it starts at 2, finds 1
    // and yields "b\n". With no earlier newline, npos + 1 wraps to 0 and the whole text is
    // compared.
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), c.err);
    // A refused download leaves no partial file in the model folder, and meaning stays false.
    EXPECT_EQ(model_folder(), std::vector<std::string>{});
    EXPECT_EQ(read_file(config_), "[search]\n# mine\nmeaning = false\n");
  }
}

TEST_F(MeaningCommandTest, OnWithTheModelThereOnlyTurnsMeaningOn) {
  sparse_model();
  write_file(config_, "# top\n[search]\nmeaning = false  # off for now\ntext = true\n");
  const auto on = meaning({"on"});
  EXPECT_EQ(on.status, 0) << on.err;
  // Sparse files of the right sizes count as a downloaded model, so the hub is not asked for
  // anything.
  EXPECT_EQ(hub_.all_requests(), 0);
  // Just the value changes; the comment behind it and the neighbouring keys stay byte for byte.
  EXPECT_EQ(read_file(config_), "# top\n[search]\nmeaning = true  # off for now\ntext = true\n");

  // The state, and where the helper says the model runs.
  helper::Status status;
  status.meaning_runs = helper::Runs{};
  // This reason is what puts "(chosen in Settings)" into the state line below.
  status.meaning_runs->cpu_why = helper::Fallback{helper::Fallback::Why::chosen, {}, 0};
  testing::FakeHelper helper(cache_, reporting(status));
  const auto state = meaning({});
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.out, "on\nBuilt-in model \u00b7 on the CPU (chosen in Settings)\n");

  // One missing file out of three is enough for "off", although the config still says meaning =
  // true.
  fs::remove(model_ / "tokenizer.json");
  EXPECT_EQ(meaning({}).out, "off\n");
}

TEST_F(MeaningCommandTest, KeyFormsEditOnlyTheirKeyInPlace) {
  const std::string start = "[search]\n# how meaning runs\nmeaning = true\nmeaning_device = \"auto\"  # mine\n"
                            "ask_model = \"qwen3:8b\"\n";
  write_file(config_, start);
  // The cases build on one another, as the file is not reset between them: "cpu" expects the false
  // left by "off", and "ask off" expects the device left by "cpu". Reordering them breaks the
  // expected texts.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"off"}, "[search]\n# how meaning runs\nmeaning = false\nmeaning_device = \"auto\"  # mine\n"
                "ask_model = \"qwen3:8b\"\n"},
      {{"cpu"}, "[search]\n# how meaning runs\nmeaning = false\nmeaning_device = \"cpu\"  # mine\n"
                "ask_model = \"qwen3:8b\"\n"},
      {{"ask", "off"}, "[search]\n# how meaning runs\nmeaning = false\nmeaning_device = \"cpu\"  # mine\n"
                       "ask_model = \"\"\n"},
  };
  for (const Case& c : cases) {
    const auto r = meaning(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(config_), c.text) << c.args.front();
  }
}

// Both halves of "on" are undone, the files and the setting; a config left at true would ask for a
// model that is gone.
TEST_F(MeaningCommandTest, DeleteRemovesTheModelAndTurnsMeaningOff) {
  sparse_model();
  write_file(config_, "[search]\nmeaning = true\n");
  const auto r = meaning({"delete"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(model_));
  EXPECT_EQ(read_file(config_), "[search]\nmeaning = false\n");
  EXPECT_EQ(meaning({"delete"}).status, 0);  // nothing left to remove
}

TEST_F(MeaningCommandTest, AskDeleteEmptiesABuiltinAskModelAndRemovesEveryChatModel) {
  const fs::path models = cache_ / "models";
  // The config names just the 14b model, yet both folders must go. Each holds a lone
  // tokenizer.json, so an incomplete model is removed too.
  for (const char* folder : {"qwen3-1.7b-d7f544ee", "qwen3-14b-a04a82c4"}) {
    fs::create_directories(models / folder);
    write_file(models / folder / "tokenizer.json", "{}");
  }
  write_file(config_, "[search]\nask_model = \"builtin:qwen3-14b\"\n");
  const auto r = meaning({"ask", "delete"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(models / "qwen3-1.7b-d7f544ee"));
  EXPECT_FALSE(fs::exists(models / "qwen3-14b-a04a82c4"));
  EXPECT_EQ(read_file(config_), "[search]\nask_model = \"\"\n");
}

TEST_F(MeaningCommandTest, ChangeThatRereadsEveryFileAsksFirst) {
  const std::string start = "[search]\n# served here\nmeaning = true\nmeaning_engine = \"ollama\"\n";
  write_file(config_, start);
  helper::Status status;
  // This is the 12 in the question; the 40 passages do not appear in its text.
  status.meaning_done = 12;
  status.meaning_passages = 40;
  testing::FakeHelper helper(cache_, reporting(status));
  // Four ways of not agreeing: a plain no, a bare Enter, the full word "yes", and no input at all.
  // Declining counts as success, so the status is 0 and the config is untouched.
  for (const char* answer : {"n\n", "\n", "yes\n", ""}) {
    const auto r = meaning({"builtin"}, answer);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Changing the embedding model re-reads the meaning of 12 files. Go on? [y/N] ");
    EXPECT_EQ(read_file(config_), start) << answer;
  }
  // Yes: the engine changes, then the model is fetched as for "on".
  hub_.set("config.json", std::string(655, 'x'));
  // The answer is accepted in upper case and with spaces around it.
  const auto yes = meaning({"builtin"}, " Y \n");
  // The run fails because 655 bytes of x do not have the pinned digest. The engine is saved before
  // the download starts, and a failed download does not take it back, so the config already says
  // builtin.
  EXPECT_EQ(yes.status, 1);
  EXPECT_NE(yes.err.find("config.json: not the file expected"), std::string::npos);
  EXPECT_EQ(read_file(config_), "[search]\n# served here\nmeaning = true\nmeaning_engine = \"builtin\"\n");
}

TEST_F(MeaningCommandTest, BenchWithAServerTimesItAndSavesNothing) {
  testing::FakeEmbedServer server([](const testing::FakeRequest& request) {
    const nlohmann::json* inputs = testing::request_inputs(request);
    if (!inputs) return testing::no_inputs_answer();
    nlohmann::json data = nlohmann::json::array();
    // The index ties each vector to its input. The length of (1, 2, 2) is 3, so these vectors do
    // not arrive normalized.
    for (std::size_t i = 0; i < inputs->size(); ++i) data.push_back({{"index", i}, {"embedding", {1.0, 2.0, 2.0}}});
    return std::pair{200, nlohmann::json{{"data", data}}.dump()};
  });
  const auto r = meaning({"bench", server.url(), "fake-embed"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The speed differs from run to run, so the pattern fixes just the form: one decimal, then the
  // engine and the model.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+\\.[0-9] passages a second with openai:fake-embed\\.\n")))
      << r.out;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);  // the warm-up, then 64 passages in two requests
  // 64 passages in two requests make 32 each. Index 0 would be the warm-up.
  EXPECT_EQ(requests[1].body.at("input").size(), 32u);
  EXPECT_EQ(requests[1].body.at("model"), "fake-embed");
  // Server and model came from the command line, and timing them must not save them.
  EXPECT_FALSE(fs::exists(config_));
}

// A model server of either kind: its list of models, what each can do,
// and vectors for every text.
std::pair<int, std::string> fake_model_server(const testing::FakeRequest& request) {
  // The head begins with the method and the path, so prefixes choose the answer. The /api/ paths
  // are Ollama's; /models and /embeddings follow the OpenAI form.
  const std::string& head = request.head;
  if (head.starts_with("GET /models")) return {200, R"({"data":[{"id":"fake-embed"},{"id":"fake-chat"}]})"};
  if (head.starts_with("GET /api/tags")) return {200, R"({"models":[{"name":"qwen3:latest"},{"name":"bge-m3:latest"}]})"};
  if (head.starts_with("POST /api/show")) {
    // The name decides what a model can do: qwen3:8b gets "completion" and may chat, while bge-m3
    // gets "embedding" alone. A request without a model falls back to the empty string and counts
    // as embedding.
    const bool chats = request.body.value("model", "").starts_with("qwen3");
    return {200, chats ? R"({"capabilities":["completion","tools"]})" : R"({"capabilities":["embedding"]})"};
  }
  if (head.starts_with("POST /api/pull")) {
    // Ollama streams a pull as JSON lines, so the failure arrives in the second line under status
    // 200. The caller has to read the lines to notice it.
    if (request.body.value("model", "") == "ghost") return {200, "{\"status\":\"pulling manifest\"}\n{\"error\":\"file does not exist\"}\n"};
    return {200, "{\"status\":\"pulling\",\"total\":10,\"completed\":5}\n{\"status\":\"success\"}\n"};
  }
  if (head.starts_with("POST /embeddings")) {
    const nlohmann::json* inputs = testing::request_inputs(request);
    if (!inputs) return testing::no_inputs_answer();
    nlohmann::json data = nlohmann::json::array();
    for (std::size_t i = 0; i < inputs->size(); ++i) data.push_back({{"index", i}, {"embedding", {1.0, 2.0, 2.0}}});
    return {200, nlohmann::json{{"data", data}}.dump()};
  }
  return {404, "{}"};
}

TEST_F(MeaningCommandTest, ServerFormWritesItsFourKeysInPlaceAndBenchTimesIt) {
  testing::FakeEmbedServer server(fake_model_server);
  write_file(config_, "[search]\n# mine\nmeaning = false  # off for now\n");
  const auto r = meaning({"server", server.url(), "fake-embed"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The existing meaning line is edited where it stands and keeps its comment; the three keys that
  // were absent are added at the end of the section.
  EXPECT_EQ(read_file(config_), "[search]\n# mine\nmeaning = true  # off for now\nmeaning_engine = \"openai\"\n"
                                "meaning_url = \"" + server.url() + "\"\nmeaning_model = \"fake-embed\"\n");
  // Without arguments, bench uses the server and the model that the run above saved.
  const auto bench = meaning({"bench"});
  EXPECT_EQ(bench.status, 0) << bench.err;
  EXPECT_TRUE(std::regex_match(bench.out, std::regex("[0-9]+\\.[0-9] passages a second with openai:fake-embed\\.\n")))
      << bench.out;

  // A server that cannot be reached changes nothing.
  const std::string before = read_file(config_);
  server.stop();
  // The model name differs from the saved one, so a config written despite the failure would not
  // equal before.
  const auto gone = meaning({"server", server.url(), "other"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(read_file(config_), before);
}

TEST_F(MeaningCommandTest, AskTakesAListedChatModelAndRefusesOneThatOnlyReadsMeaning) {
  testing::FakeEmbedServer server(fake_model_server);
  const std::string start = "[search]\nmeaning_engine = \"ollama\"\nmeaning_url = \"" + server.url() + "\"\n";
  write_file(config_, start);
  // The server lists bge-m3:latest, so the untagged name is found. The refusal then comes from its
  // capabilities, which lack "completion".
  const auto no_chat = meaning({"ask", "bge-m3"});
  EXPECT_EQ(no_chat.status, 1);
  EXPECT_EQ(no_chat.err, "quendral: bge-m3 only reads meaning and cannot answer: choose a chat model, e.g. qwen3:8b.\n");
  EXPECT_EQ(read_file(config_), start);

  const auto chat = meaning({"ask", "qwen3"});
  EXPECT_EQ(chat.status, 0) << chat.err;
  // The name is saved as typed, not as the listed qwen3:latest.
  EXPECT_EQ(read_file(config_), start + "ask_model = \"qwen3\"\n");
  // Covers both runs: each model was on the server's list, so there was nothing to pull.
  for (const auto& request : server.requests()) EXPECT_FALSE(request.head.starts_with("POST /api/pull")) << request.head;
}

TEST_F(MeaningCommandTest, AskPullsAModelOllamaLacksFirst) {
  testing::FakeEmbedServer server(fake_model_server);
  const std::string start = "[search]\nmeaning_engine = \"ollama\"\nmeaning_url = \"" + server.url() + "\"\n";
  write_file(config_, start);
  // The server has qwen3:latest, but an explicit tag must match exactly, so qwen3:8b counts as
  // missing and is pulled.
  const auto pulled = meaning({"ask", "qwen3:8b"});
  EXPECT_EQ(pulled.status, 0) << pulled.err;
  // rfind with position 0 can match at the start alone, which makes this a prefix test; progress
  // text may follow.
  EXPECT_EQ(pulled.err.rfind("Pulling qwen3:8b with Ollama\u2026\n", 0), 0u) << pulled.err;
  EXPECT_EQ(read_file(config_), start + "ask_model = \"qwen3:8b\"\n");

  const auto refused = meaning({"ask", "ghost"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("quendral: file does not exist\n")) << refused.err;
  // The failed pull leaves the model chosen by the run before it.
  EXPECT_EQ(read_file(config_), start + "ask_model = \"qwen3:8b\"\n");
}

// Ollama at its usual address, moved to a stand-in: nomic-embed-text and
// nomic-alias are one model by their digest; pulls succeed.
std::pair<int, std::string> usual_ollama(const testing::FakeRequest& request) {
  const std::string& head = request.head;
  if (head.starts_with("GET /api/tags"))
    return {200, R"({"models":[{"name":"nomic-embed-text:latest","digest":"d1"},)"
                 R"({"name":"nomic-alias:latest","digest":"d1"},{"name":"bge-m3:latest","digest":"d2"}]})"};
  if (head.starts_with("POST /api/pull")) return {200, "{\"status\":\"success\"}\n"};
  if (head.starts_with("POST /api/embed")) {
    const nlohmann::json* inputs = testing::request_inputs(request);
    if (!inputs) return testing::no_inputs_answer();
    nlohmann::json vectors = nlohmann::json::array();
    // 0.6 and 0.8 make a vector of length 1, since 0.36 + 0.64 = 1.
    for (std::size_t i = 0; i < inputs->size(); ++i) vectors.push_back({0.6, 0.8});
    return {200, nlohmann::json{{"embeddings", vectors}}.dump()};
  }
  return {404, "{}"};
}

TEST_F(MeaningCommandTest, OllamaFormReachesTheUsualAddressAndAsksOnlyForOtherWeights) {
  testing::FakeEmbedServer server(usual_ollama);
  // The config names no URL, so the program turns to port 11434; this entry sends that port to the
  // fake server.
  env_["QUENDRAL_SERVER_PORTS"] = "11434=" + std::to_string(server.port());
  const std::string start = "[search]\n# served here\nmeaning = false\nmeaning_engine = \"ollama\"\n"
                            "meaning_model = \"nomic-embed-text\"\n";
  write_file(config_, start);
  helper::Status status;
  status.meaning_done = 12;
  status.meaning_passages = 40;
  testing::FakeHelper helper(cache_, reporting(status));

  // Without a model: bge-m3, other weights, so the change asks first.
  const auto declined = meaning({"ollama"}, "n\n");
  EXPECT_EQ(declined.status, 0) << declined.err;
  // regex_match has to cover the whole text, so this also shows that nothing was pulled or printed
  // after the "n". Unlike the question for "builtin" above, this one carries a time estimate.
  EXPECT_TRUE(std::regex_match(declined.err,
                               std::regex("Changing the embedding model re-reads the meaning of 12 files \\(about "
                                          "a minute on this machine\\)\\. Go on\\? \\[y/N\\] ")))
      << declined.err;
  EXPECT_EQ(read_file(config_), start);

  // Another name of the same weights: no question, nothing pulled.
  const auto alias = meaning({"ollama", "nomic-alias"});
  EXPECT_EQ(alias.status, 0) << alias.err;
  EXPECT_EQ(alias.err, "");
  const std::string aliased = "[search]\n# served here\nmeaning = true\nmeaning_engine = \"ollama\"\n"
                              "meaning_model = \"nomic-alias\"\nmeaning_url = \"\"\n";
  EXPECT_EQ(read_file(config_), aliased);

  // A model the server lacks is pulled once the change is confirmed.
  const auto pulled = meaning({"ollama", "fresh-embed"}, "y\n");
  EXPECT_EQ(pulled.status, 0) << pulled.err;
  EXPECT_NE(pulled.err.find("Go on? [y/N] Pulling fresh-embed with Ollama\u2026\n"), std::string::npos) << pulled.err;
  EXPECT_EQ(read_file(config_), std::regex_replace(aliased, std::regex("nomic-alias"), "fresh-embed"));
  // Counts over all three runs, so a pull made by the declined or the alias run would show up here
  // too.
  int pulls = 0;
  for (const auto& request : server.requests())
    if (request.head.starts_with("POST /api/pull")) {
      ++pulls;
      EXPECT_EQ(request.body.value("model", ""), "fresh-embed");
    }
  EXPECT_EQ(pulls, 1);
}

TEST_F(MeaningCommandTest, AskRefusedByAnOpenAiServerShowsItsStatusAndWords) {
  struct Case {
    int status;
    // 599 has no standard reason phrase, which is why a placeholder stands in its text.
    std::string shown;
  } cases[] = {
      {404, "404 Not Found: model not loaded"},
      {599, "599 <unknown status code>: model not loaded"},
  };
  for (const Case& c : cases) {
    // The model list is answered normally, so the name is accepted and the error comes from the
    // request after it. Capturing c by reference works because the server ends with its loop pass.
    testing::FakeEmbedServer server([&c](const testing::FakeRequest& request) -> std::pair<int, std::string> {
      if (request.head.starts_with("GET /models")) return {200, R"({"data":[{"id":"fake-chat"}]})"};
      return {c.status, R"({"error":{"message":"model not loaded"}})"};
    });
    const std::string url = "http://user:secret@" + server.url().substr(7);
    const std::string start = "[search]\nmeaning_engine = \"openai\"\nmeaning_url = \"" + url + "\"\n";
    write_file(config_, start);
    const auto refused = meaning({"ask", "fake-chat"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quendral: " + server.url() + " " + c.shown + "\n");
    EXPECT_EQ(read_file(config_), start);
  }
}

TEST(ServerListsModelTest, ExactOrUntaggedName) {
  // An untagged name matches whatever tag is listed: "bge-m3" finds bge-m3:567m. A name with a tag
  // must be equal, so "qwen3:8b" fails, and "qwen" fails because the part before the colon is
  // compared whole.
  const std::vector<std::string> models = {"qwen3:latest", "bge-m3:567m", "llama3"};
  EXPECT_TRUE(server_lists_model(models, "qwen3"));
  EXPECT_TRUE(server_lists_model(models, "qwen3:latest"));
  EXPECT_TRUE(server_lists_model(models, "bge-m3"));
  EXPECT_TRUE(server_lists_model(models, "llama3"));
  EXPECT_FALSE(server_lists_model(models, "qwen3:8b"));
  EXPECT_FALSE(server_lists_model(models, "qwen"));
  EXPECT_FALSE(server_lists_model({}, "qwen3"));
}

}  // namespace
}  // namespace quendral
