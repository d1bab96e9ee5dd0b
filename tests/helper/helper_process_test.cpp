// The helper as a process: started as `quendral --index-helper` with a home
// of its own, talked to over loopback.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "core/models/builtin_models.h"
#include "core/store/store_connection.h"
#include "tests/models/pinned_model_files.h"
#include "tests/models/tiny_qwen3.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

// The name index of a test helper covers a small folder of its home, never
// the whole disk.
std::string search_section(const HelperHome& home, bool text) {
  std::filesystem::create_directories(home.dir / "names");
  std::string section = "[search]\nname_roots = [\"" + (home.dir / "names").string() + "\"]\n";
  if (!text) return section + "text = false\n";
  std::filesystem::create_directories(home.dir / "docs");
  return section + "text = true\ntext_roots = [\"" + (home.dir / "docs").string() + "\"]\n";
}
std::string text_on_config(const HelperHome& home) { return search_section(home, true); }
std::string text_off_config(const HelperHome& home) { return search_section(home, false); }

bool log_has(const HelperHome& home, const std::string& text) {
  return read_file(home.log()).find(text) != std::string::npos;
}

// The status or the names found, read back from the helper's reply line.
std::optional<helper::Status> status_of(HelperLine& line) {
  auto text = line.ask(R"({"op":"status"})");
  if (!text) return std::nullopt;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Status>(reply->value)) return std::nullopt;
  return std::get<helper::Status>(reply->value);
}

std::vector<std::string> names_found(HelperLine& line, const std::string& query) {
  std::vector<std::string> paths;
  auto text = line.ask(R"({"op":"search","query":")" + query + R"(","scope":null,"max":100})");
  if (!text) return paths;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Results>(reply->value)) return paths;
  for (const helper::Hit& hit : std::get<helper::Results>(reply->value).hits) paths.push_back(hit.path.string());
  return paths;
}

// Asks again every 50 ms until `done` holds or `limit` passed.
template <class Done>
bool within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

int count_in_log(const HelperHome& home, const std::string& text) {
  const std::string log = read_file(home.log());
  int n = 0;
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

TEST(HelperProcess, PublishesItsAddressPrivatelyAndAdmitsOnlyTheToken) {
  HelperHome home;
  home.write_config(text_on_config(home));
  HelperProcess helper(home);
  ASSERT_TRUE(helper.started());
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);

  const std::string addr = read_file(home.addr());
  EXPECT_TRUE(std::regex_match(addr, std::regex("[0-9]+\n[0-9a-f]{32}\n"))) << addr;
  EXPECT_EQ(mode_of(home.addr()), 0600u);
  EXPECT_EQ(mode_of(home.cache() / "search.db"), 0600u);
  const std::string lock_probe = "flock -n '" + (home.cache() / "index.lock").string() + "' true";
  EXPECT_EQ(WEXITSTATUS(std::system(lock_probe.c_str())), 1);

  {
    HelperLine line(address->port);
    EXPECT_EQ(line.ask(hello_line(address->token, "2.34.0")), R"({"re":"hello","same":true,"newer":null})");
    EXPECT_EQ(line.ask(R"({"op":"ask","model":"x","cpu":false,"think":false,"earlier":[],"question":"q","sources":[]})"),
              R"({"re":"answered","error":"no built-in model x"})");
    // Two requests in one packet get two replies, in order.
    ASSERT_TRUE(line.send("{\"op\":\"unload\"}\n{\"op\":\"index_now\"}\n"));
    EXPECT_EQ(line.read_line(), R"({"re":"done"})");
    EXPECT_EQ(line.read_line(), R"({"re":"done"})");
  }

  struct Refused {
    const char* what;
    std::string first_line;
  };
  std::string wrong = address->token;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const Refused refused[] = {
      {"wrong token", hello_line(wrong, "2.34.0")},
      {"short token", hello_line(address->token.substr(1), "2.34.0")},
      {"status first", R"({"op":"status"})"},
      {"not JSON", "hello"},
      {"empty line", ""},
  };
  for (const Refused& r : refused) {
    HelperLine line(address->port);
    ASSERT_TRUE(line.send(r.first_line + "\n")) << r.what;
    EXPECT_TRUE(line.closed_by_helper()) << r.what;
  }
  EXPECT_FALSE(log_has(home, "token")) << "a refused connection is never logged";
}

