// Runs the built program with a controlled environment and checks what it
// prints, what it changes and how it ends.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/usage_text.h"
#include "core/config/dump_config.h"
#include "core/models/builtin_models.h"
#include "tests/models/pinned_model_files.h"
#include "tests/models/tiny_qwen3.h"
#include "tests/support/end_helpers.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/file_io.h"
#include "tests/support/helper_process.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}


class ProgramEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    home_ = root_ / "h";
    fs::create_directories(home_);
    env_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;
  }
  // A command that asked the search helper started one in this home.
  void TearDown() override { testing::end_helpers_of(home_); }

  // Runs the program with exactly `env_` as its environment, in `root_`.
  Outcome run(const std::vector<std::string>& args) {
    const testing::ProgramOutcome r = testing::run_program(args, env_, root_);
    return Outcome{r.status, r.out, r.err};
  }

  fs::path data_dir() const { return home_ / ".local/share/quendral"; }

  testing::ScratchDir scratch_;

  fs::path root_;
  fs::path home_;
  std::map<std::string, std::string> env_;
};

TEST_F(ProgramEntryTest, HelpAndVersion) {
  const std::string usage = std::string(usage_text()) + "\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--settings", "--help"}, {"-h", "--bogus", "/no/such"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, usage) << args[0];
    EXPECT_EQ(r.out.size(), 2804u);
    EXPECT_EQ(r.err, "");
  }
  for (const auto& flag : {"-V", "--version"}) {
    const Outcome r = run({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quendral 2.34.0\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ProgramEntryTest, RefusedCommandLinesEndWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--hlep"},
       "quendral: unknown option --hlep\ndid you mean --help?\nquendral --help lists them\n"},
      {{"--help=x"},
       "quendral: unknown option --help=x\ndid you mean --help?\nquendral --help lists them\n"},
      {{"/tmp", "--help"}, "quendral: unknown option --help\ndid you mean quendral --help?\n"},
      {{"--hints"}, "quendral: --hints needs one of: reset\n"},
      {{"--index-service", "maybe"},
       "quendral: unknown value maybe for --index-service: it takes on, off\n"},
      {{"/no/such/place"}, "quendral: no such folder or file: /no/such/place\n"},
      {{"--settingsx"},
       "quendral: unknown option --settingsx\ndid you mean --settings?\n"
       "quendral --help lists them\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

TEST_F(ProgramEntryTest, PathsFollowTheEnvironment) {
  Outcome r = run({"--paths"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_EQ(lines[0], "config        " + (home_ / ".config/quendral/config.toml").string());
  const char* labels[] = {"config",       "state",  "cache",    "name index",
                          "search store", "models", "previews", "archive looks"};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(lines[i].substr(0, 14), (std::string(labels[i]) + std::string(14, ' ')).substr(0, 14))
        << lines[i];
  }
  EXPECT_FALSE(fs::exists(home_ / ".config")) << "--paths only tells, it creates nothing";

  r = run({"--config-path"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (home_ / ".config/quendral/config.toml").string() + "\n");

  env_["XDG_CONFIG_HOME"] = (root_ / "cfg").string();
  r = run({"--paths"});
  EXPECT_TRUE(r.out.starts_with("config        " + (root_ / "cfg/quendral/config.toml").string() +
                                "\n"))
      << r.out;
}

// One-shot commands read config.toml for the language: a pipe or a device
// in its place neither holds them up nor stops them.
TEST_F(ProgramEntryTest, OneShotCommandsPassOverAConfigTomlThatCannotBeRead) {
  const fs::path config = home_ / ".config/quendral/config.toml";
  fs::create_directories(config.parent_path());
  ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
  Outcome r = run({"--paths"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("config        " + config.string() + "\n")) << r.out;
  fs::remove(config);
  fs::create_symlink("/dev/zero", config);
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  r = run({"--paths"});
  EXPECT_EQ(r.status, 0);
}

TEST_F(ProgramEntryTest, WhatsNewMovesADamagedStateAsideAndRecordsTheVersion) {
  fs::create_directories(data_dir());
  std::ofstream(data_dir() / "state.json") << R"({"guide_seen":"x"})";

  const Outcome r = run({"--whats-new"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("2.34.0  2026-12-12\n  ")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n\n"));
  EXPECT_EQ(r.out.find("**"), std::string::npos);
  EXPECT_EQ(r.out.find('`'), std::string::npos);

  EXPECT_EQ(slurp(data_dir() / "state.json.bad"), R"({"guide_seen":"x"})");
  const auto state = nlohmann::json::parse(slurp(data_dir() / "state.json"));
  EXPECT_EQ(state.at("seen_version"), "2.34.0");
  EXPECT_EQ(state.at("guide_seen"), false);
  EXPECT_EQ(mode_of(data_dir() / "state.json"), 0600u);
  EXPECT_EQ(mode_of(data_dir()), 0700u);

  // Nothing newer than what is now seen: the newest version again. With a
  // second damaged file the first one is kept and the new one gets a time.
  std::ofstream(data_dir() / "state.json") << "{} trailing";
  const Outcome again = run({"--whats-new", "all"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, r.out);
  EXPECT_EQ(slurp(data_dir() / "state.json.bad"), R"({"guide_seen":"x"})");
  int bad_files = 0;
  for (const auto& e : fs::directory_iterator(data_dir()))
    if (e.path().filename().string().ends_with(".bad")) ++bad_files;
  EXPECT_EQ(bad_files, 2);
}

TEST_F(ProgramEntryTest, WhatsNewIgnoresAStateThatCannotBeSaved) {
  env_["HOME"] = "/dev/null/nowhere";
  const Outcome r = run({"--whats-new"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("2.34.0  2026-12-12\n")) << r.out;
}

TEST_F(ProgramEntryTest, HintsReset) {
  fs::create_directories(data_dir());
  std::ofstream(data_dir() / "state.json")
      << R"({"hints_shown": {"copy": 3, "find": 1}, "seen_version": "2.33.0", "desktop": [1, 2]})";
  Outcome r = run({"--hints", "reset"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "The hints will show again.\n");
  const auto state = nlohmann::json::parse(slurp(data_dir() / "state.json"));
  EXPECT_EQ(state.at("hints_shown"), nlohmann::json::object());
  EXPECT_EQ(state.at("seen_version"), "2.33.0");
  EXPECT_EQ(state.at("desktop"), nlohmann::json::parse("[1, 2]"));

  // A state file that cannot be read is never saved over: the reset fails.
  fs::remove(data_dir() / "state.json");
  fs::create_directory(data_dir() / "state.json");
  r = run({"--hints", "reset"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("quendral: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n"));
}

TEST_F(ProgramEntryTest, DumpConfigPrintsTheDefaultsNotTheFile) {
  fs::create_directories(home_ / ".config" / "quendral");
  std::ofstream(home_ / ".config" / "quendral" / "config.toml") << "theme = \"dracula\"\n";
  const Outcome r = run({"--dump-config"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("theme = \"nc\"\n")) << r.out.substr(0, 40);
  EXPECT_EQ(r.out, dump_config(default_config()));
}

TEST_F(ProgramEntryTest, LanguagesMarkTheConfiguredLanguage) {
  fs::create_directories(home_ / ".config" / "quendral");
  std::ofstream(home_ / ".config" / "quendral" / "config.toml") << "language = \"nb\"\nhints = 3\n";
  const Outcome r = run({"--languages"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The language is in force, so the marks are in it; the row is the language's own.
  EXPECT_NE(r.out.find("\n  nb     Norsk (bokm\u00e5l)  ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  en-GB  English (United Kingdom)  ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("language = \"\u2026\" in " + (home_ / ".config" / "quendral" / "config.toml").string() + "\n"),
            std::string::npos);

  // A file that cannot be read leaves the language to the system.
  fs::remove(home_ / ".config" / "quendral" / "config.toml");
  fs::create_directory(home_ / ".config" / "quendral" / "config.toml");
  const Outcome fallback = run({"--languages"});
  EXPECT_EQ(fallback.status, 0) << fallback.err;
  EXPECT_NE(fallback.out.find("  en-GB  English (United Kingdom)  (current)\n"), std::string::npos);
}

TEST_F(ProgramEntryTest, IndexServiceWritesAndRemovesTheSessionEntry) {
  // The helper it starts is a program that ends at once.
  env_["APPIMAGE"] = "/bin/true";
  const fs::path entry = home_ / ".config" / "autostart" / "quendral-index.desktop";
  EXPECT_EQ(run({"--index-service"}).out, "off\n");
  const Outcome on = run({"--index-service", "on"});
  EXPECT_EQ(on.status, 0) << on.err;
  std::ifstream in(entry);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "# Written by Quendral (Settings \u2192 Finding files \u2192 Background reading \u2192 Start with my session).");
  EXPECT_EQ(lines[4], "Exec=\"/bin/true\" --index-helper --stay");
  EXPECT_EQ(run({"--index-service"}).out, "on\n");
  EXPECT_EQ(run({"--index-service", "off"}).status, 0);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(run({"--index-service"}).out, "off\n");

  env_["TERMUX_VERSION"] = "1";
  const Outcome termux = run({"--index-service", "on"});
  EXPECT_EQ(termux.status, 1);
  EXPECT_EQ(termux.err,
            "quendral: Termux has no session service: the search helper starts with Quendral and stays ten minutes "
            "after it\n");
  EXPECT_FALSE(fs::exists(entry));
}

// Each change says what it did, on standard output.
TEST_F(ProgramEntryTest, IndexServiceSaysWhatItDid) {
  env_["APPIMAGE"] = "/bin/true";  // the helper it starts ends at once
  const std::string entry = (home_ / ".config" / "autostart" / "quendral-index.desktop").string();
  struct Step {
    const char* value;
    std::string said;
  };
  const Step steps[] = {
      {"off", "The search helper was not set to start with your session: nothing was changed.\n"},
      {"on", "The search helper now starts with your session (" + entry + ") and is running.\n"},
      {"on", "The search helper now starts with your session (" + entry + ") and is running.\n"},
      {"off", "The search helper no longer starts with your session: " + entry + " was removed.\n"},
  };
  for (const Step& step : steps) {
    const Outcome done = run({"--index-service", step.value});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, step.said) << step.value;
    EXPECT_EQ(done.err, "");
  }
}

TEST_F(ProgramEntryTest, RefusedValuesComeBeforeTheScreens) {
  // A refused value is still refused first.
  EXPECT_EQ(run({"--meaning", "olama"}).status, 2);
  // The Settings screen is built: its option starts the terminal program,
  // which needs a terminal here.
  const Outcome settings = run({"--settings=keys"});
  EXPECT_EQ(settings.err.find("not available in this build"), std::string::npos) << settings.err;
}

// `quendral --setup-search` with its answers on standard input, a home of
// its own and the model servers' places moved to stand-ins or to a port
// where nothing listens.
std::size_t times_in(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class SetupWizardRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() / "h";
    fs::create_directories(config_file().parent_path());
    env_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;
    servers_at({});
  }
  void TearDown() override { testing::end_helpers_of(home_); }

  // The probed ports → the stand-ins answering there; nothing anywhere else.
  void servers_at(const std::map<std::uint16_t, std::uint16_t>& at) {
    const std::string nowhere = std::to_string(testing::unused_loopback_port());
    std::string moves;
    for (std::uint16_t port : {11434, 13305, 8000, 1234, 1337, 8080}) {
      const auto found = at.find(port);
      moves += (moves.empty() ? "" : ",") + std::to_string(port) + "=" +
               (found == at.end() ? nowhere : std::to_string(found->second));
    }
    env_["QUENDRAL_SERVER_PORTS"] = moves;
  }

  fs::path config_file() const { return home_ / ".config" / "quendral" / "config.toml"; }

  testing::ProgramOutcome run(const std::string& input) { return testing::run_program({"--setup-search"}, env_, scratch_.path(), input); }

  testing::ScratchDir scratch_;
  fs::path home_;
  std::map<std::string, std::string> env_;
};

// With its input at the end, every step is shown and asked once, every
// question reads as no or the default, and config.toml stays as it was.
TEST_F(SetupWizardRun, AtTheEndOfInputItShowsEveryStepAndChangesNothing) {
  const std::string config = "# mine\n[search]\ntext = false  # later\n";
  testing::write_file(config_file(), config);
  const testing::ProgramOutcome r = run("");
  EXPECT_EQ(r.status, 0) << r.err;
  std::size_t last = 0;
  for (const char* heading : {"Set up smart search", "1. Search inside files", "2. Where the vectors come from",
                              "3. The model for the vectors", "4. Ask: the chat model", "5. Speed",
                              "6. Keep reading in the background", "7. What is set"}) {
    const std::size_t at = r.out.find(std::string("\x1b[1m") + heading + "\x1b[0m\n");
    ASSERT_NE(at, std::string::npos) << heading << "\n" << r.out;
    EXPECT_GT(at, last) << heading;
    last = at;
  }
  EXPECT_EQ(times_in(r.out, "Turn it on [y/N] "), 1u);
  EXPECT_EQ(times_in(r.out, "Start with my session [y/N] "), 1u);
  // The built-in meaning model is the default of step 2; it is not
  // downloaded without a yes.
  EXPECT_EQ(times_in(r.out, "Download the built-in model (465 MB) [y/N] "), 1u) << r.out;
  EXPECT_NE(r.out.find("No model server answers on this machine."), std::string::npos);
  EXPECT_NE(r.out.find("Search inside files: off\nSearch by meaning: off\nAsk: off\nStart with my session: off\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing::read_file(config_file()), config);
}

// The answers as typed: "yes" is a no and "J" a yes; the menu asks again
// after "0", "-1" and "1x", and "+2" takes its second item. Step 3 says
// what stays when step 2 gave no source of vectors, skipped or answered by
// nobody.
TEST_F(SetupWizardRun, AnswersAreReadAsTheyAreTyped) {
  const std::string nothing_to_choose =
      "3. The model for the vectors\x1b[0m\nWith no source of vectors from step 2, search by meaning stays as it "
      "is: off.\n\n\x1b[1m4. Ask";
  testing::write_file(config_file(), "# mine\n[search]\ntext = false\n");
  // Step 1 "yes"; step 2's menu (the built-in model, another machine) asked
  // four times, then another machine's address where nobody answers; step
  // 4 skipped; step 6 no.
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  testing::ProgramOutcome r = run("yes\n0\n-1\n1x\n+2\n" + nobody + "\ns\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(times_in(r.out, "Number (Enter: 1, s: skip): "), 5u) << r.out;
  EXPECT_EQ(times_in(r.out, "  1* The built-in model"), 1u) << "the list is not printed again";
  EXPECT_NE(r.out.find("Address of the server: No model server answers at " + nobody + ".\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(nothing_to_choose), std::string::npos) << r.out;
  EXPECT_EQ(testing::read_file(config_file()), "# mine\n[search]\ntext = false\n");

  r = run("J\ns\ns\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string written = testing::read_file(config_file());
  EXPECT_EQ(written, "# mine\n[search]\ntext = true\n") << "only the key answered yes to";
  EXPECT_NE(r.out.find("Search inside files: on\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(nothing_to_choose), std::string::npos) << r.out;
}

// An Ollama here with two models for vectors and one for answers, on a
// machine without a card: Enter takes the recommended server and its vector
// model; the missing chat model of the advice is asked for, not pulled; the
// server's chat model is chosen by its number, and the summary names them.
TEST_F(SetupWizardRun, AServerFoundHereGivesTheVectorsAndTheAnswers) {
  std::atomic<int> ollama_pulls{0};
  std::mutex asked_lock;
  std::string asked;  // the body of the chat request
  testing::FakeModelServer ollama([&](const testing::ModelServerRequest& r) -> testing::ModelServerAnswer {
    if (r.path == "/api/pull") ++ollama_pulls;
    if (r.path == "/api/chat") {
      const std::lock_guard<std::mutex> hold(asked_lock);
      asked = r.body;
      return {200, "{\"message\":{\"content\":\"Tern\"},\"done\":true}\n"};
    }
    if (r.path == "/api/tags")
      return {200, R"({"models": [{"name": "nomic-embed-text"}, {"name": "qwen3:14b"}, {"name": "bge-m3"}]})"};
    if (r.path == "/api/show")
      return {200, r.body.find("qwen") == std::string::npos ? R"({"capabilities": ["embedding"]})"
                                                           : R"({"capabilities": ["completion"]})"};
    if (r.path == "/api/ps") return {200, R"({"models": []})"};
    return {404, "{}"};
  });
  servers_at({{11434, ollama.port()}});
  testing::write_file(config_file(), "[search]\n");
  const testing::ProgramOutcome r = run("\n\n\n1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string url = "http://localhost:" + std::to_string(ollama.port());
  EXPECT_NE(r.out.find("  1* Ollama at " + url + ": 2 models for vectors, 1 for answers"), std::string::npos) << r.out;
  const std::string written = testing::read_file(config_file());
  EXPECT_NE(written.find("meaning_engine = \"ollama\""), std::string::npos) << written;
  EXPECT_NE(written.find("meaning_model = \"nomic-embed-text\""), std::string::npos) << written;
  EXPECT_NE(written.find("ask_model = \"qwen3:14b\""), std::string::npos) << written;
  EXPECT_EQ(times_in(r.out, "Download qwen3:4b [y/N] "), 1u) << r.out;
  EXPECT_EQ(ollama_pulls, 0);
  // The chosen model was put the test question, and answered it.
  {
    const std::lock_guard<std::mutex> hold(asked_lock);
    EXPECT_NE(asked.find("What is the rocket called?"), std::string::npos) << asked;
  }
  EXPECT_NE(r.out.find("Waiting for qwen3:14b to answer"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("It answered: the first word came after "), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("Search by meaning: nomic-embed-text \xC2\xB7 " + url), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ask: qwen3:14b\n"), std::string::npos) << r.out;
}

// Search by meaning set to an OpenAI-style server at an address of its own
// while an Ollama answers here with other models: step 4 offers the models
// of the server Ask answers from, named for that server, whether step 2 is
// skipped or chooses the Ollama without step 3 writing it; the model
// chosen answers the test question.
TEST_F(SetupWizardRun, AskIsOfferedTheModelsOfTheServerItAnswersFrom) {
  testing::FakeModelServer ollama([](const testing::ModelServerRequest& r) -> testing::ModelServerAnswer {
    if (r.path == "/api/tags") return {200, R"({"models": [{"name": "think:latest"}, {"name": "stall:latest"}]})"};
    if (r.path == "/api/show") return {200, R"({"capabilities": ["completion"]})"};
    if (r.path == "/api/ps") return {200, R"({"models": []})"};
    return {404, "{}"};
  });
  std::mutex asked_lock;
  std::vector<std::string> asked;  // the bodies of the chat requests
  testing::FakeModelServer openai([&](const testing::ModelServerRequest& r) -> testing::ModelServerAnswer {
    if (r.path == "/v1/models") return {200, R"({"data": [{"id": "good"}, {"id": "qwen3:8b"}]})"};
    if (r.path == "/v1/chat/completions") {
      const std::lock_guard<std::mutex> hold(asked_lock);
      asked.push_back(r.body);
      return {200, "data: {\"choices\":[{\"delta\":{\"content\":\"Tern\"}}]}\n\ndata: [DONE]\n\n"};
    }
    return {404, "{}"};
  });
  servers_at({{11434, ollama.port()}});
  const std::string config = "[search]\ntext = true\nmeaning = true\nmeaning_engine = \"openai\"\nmeaning_url = \"" +
                             openai.url() + "/v1\"\nmeaning_model = \"good\"\n";
  struct Case {
    const char* what;
    const char* input;  // up to the number chosen in step 4
  };
  const Case cases[] = {
      {"step 2 skipped", "s\n1\n"},
      // The Ollama's first: no model for vectors there, and no download of one.
      {"the Ollama chosen in step 2, step 3 writing nothing", "1\n\n1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(config_file(), config);
    {
      const std::lock_guard<std::mutex> hold(asked_lock);
      asked.clear();
    }
    const testing::ProgramOutcome r = run(c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ask_step = r.out.substr(std::min(r.out.find("4. Ask: the chat model"), r.out.size()));
    const std::string host = "127.0.0.1:" + std::to_string(openai.port());
    const std::string named = " (On OpenAI API at " + host + " \xC2\xB7 on the CPU)\n";
    EXPECT_NE(ask_step.find("  1  good" + named), std::string::npos) << r.out;
    EXPECT_NE(ask_step.find("  2  qwen3:8b" + named), std::string::npos) << r.out;
    for (const char* elsewhere : {"think:latest", "stall:latest", "Download qwen3:4b"})
      EXPECT_EQ(ask_step.find(elsewhere), std::string::npos) << elsewhere << "\n" << r.out;
    const std::string written = testing::read_file(config_file());
    EXPECT_NE(written.find("ask_model = \"good\""), std::string::npos) << written;
    EXPECT_NE(written.find("meaning_url = \"" + openai.url() + "/v1\""), std::string::npos) << written;
    EXPECT_NE(r.out.find("It answered: the first word came after "), std::string::npos) << r.out << r.err;
    const std::lock_guard<std::mutex> hold(asked_lock);
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const std::string& body) {
      return body.find("What is the rocket called?") != std::string::npos;
    })) << "the test question went elsewhere";
  }
}

// A Lemonade here, found on its port: its model list, its pull, where it
// runs its loaded models, its own report of an NPU, and Ask's chat call.
struct LemonadeStandIn {
  std::mutex lock;
  std::vector<std::string> chat_models;  // listed besides the model for vectors
  std::vector<std::string> pulls;        // the bodies of the pull requests
  std::vector<std::string> pull_heads;
  testing::ModelServerAnswer pull_answer{200, R"({"status":"success"})"};
  std::string device = "cpu";  // where the loaded model runs
  bool npu = false;
  testing::FakeModelServer server{[this](const testing::ModelServerRequest& r) { return answer(r); }};

  testing::ModelServerAnswer answer(const testing::ModelServerRequest& r) {
    const std::lock_guard<std::mutex> hold(lock);
    if (r.path == "/api/v1/models") {
      nlohmann::json data = nlohmann::json::array(
          {{{"id", "nomic-embed-text-v1-GGUF"}, {"recipe", "llamacpp"}, {"labels", {"embeddings"}}}});
      for (const std::string& name : chat_models) data.push_back({{"id", name}, {"recipe", "llamacpp"}});
      return {200, nlohmann::json{{"data", data}}.dump()};
    }
    if (r.path == "/api/v1/pull") {
      pulls.push_back(r.body);
      pull_heads.push_back(r.head);
      if (pull_answer.status < 400) chat_models.push_back(nlohmann::json::parse(r.body).value("model_name", ""));
      return pull_answer;
    }
    if (r.path == "/api/v1/system-info")
      return {200, nlohmann::json{{"devices", {{"amd_npu", {{"available", npu}}}}}}.dump()};
    if (r.path == "/api/v1/health") {
      nlohmann::json loaded = nlohmann::json::array();
      for (const std::string& name : chat_models) loaded.push_back({{"model_name", name}, {"device", device}});
      return {200, nlohmann::json{{"all_models_loaded", loaded}}.dump()};
    }
    if (r.path == "/api/v1/embeddings")
      return {200, R"({"data": [{"embedding": [0.6, 0.8]}]})"};
    if (r.path == "/api/v1/chat/completions")
      return {200, "data: {\"choices\":[{\"delta\":{\"content\":\"Tern\"}}]}\n\ndata: [DONE]\n\n"};
    return {404, "{}"};
  }
};

// A Lemonade chosen for the vectors is told to pull the advised chat model
// when the user says yes: the model's name in the body, the model then in
// the menu and chosen; a refused pull is said with the server's own words,
// and Ask stays as it was.
TEST_F(SetupWizardRun, ALemonadeIsToldToPullTheAdvisedChatModel) {
  LemonadeStandIn lemonade;
  servers_at({{8000, lemonade.server.port()}});
  struct Case {
    testing::ModelServerAnswer pull;
    const char* said;     // on standard error
    const char* written;  // ask_model afterwards
  };
  const Case cases[] = {
      {{200, R"({"status":"success"})"}, "", "qwen3:4b"},
      {{404, R"({"error": "qwen3:4b is not in the registry"})"}, "quendral: qwen3:4b is not in the registry\n", ""},
  };
  for (const Case& c : cases) {
    {
      const std::lock_guard<std::mutex> hold(lemonade.lock);
      lemonade.pull_answer = c.pull;
      lemonade.chat_models.clear();
      lemonade.pulls.clear();
      lemonade.pull_heads.clear();
    }
    testing::write_file(config_file(), "[search]\n");
    // Words inside files are on already; Enter takes the Lemonade and its
    // model for vectors; yes to the pull; the first Ask choice.
    const testing::ProgramOutcome r = run("\n\ny\n1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(times_in(r.out, "Download qwen3:4b [y/N] "), 1u) << r.out;
    {
      const std::lock_guard<std::mutex> hold(lemonade.lock);
      EXPECT_EQ(lemonade.pulls, std::vector<std::string>{R"({"model_name":"qwen3:4b"})"});
      // The HTTP library's own request: no agent named.
      for (const std::string& head : lemonade.pull_heads) EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
    }
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    const std::string written = testing::read_file(config_file());
    EXPECT_EQ(written.find("ask_model = \"" + std::string(c.written) + "\"") != std::string::npos, *c.written != '\0')
        << written << r.out;
  }
}

// Step 5 asks the Ask server where it runs the model just tested: a model
// Lemonade runs on the processor of a machine with an NPU gets the advice
// to move it; one on the NPU is said to run on the card.
TEST_F(SetupWizardRun, SpeedStepAdvisesMovingAModelOffTheProcessor) {
  LemonadeStandIn lemonade;
  lemonade.npu = true;
  lemonade.chat_models = {"Qwen3-4B-GGUF"};
  servers_at({{8000, lemonade.server.port()}});
  for (const std::string device : {"cpu", "npu"}) {
    lemonade.device = device;
    testing::write_file(config_file(), "[search]\n");
    const testing::ProgramOutcome r = run("\n\n\n1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("It answered: the first word came after "), std::string::npos) << r.out << r.err;
    const std::string advice =
        device == "cpu" ? "Lemonade runs Qwen3-4B-GGUF on the processor, but this machine has NPU. In Lemonade's model "
                          "manager, choose a Hybrid or NPU model, or a GGUF model with the Vulkan or ROCm backend.\n"
                        : "The server runs the model on the graphics card.\n";
    EXPECT_NE(r.out.find("\x1b[1m5. Speed\x1b[0m\n" + advice), std::string::npos) << device << "\n" << r.out;
  }
}

// A built-in chat model whose files are here answers the test question in
// the wizard's own process when no search helper runs.
TEST_F(SetupWizardRun, ABuiltInModelAnswersTheTestQuestionHereWithoutAHelper) {
  const fs::path cache = scratch_.path() / "cache";
  env_["XDG_CACHE_HOME"] = cache.string();
  testing::ScopedEnv here;
  here.set("XDG_CACHE_HOME", cache.string());
  const BuiltinModel& model = *builtin_model("builtin:qwen3-1.7b");
  testing::TinyQwen3 tiny;
  tiny.blocks = 1;
  tiny.vocab = 1024;
  tiny.says = 'T';
  testing::put_pinned_model_files(model, *models_dir(model), tiny.bytes());
  testing::write_file(config_file(), "[search]\n");
  // Step 2 skipped, step 4 the first built-in model.
  const testing::ProgramOutcome r = run("s\n1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(times_in(r.out, "Download Qwen3 1.7B"), 0u) << r.out;
  EXPECT_NE(r.out.find("Waiting for Qwen3 1.7B, built in to answer"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("It answered: the first word came after "), std::string::npos) << r.out << r.err;
  EXPECT_NE(testing::read_file(config_file()).find("ask_model = \"builtin:qwen3-1.7b\""), std::string::npos);
  EXPECT_TRUE(fs::exists(*models_dir(model) / ".last-used"));
}

// With a search helper running, a built-in model answers the test question
// there: the helper holds the tiny model from an earlier question, and the
// files on disk are then zeros, which no load in the wizard could answer
// from.
TEST(SetupWizardHelper, ABuiltInModelAnswersTheTestQuestionInTheRunningHelper) {
  testing::HelperHome home;
  home.write_config("[search]\ntext = false\n");
  testing::ScopedEnv here;
  here.set("XDG_CACHE_HOME", (home.dir / "cache").string());
  const BuiltinModel& model = *builtin_model("builtin:qwen3-1.7b");
  const fs::path folder = *models_dir(model);
  testing::TinyQwen3 tiny;
  tiny.blocks = 1;
  tiny.vocab = 1024;
  tiny.says = 'T';
  // Narrow, so that the earlier answer's 1,024 tokens come quickly.
  tiny.embedding = 64;
  tiny.heads = 2;
  tiny.kv_heads = 1;
  tiny.head_dim = 32;
  tiny.ffn = 128;
  testing::put_pinned_model_files(model, folder, tiny.bytes());
  testing::HelperProcess helper(home);
  testing::HelperLine line;
  ASSERT_TRUE(testing::greet_helper(home, helper, line));
  ASSERT_TRUE(line.send(R"({"op":"ask","model":"builtin:qwen3-1.7b","cpu":true,"think":false,"earlier":[],)"
                        R"("question":"Who flies?","sources":[]})"
                        "\n"));
  for (std::optional<std::string> reply; (reply = line.read_line()) && reply->find("\"answered\"") == std::string::npos;) {
  }
  testing::put_pinned_model_files(model, folder, "");

  std::map<std::string, std::string> env;
  for (const std::string& set : home.environment()) env[set.substr(0, set.find('='))] = set.substr(set.find('=') + 1);
  const std::string nowhere = std::to_string(testing::unused_loopback_port());
  env["QUENDRAL_SERVER_PORTS"] =
      "11434=" + nowhere + ",13305=" + nowhere + ",8000=" + nowhere + ",1234=" + nowhere + ",1337=" + nowhere + ",8080=" + nowhere;
  // Step 1 no, step 2 skipped, step 4 the first built-in model.
  const testing::ProgramOutcome r =
      testing::run_program({"--setup-search"}, env, home.dir.path(), "\ns\n1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("It answered: the first word came after "), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("unknown magic"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quendral