TEST(HelperProcess, AFindWithTextOffAndMalformedRequests) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  {
    HelperLine line(address->port);
    ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
    EXPECT_EQ(line.ask(R"({"op":"find","query":"zzzz","scope":null,"kind":"all","rows":5})"),
              R"({"re":"found","names":{"hits":[],"total":0},"in_files":{"hits":[],"total":0},)"
              R"("about":{"hits":[],"total":0},"history":{"hits":[],"total":0},"off":[{"off":"text_off"}]})");
  }
  // A request the protocol does not know, or a count written as a float,
  // ends the connection without a reply.
  for (const char* bad : {R"({"op":"Status"})", R"({"op":"search","query":"x","scope":null,"max":1e3})"}) {
    HelperLine line(address->port);
    ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
    EXPECT_EQ(line.ask(bad), std::nullopt) << bad;  // no line: the stream ended
  }
}

TEST(HelperProcess, AnswersNameSearchesFromItsIndexAndFollowsTheDisk) {
  HelperHome home;
  home.write_config(text_off_config(home));
  const auto names = home.dir / "names";
  std::filesystem::create_directories(names / "sub");
  write_file(names / "alpha.txt", "");
  write_file(names / "sub/beta.txt", "");
  {
    HelperProcess helper(home);
    auto address = wait_for_address(home, kStartLimit);
    ASSERT_TRUE(address);
    HelperLine line(address->port);
    ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));

    std::optional<helper::Status> status;
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] {
      status = status_of(line);
      return status && status->state == NameIndexState::ready;
    }));
    EXPECT_EQ(status->len, 4u);  // the root, alpha.txt, sub and beta.txt
    EXPECT_EQ(names_found(line, "beta"), std::vector<std::string>{(names / "sub/beta.txt").string()});
    EXPECT_TRUE(std::filesystem::exists(home.cache() / "index.bin"));

    // The watcher brings what changes on disk.
    write_file(names / "sub/gamma.txt", "");
    std::filesystem::remove(names / "alpha.txt");
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return names_found(line, "gamma").size() == 1; }));
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return names_found(line, "alpha").empty(); }));
    EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
    EXPECT_EQ(helper.wait_exit(std::chrono::seconds(2)), 0);
  }

  // The next helper answers from the saved index before its own build is done.
  HelperProcess again(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  auto status = status_of(line);
  ASSERT_TRUE(status);
  EXPECT_NE(status->state, NameIndexState::building);
  EXPECT_EQ(names_found(line, "beta"), std::vector<std::string>{(names / "sub/beta.txt").string()});
}

TEST(HelperProcess, ASecondHelperLeavesEverythingAsTheFirstHasIt) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess first(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  const std::string addr_before = read_file(home.addr());

  // The second one would open the store; it must not get that far.
  home.write_config(text_on_config(home));
  const auto started = std::chrono::steady_clock::now();
  HelperProcess second(home);
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(log_has(home, "another helper runs: this one leaves"));
  EXPECT_EQ(read_file(home.addr()), addr_before);
  EXPECT_FALSE(std::filesystem::exists(home.cache() / "search.db"));
}

TEST(HelperProcess, ANewerAppMakesItLeaveAndOlderOnesUseIt) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  {
    HelperLine older(address->port);
    EXPECT_EQ(older.ask(hello_line(address->token, "2.34")), R"({"re":"hello","same":true,"newer":null})");
    HelperLine again(address->port);
    EXPECT_EQ(again.ask(hello_line(address->token, "2.34")), R"({"re":"hello","same":true,"newer":null})");
    HelperLine other_protocol(address->port);
    EXPECT_EQ(other_protocol.ask(hello_line(address->token, "2.34.0", 1)),
              R"({"re":"hello","same":false,"newer":"2.34.0"})");
    HelperLine no_protocol(address->port);
    EXPECT_EQ(no_protocol.ask(hello_line(address->token, "2.4.0", std::nullopt)),
              R"({"re":"hello","same":false,"newer":"2.34.0"})");
  }
  EXPECT_EQ(count_in_log(home, "an app of the older version 2.34 came: it uses this helper, which stays"), 1);

  HelperLine newer(address->port);
  EXPECT_EQ(newer.ask(hello_line(address->token, "2.35.0")), R"({"re":"hello","same":false,"newer":null})");
  // It leaves at once; the wait is long enough for a loaded machine, where
  // the worker may be in the middle of its first build when the hello comes.
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(15)), 0);
  EXPECT_FALSE(std::filesystem::exists(home.addr()));
  const std::string log = read_file(home.log());
  const auto came = log.find("an app of the newer version 2.35.0 came: leaving for its helper");
  const auto leaves = log.find("helper leaves: an app asked it to, for new settings or its own version");
  ASSERT_NE(came, std::string::npos) << log;
  ASSERT_NE(leaves, std::string::npos) << log;
  EXPECT_LT(came, leaves);
  EXPECT_TRUE(std::filesystem::exists(home.cache() / "index.lock"));
}

TEST(HelperProcess, AStoreOfANewerVersionIsKeptAndReported) {
  HelperHome home;
  home.write_config(text_on_config(home));
  std::filesystem::create_directories(home.cache());
  const auto db = home.cache() / "search.db";
  {
    auto c = StoreConnection::open(db);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec("CREATE TABLE files(id INTEGER PRIMARY KEY); PRAGMA user_version=7;"));
  }
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  const std::string made_by =
      "made by a newer Quendral (store version 7, this one reads 6): kept as it is; update Quendral to search "
      "inside files";
  EXPECT_TRUE(log_has(home, "search inside files is off: the search store: " + made_by));
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  auto status = line.ask(R"({"op":"status"})");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("\"error\":\"the search store: " + made_by + "\""), std::string::npos) << *status;
  EXPECT_EQ(line.ask(R"({"op":"size","path":"/"})"), R"({"re":"size","size":null})");
  auto c = StoreConnection::open(db);
  ASSERT_TRUE(c);
  auto version = c->prepare("PRAGMA user_version");
  ASSERT_TRUE(version);
  auto row = version->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(version->int_at(0), 7);
}

// An ask for a built-in model is answered in the helper: an empty piece
// while the model loads, the pieces of the answer, then "answered" with the
// loader's or the generation's words, or none. The model stays loaded, as
// the status says, until an unload.
TEST(HelperProcess, AnswersWithABuiltInModelAndUnloadsIt) {
  HelperHome home;
  home.write_config(text_off_config(home));
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", (home.dir / "cache").string());
  const BuiltinModel& model = *builtin_model("builtin:qwen3-1.7b");
  const std::filesystem::path folder = *models_dir(model);
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  const std::string ask =
      R"({"op":"ask","model":"builtin:qwen3-1.7b","cpu":true,"think":false,"earlier":[],"question":"Who flies?",)"
      R"("sources":[["/notes/a.txt","Tern flies in May."]]})";

  // Files of the pinned sizes that hold nothing but zeros.
  put_pinned_model_files(model, folder, "");
  EXPECT_EQ(line.ask(ask), R"({"re":"piece","text":""})");
  EXPECT_EQ(line.read_line(), R"({"re":"answered","error":"unknown magic 0x00000000"})");
  ASSERT_TRUE(status_of(line));
  EXPECT_EQ(status_of(line)->chat_loaded, std::nullopt);

  // A tiny model padded to the pinned size, which ends its answer at once.
  TinyQwen3 tiny;
  tiny.blocks = 1;
  tiny.vocab = 1024;
  tiny.says = 1002;  // "<|im_end|>"
  put_pinned_model_files(model, folder, tiny.bytes());
  ASSERT_TRUE(line.send(ask + "\n"));
  std::vector<helper::Reply> replies;
  while (replies.empty() || std::holds_alternative<helper::Reply::Piece>(replies.back().value)) {
    auto text = line.read_line();
    ASSERT_TRUE(text);
    auto reply = helper::parse_reply(*text);
    ASSERT_TRUE(reply) << *text;
    replies.push_back(std::move(*reply));
  }
  ASSERT_GE(replies.size(), 3u);  // the load, the prompt's chunks, the end
  EXPECT_EQ(replies.front(), helper::Reply{helper::Reply::Piece{""}});
  EXPECT_EQ(replies.back(), helper::Reply{helper::Reply::Answered{}});
  EXPECT_EQ(status_of(line)->chat_loaded, (helper::ChatLoaded{"qwen3-1.7b", false}));
  EXPECT_TRUE(std::filesystem::exists(folder / ".last-used"));

  EXPECT_EQ(line.ask(R"({"op":"unload"})"), R"({"re":"done"})");
  EXPECT_EQ(status_of(line)->chat_loaded, std::nullopt);
}

// The long-files price is counted from the store: a plain log of 5 MB was
// read sampled, so a rule that keeps its folder whole reads it again; the
// rule in force changes nothing; with words in files off nothing is known.
TEST(HelperProcess, PricesALongFilesRuleFromItsStore) {
  HelperHome home;
  home.write_config(text_on_config(home));
  std::string log;
  for (int i = 0; log.size() < 5'000'000; ++i) log += "entry " + std::to_string(i) + " the service answered\n";
  write_file(home.dir / "docs/big.log", log);
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] {
    const auto status = status_of(line);
    return status && status->texts >= 1 && status->pending == 0;
  }));
  const auto price = [&](const std::string& rule) -> std::optional<helper::Cost> {
    auto text = line.ask(R"({"op":"long_files","rule":)" + rule + "}");
    if (!text) return std::nullopt;
    auto reply = helper::parse_reply(*text);
    if (!reply || !std::holds_alternative<helper::Reply::LongFiles>(reply->value)) return std::nullopt;
    return std::get<helper::Reply::LongFiles>(reply->value).cost;
  };
  const auto whole = price(R"({"everything":false,"whole":[")" + (home.dir / "docs").string() + R"("],"sample":[]})");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->files, 1u);
  EXPECT_EQ(whole->read, log.size());
  EXPECT_GT(whole->bytes, 0u);
  const auto in_force = price(R"({"everything":false,"whole":[],"sample":[]})");
  ASSERT_TRUE(in_force);
  EXPECT_EQ(*in_force, helper::Cost{});

  HelperHome off;
  off.write_config(text_off_config(off));
  HelperProcess without(off);
  auto off_address = wait_for_address(off, kStartLimit);
  ASSERT_TRUE(off_address);
  HelperLine off_line(off_address->port);
  ASSERT_TRUE(off_line.ask(hello_line(off_address->token, "2.34.0")));
  EXPECT_EQ(off_line.ask(R"({"op":"long_files","rule":{"everything":true,"whole":[],"sample":[]}})"),
            R"({"re":"long_files","cost":null})");
}

TEST(HelperProcess, APeerWithoutAHelloIsDroppedFiveSecondsAfterItCame) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);

  // Trickling one byte a second does not keep it.
  HelperLine trickle(address->port);
  const auto came = std::chrono::steady_clock::now();
  bool dropped = false;
  for (int i = 0; i < 12 && !dropped; ++i) {
    if (!trickle.send("{")) dropped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  EXPECT_TRUE(dropped || trickle.closed_by_helper());
  EXPECT_LT(std::chrono::steady_clock::now() - came, std::chrono::seconds(10));

  // Before the hello a line holds at most 64 KiB; after it, up to 1 MiB.
  HelperLine big(address->port);
  big.send(std::string(70000, ' '));
  EXPECT_TRUE(big.closed_by_helper());
  HelperLine admitted(address->port);
  ASSERT_TRUE(admitted.ask(hello_line(address->token, "2.34.0")));
  EXPECT_EQ(admitted.ask(std::string(500000, ' ') + R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(2)), 0);
}

}  // namespace
}  // namespace quendral::testing

namespace quendral::testing {
namespace {

// `quendral ARGS…` in the home's environment; its exit status.
int run_program_in(const HelperHome& home, std::vector<std::string> args) {
  args.insert(args.begin(), QUENDRAL_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = home.environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, QUENDRAL_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process named by the last "helper starts, process N" line of the log.
std::optional<pid_t> last_started_helper(const HelperHome& home) {
  const std::string log = read_file(home.log());
  const std::string mark = "helper starts, process ";
  const auto at = log.rfind(mark);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<pid_t>(std::stol(log.substr(at + mark.size())));
}

TEST(HelperProcess, IndexServiceOnSendsTheRunningHelperAwayAndAStayingOneTakesOver) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess first(home);
  auto before = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(before);

  EXPECT_EQ(run_program_in(home, {"--index-service", "on"}), 0);
  EXPECT_EQ(first.wait_exit(std::chrono::seconds(10)), 0);  // told to leave
  EXPECT_TRUE(std::filesystem::exists(home.dir / "config/autostart/quendral-index.desktop"));

  std::optional<HelperAddress> after;
  ASSERT_TRUE(within(kStartLimit, [&] {
    after = wait_for_address(home, std::chrono::milliseconds(100));
    return after && after->token != before->token;
  }));
  const auto staying = last_started_helper(home);
  ASSERT_TRUE(staying);
  std::string command_line = read_file("/proc/" + std::to_string(*staying) + "/cmdline");
  std::replace(command_line.begin(), command_line.end(), '\0', ' ');
  EXPECT_NE(command_line.find("--index-helper --stay"), std::string::npos) << command_line;

  // The staying helper is sent away too, or it would outlive the test.
  HelperLine line(after->port);
  ASSERT_TRUE(line.ask(hello_line(after->token, "2.34.0")));
  EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return !std::filesystem::exists(home.addr()); }));
}

}  // namespace
}  // namespace quendral::testing

namespace quendral::testing {
namespace {

// A named pipe among the files read for their words (a FIFO with a PDF's
// name): the reading passes over it, reads the files beside it, and the
// helper answers all the while.
TEST(HelperProcess, APipeAmongTheFilesReadHoldsUpNothing) {
  HelperHome home;
  home.write_config(text_on_config(home));
  const auto docs = home.dir / "docs";
  ASSERT_EQ(::mkfifo((docs / "x.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((docs / "notes.txt").c_str(), 0600), 0);
  write_file(docs / "a.txt", "the quokka smiles\n");
  write_file(docs / "z.txt", "the zebra grazes\n");
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));

  std::optional<helper::Status> status;
  EXPECT_TRUE(within(std::chrono::seconds(60), [&] {
    status = status_of(line);
    return status && status->texts >= 2 && status->pending == 0;
  })) << (status ? std::to_string(status->texts) + " read, " + std::to_string(status->pending) + " to read"
                 : std::string("no status"));
  EXPECT_TRUE(status_of(line));
  EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(10)), 0);
}

// A file whose text fills the store's share of one file (a word, then
// 16 MiB of another), moved into a folder and back: each move writes its
// text again over the pages its old rows left, megabytes undone by a single
// statement if it failed. The reading goes on as before, and a file written
// after the moves is found by its word.
TEST(HelperProcess, ALargeTextMovedToAndFroIsReadOnWithoutAStop) {
  HelperHome home;
  // The names are watched where the texts lie, as in a home: a move reaches
  // the reading at once.
  const auto docs = home.dir / "docs";
  std::filesystem::create_directories(docs / "moved");
  home.write_config("[search]\nname_roots = [\"" + docs.string() + "\"]\ntext_roots = [\"" + docs.string() + "\"]\n");
  std::string lines = "wombat\n";
  for (int i = 0; i < 4 * 1024 * 1024; ++i) lines += "foo\n";
  write_file(docs / "big.txt", lines);
  HelperProcess helper(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, helper, line));

  // A find of a word of that file keeps the store busy for a while in this
  // build: asked once a second, the finds leave the reading room.
  auto found_within = [&](const std::string& word, const std::filesystem::path& path) {
    for (int second = 0; second < 90; ++second) {
      if (found_inside(line, word, path.string())) return true;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
  };
  ASSERT_TRUE(found_within("wombat", docs / "big.txt"));
  for (const auto& [from, to] : {std::pair{docs / "big.txt", docs / "moved" / "big.txt"},
                                 std::pair{docs / "moved" / "big.txt", docs / "big.txt"}}) {
    std::filesystem::rename(from, to);
    EXPECT_TRUE(found_within("wombat", to)) << to << "; the log:\n" << read_file(home.log());
  }
  write_file(docs / "after.txt", "the quokka smiles\n");
  EXPECT_TRUE(found_within("quokka", docs / "after.txt")) << read_file(home.log());
  const auto status = status_of(line);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->error, std::nullopt);
  EXPECT_FALSE(log_has(home, "search store:")) << read_file(home.log());
  EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(10)), 0);
}

// A file that holds the sought word on each of its hundred thousand lines,
// beside files that hold it once: the find answers at once, well within the
// time the program waits for a reply, and that file is one hit whose
// excerpt marks the word in a window of 18 words.
TEST(HelperProcess, AWordOnEveryLineOfAFileIsFoundAtOnceAsOneHit) {
  HelperHome home;
  const auto docs = home.dir / "docs";
  std::filesystem::create_directories(docs);
  home.write_config("[search]\nname_roots = [\"" + docs.string() + "\"]\ntext_roots = [\"" + docs.string() + "\"]\n");
  std::string lines;
  for (int i = 0; i < 100'000; ++i) lines += "apricot\n";
  write_file(docs / "many.txt", lines);
  for (const char* name : {"one.txt", "two.txt", "three.txt"})
    write_file(docs / name, std::string("a note of ") + name + " that says apricot once\n");
  HelperProcess helper(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, helper, line));
  std::optional<helper::Status> status;
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] {
    status = status_of(line);
    return status && status->texts >= 4 && status->pending == 0;
  })) << read_file(home.log());

  // The line waits 10 seconds for the reply, as the program does.
  const auto text = line.ask(R"({"op":"find","query":"apricot","scope":null,"kind":"all","rows":20})");
  ASSERT_TRUE(text) << "no answer within the time the program waits for one";
  const auto reply = helper::parse_reply(*text);
  ASSERT_TRUE(reply && std::holds_alternative<helper::Found>(reply->value)) << *text;
  const helper::Group& in_files = std::get<helper::Found>(reply->value).in_files;
  EXPECT_EQ(in_files.total, 4u);
  ASSERT_EQ(in_files.hits.size(), 4u);
  std::string window;
  for (int i = 0; i < 18; ++i) window += (i > 0 ? " " : "") + std::string("\x01" "apricot\x02");
  int rows_of_many = 0;
  for (const helper::Hit& hit : in_files.hits) {
    if (hit.path != docs / "many.txt") continue;
    ++rows_of_many;
    EXPECT_EQ(hit.snippet, window + "…");
  }
  EXPECT_EQ(rows_of_many, 1);
  EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace quendral::testing

namespace quendral::testing {
namespace {

std::optional<int> helper_thread_count(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("Threads:");
  if (at == std::string::npos) return std::nullopt;
  return std::stoi(status.substr(at + 8));
}

// The helper's threads waiting for a connection's next line: those that
// serve one, each in its read of the socket. The helper's own threads wait
// elsewhere (the pool's workers, whose number oneTBB varies as arenas come
// and go, on a futex; the watcher in poll; the idle loop asleep).
int threads_reading_a_socket(pid_t pid) {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string call = read_file(task.path() / "syscall");
    if (!call.empty() && std::isdigit(static_cast<unsigned char>(call[0])) && std::stol(call) == SYS_recvfrom) ++count;
  }
  return count;
}

// Many programs' worth of connections, each past its hello and then idle:
// the helper serves a bounded number of them, and a new one is answered as
// soon as one of those ends.
TEST(HelperProcess, ManyIdleConnectionsHoldABoundedNumberOfThreads) {
  HelperHome home;
  home.write_config(text_off_config(home));
  HelperProcess helper(home);
  auto address = wait_for_address(home, kStartLimit);
  ASSERT_TRUE(address);
  const auto before = helper_thread_count(helper.pid());
  ASSERT_TRUE(before);

  std::vector<std::unique_ptr<HelperLine>> idle;
  for (int i = 0; i < 150; ++i) {  // fewer waiting than the listener's queue holds
    idle.push_back(std::make_unique<HelperLine>(address->port));
    ASSERT_TRUE(idle.back()->send(hello_line(address->token, "2.34.0") + "\n")) << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto during = helper_thread_count(helper.pid());
  ASSERT_TRUE(during);
  // 64 threads serve, far fewer than the 150 connections. They are counted
  // by where they wait: the helper's own threads beside them are not a
  // fixed few (the pool's idle workers were seen at one, two and three
  // times the cores' count less one).
  int reading = 0;
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
    reading = threads_reading_a_socket(helper.pid());
    return reading >= 64;
  }));
  EXPECT_EQ(reading, 64) << "threads before: " << *before << ", then " << *during;

  // The connections beyond the limit wait; each is answered once one of the
  // served ones ends.
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(idle[static_cast<std::size_t>(i)]->read_line()) << i;
  idle.erase(idle.begin(), idle.begin() + 8);
  for (int i = 56; i < 64; ++i) EXPECT_TRUE(idle[static_cast<std::size_t>(i)]->read_line()) << i;
  idle.clear();

  HelperLine line(address->port);
  ASSERT_TRUE(line.ask(hello_line(address->token, "2.34.0")));
  EXPECT_TRUE(status_of(line));
  EXPECT_EQ(line.ask(R"({"op":"restart"})"), R"({"re":"done"})");
  EXPECT_EQ(helper.wait_exit(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace quendral::testing
