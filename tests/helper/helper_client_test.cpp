// The program's client of its search helper, against fake helpers on
// loopback that answer by a script.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/helper/ask_exchange.h"
#include "core/helper/autostart_entry.h"
#include "core/helper/helper_address.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/helper/served_settings.h"
#include "core/index/name_index_handle.h"
#include "core/platform/program_folders.h"
#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using namespace std::chrono_literals;
using quendral::testing::FakeHelper;
using quendral::testing::ScratchDir;

constexpr const char* kSameTrue = R"({"re":"hello","same":true,"newer":null})";

// Built with the program's own writer, so that the fake sends the form the client reads. When
// writing fails the result is empty, which makes the fake end the connection.
std::optional<std::string> status_line(std::uint64_t len) {
  Reply reply;
  Status status;
  status.state = NameIndexState::ready;
  status.len = len;
  reply.value = status;
  std::string out;
  if (!write_reply_json(reply, out)) return std::nullopt;
  return out;
}

// Answers hellos with same true and statuses with len 7.
std::optional<std::string> friendly_helper(const Request& r, int) {
  if (std::holds_alternative<Request::Hello>(r.value)) return kSameTrue;
  if (std::holds_alternative<Request::Status>(r.value)) return status_line(7);
  return R"({"re":"done"})";
}

// Records each request to start a helper: its number, counted from 0, and the time since this
// object was made. The function from starter() points back to this object, so a test declares it
// before the client. The lock covers calls made from another thread; tests read calls directly
// once the client has returned.
struct Starts {
  std::mutex lock;
  std::vector<std::pair<unsigned, std::chrono::milliseconds>> calls;
  std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
  std::function<void(unsigned)> starter() {
    return [this](unsigned n) {
      std::lock_guard hold(lock);
      calls.emplace_back(n, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from));
    };
  }
  std::size_t count() {
    std::lock_guard hold(lock);
    return calls.size();
  }
};

// One name root below the test's own folder, so that an index the program builds by itself does
// not walk the user's files.
SearchConfig search_in(const std::filesystem::path& root) {
  SearchConfig search = default_search_config();
  search.name_roots = {root.string()};
  return search;
}

// entry is what the client hears when it asks whether the helper is set to start with the session,
// which decides how long it waits for one.
SharedHelperClient client_for(const ScratchDir& cache, Starts& starts, bool entry = false) {
  return make_helper_client(search_in(cache.path() / "roots"), cache.path(), starts.starter(),
                            [entry] { return entry; });
}

// Needed after tests in which the client fell back to its own index, whose worker would otherwise
// go on. There is nothing to stop when no index was made.
void stop_own_index(HelperClient& client) {
  if (auto index = client.own_name_index()) stop_name_index_worker(*index);
}

TEST(HelperAddress, ReadsPortAndTokenOrRefusesTheFile) {
  struct Case {
    const char* text;
    std::optional<HelperAddress> want;
  };
  // The port is a 16-bit number, so 65535 is read and 65536 refused; a plus sign is allowed, a
  // blank before it is not. The token may be empty, but its line must have begun: "40123\n\n" has
  // one and "40123\n" does not. Line ends may be CRLF, and further lines are ignored.
  const Case cases[] = {
      {"+40123\r\nabc\r\n", HelperAddress{40123, "abc"}},
      {"40123\nabc", HelperAddress{40123, "abc"}},
      {"40123\n\n", HelperAddress{40123, ""}},
      {"65535\nt\nmore lines\n", HelperAddress{65535, "t"}},
      {"65536\nt\n", std::nullopt},
      {"-1\nt\n", std::nullopt},
      {" 1\nt\n", std::nullopt},
      {"+\nt\n", std::nullopt},
      {"\nt\n", std::nullopt},
      {"", std::nullopt},
      {"40123\n", std::nullopt},
      {"40123", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_helper_address(c.text), c.want) << c.text;
}

TEST(AutostartEntry, ProgramPathComesBackUnchangedThroughTheQuoting) {
  for (const char* path : {"/usr/bin/quendral", "/o\"dd/q", "/a`b$c/q", "/back\\slash/q", "/100%/q", "/é ü/q"}) {
    const std::string text = write_autostart_entry(path, std::nullopt);
    EXPECT_EQ(read_autostart_exec(text), std::filesystem::path(path)) << text;
  }
  const std::string text = write_autostart_entry("/x/\"$%", std::nullopt);
  // Two layers of escaping meet here. Quoting puts a backslash before the quote and the dollar
  // sign, the string rules of desktop entries double that backslash, and a percent sign is doubled
  // because a single one would begin a field code.
  EXPECT_NE(text.find("Exec=\"/x/\\\\\"\\\\$%%\" --index-helper --stay\n"), std::string::npos) << text;
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], "# Written by Quendral (Settings \u2192 Finding files \u2192 Background reading \u2192 Start with my session).");
  // With an application id the entry runs flatpak, and the program path is not used in the
  // command.
  EXPECT_EQ(write_autostart_entry("/q", std::string("org.x.Q")).find("Exec=flatpak run --command=quendral-gui org.x.Q --index-helper --stay\n") != std::string::npos, true);
  // The reader takes only a quoted path: a quote left open gives nothing, and neither does a bare
  // path.
  EXPECT_EQ(read_autostart_exec("Exec=\"/unclosed"), std::nullopt);
  EXPECT_EQ(read_autostart_exec("Exec=/plain --index-helper"), std::nullopt);
}

// A line break in the program's path would break the entry's lines: the
// path is refused before any entry is written or helper started.
TEST(AutostartEntry, AProgramPathWithALineBreakIsRefused) {
  ScratchDir config;
  const char* was = std::getenv("XDG_CONFIG_HOME");
  // The value is copied, because setenv may make the pointer from getenv invalid.
  const std::optional<std::string> kept = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  auto set = set_index_service("/nowhere/quen\ndral");
  // Put back before the first ASSERT, which would leave the test early and keep the changed
  // variable for later tests.
  if (kept) ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().debug_text().find("helper.bad_program_path"), std::string::npos) << set.error().debug_text();
  // The refusal comes before the folder is made, so not even an empty autostart folder is left.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "autostart"));
}

TEST(HelperClient, ConnectsAndCachesTheStatusForHalfASecond) {
  ScratchDir cache;
  FakeHelper fake(cache.path(), friendly_helper);
  Starts starts;
  auto client = client_for(cache, starts);
  EXPECT_EQ(helper_status(client).len, 7u);
  EXPECT_EQ(fake.requests(), 2);  // the hello and the status
  EXPECT_TRUE(client->reachable.load());
  // Moves the time of the cached status back instead of sleeping. The status must be cached
  // already, as the optional is used unchecked.
  const auto age = [&](std::chrono::milliseconds a) {
    std::lock_guard hold(client->status_lock);
    client->status_cache->at = std::chrono::steady_clock::now() - a;
  };
  age(499ms);
  (void)helper_status(client);
  EXPECT_EQ(fake.requests(), 2);
  age(500ms);
  (void)helper_status(client);
  // The third request is a status alone: the connection is kept, so there is no second hello.
  EXPECT_EQ(fake.requests(), 3);
  EXPECT_EQ(fake.connections(), 1);
  EXPECT_EQ(starts.count(), 0u);
}

TEST(HelperClient, ABusyConnectionIsNeverWaitedFor) {
  ScratchDir cache;
  FakeHelper fake(cache.path(), friendly_helper);
  Starts starts;
  auto client = client_for(cache, starts);
  {
    // The test holds the lock on this same thread, so a client that waited for it would hang here.
    // It must answer "building" with a length of 0 instead.
    std::lock_guard busy(client->connection_lock);
    const Status s = helper_status(client);
    EXPECT_EQ(s.state, NameIndexState::building);
    EXPECT_EQ(s.len, 0u);
    std::lock_guard hold(client->status_lock);
    EXPECT_FALSE(client->status_cache.has_value());
  }
  EXPECT_EQ(fake.requests(), 0);
  // The run loop's question starts one refresh and returns at once.
  const RefreshStart on_a_thread = [](std::function<void()> refresh) { std::thread(std::move(refresh)).detach(); };
  EXPECT_EQ(helper_status_at_once(client, on_a_thread).state, NameIndexState::building);
  // Waits at most 200 * 10 ms = 2 s for the refresh. This relies on refreshing being set by the
  // time the call above returns; otherwise the loop could end before the thread has begun.
  for (int i = 0; i < 200 && client->refreshing.load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(helper_status_at_once(client, on_a_thread).len, 7u);
}

TEST(HelperClient, AFailedRoundTripIsRepeatedOnceOnAFreshConnection) {
  ScratchDir cache;
  // The first connection ends after its hello.
  FakeHelper fake(cache.path(), [](const Request& r, int number) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return kSameTrue;
    if (number == 0) return std::nullopt;
    return R"({"re":"done"})";
  });
  Starts starts;
  auto client = client_for(cache, starts);
  auto reply = with_helper_connection(*client, Request{Request::IndexNow{}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tag(), ReplyTag::done);
  EXPECT_EQ(fake.connections(), 2);
  restart_helper(*client);
  EXPECT_FALSE(client->connection.has_value());
}

TEST(HelperClient, ANewerHelperIsLoggedOnceAndTheProgramIndexesByItself) {
  ScratchDir cache;
  std::filesystem::create_directories(cache.path() / "roots");
  FakeHelper fake(cache.path(), [](const Request&, int) -> std::optional<std::string> {
    return R"({"re":"hello","same":false,"newer":"9.9.9"})";
  });
  Starts starts;
  auto client = client_for(cache, starts);
  EXPECT_FALSE(connect_helper(*client).has_value());
  // The second attempt finds the same newer helper and must add no second line to the log.
  EXPECT_FALSE(connect_helper(*client).has_value());
  EXPECT_EQ(client->newer_version(), std::optional<std::string>("9.9.9"));
  std::ifstream log(cache.path() / "helper.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(app, process " + std::to_string(::getpid()) +
                          "): the helper is the newer version 9.9.9, which this app of 2.34.0 cannot talk to: it "
                          "indexes by itself until it is restarted"),
            std::string::npos)
      << lines[0];

  // The status now comes from the program's own index, and outdated carries the helper's version
  // so that the user can be told.
  const Status status = helper_status(client);
  EXPECT_EQ(status.outdated, std::optional<std::string>("9.9.9"));
  EXPECT_TRUE(client->uses_own_name_index());
  EXPECT_EQ(starts.count(), 0u);
  // From here on requests fail at once, without a new connection to a helper known to be newer.
  const int connections = fake.connections();
  EXPECT_FALSE(with_helper_connection(*client, Request{Request::IndexNow{}}).has_value());
  EXPECT_EQ(fake.connections(), connections);
  stop_own_index(*client);
}

TEST(HelperClient, ALeavingHelperIsTriedAgainWithoutAStart) {
  ScratchDir cache;
  // A helper that is not the same and names no newer version is about to leave, so the client
  // connects again. The second reply shows that "same" decides: a version under "newer" does not
  // matter when it is true.
  FakeHelper fake(cache.path(), [](const Request&, int number) -> std::optional<std::string> {
    if (number == 0) return R"({"re":"hello","same":false,"newer":null})";
    return R"({"re":"hello","same":true,"newer":"3.0"})";
  });
  Starts starts;
  auto client = client_for(cache, starts);
  EXPECT_TRUE(connect_helper(*client).has_value());
  EXPECT_EQ(fake.connections(), 2);
  EXPECT_EQ(starts.count(), 0u);
}

// On the normal clock a start is asked for at 0 s and again at 3 s, and the client gives up at 5
// s. The upper bounds leave some room for a slow machine.
TEST(HelperClient, WithoutAHelperTheReachStartsOneAndGivesUpAfterFiveSeconds) {
  ScratchDir cache;
  std::filesystem::create_directories(cache.path() / "roots");
  Starts starts;
  auto client = client_for(cache, starts);
  const auto began = std::chrono::steady_clock::now();
  const Status status = helper_status(client);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 5000ms);
  EXPECT_LT(took, 5600ms);
  // Must hold before the two calls are read by index below.
  ASSERT_EQ(starts.count(), 2u);
  EXPECT_EQ(starts.calls[0].first, 0u);
  EXPECT_LT(starts.calls[0].second, 200ms);
  EXPECT_EQ(starts.calls[1].first, 1u);
  EXPECT_GE(starts.calls[1].second, 3000ms);
  EXPECT_LT(starts.calls[1].second, 3300ms);
  // The own index answers from now on, and nothing reaches out again...
  EXPECT_TRUE(client->uses_own_name_index());
  EXPECT_FALSE(client->reachable.load());
  EXPECT_EQ(status.outdated, std::nullopt);
  // This helper comes up only after the client has given up. It could be reached, so its 0
  // connections show that the client does not look for it.
  FakeHelper late(cache.path(), friendly_helper);
  EXPECT_FALSE(with_helper_connection(*client, Request{Request::Forget{}}).has_value());
  EXPECT_EQ(late.connections(), 0);
  EXPECT_EQ(starts.count(), 2u);
  // ...until a helper is asked to start: the next exchange reaches one,
  // and the one it reaches is not told to leave.
  restart_helper(*client);
  EXPECT_EQ(late.connections(), 0);
  EXPECT_FALSE(client->uses_own_name_index());
  EXPECT_TRUE(with_helper_connection(*client, Request{Request::Forget{}}).has_value());
  EXPECT_EQ(late.connections(), 1);
  EXPECT_EQ(late.requests(), 2);  // the hello and the forget
  EXPECT_TRUE(client->reachable.load());
  stop_own_index(*client);
}

// A helper that holds index.lock but does not answer (stopped, or stuck
// before it wrote its address) is waited for: the program does not go on
// without it, and reaches it once it answers.
TEST(HelperClient, AHelperThatHoldsTheLockWithoutAnsweringIsNotDoneWithout) {
  ScratchDir cache;
  Starts starts;
  auto client = client_for(cache, starts);
  // Shortens the wait from 5 s, as the test runs through the whole of it.
  client->reach.limit = 300ms;
  // flock belongs to the opened file and not to the process, so the client's own attempt on the
  // same file fails as it would against another process.
  const int lock = ::open((cache.path() / "index.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(helper_status(client).state, NameIndexState::building);
  // Giving up would clear this flag and build an own index. A held lock means that a helper is
  // there, so the client only reports "building" and tries again later.
  EXPECT_TRUE(client->reachable.load());
  EXPECT_FALSE(client->uses_own_name_index());
  EXPECT_EQ(client->own_name_index(), nullptr);

  FakeHelper answering(cache.path(), friendly_helper);
  {
    std::lock_guard hold(client->status_lock);
    // Unlike the answer during a busy connection, this one is cached. It is made 1 s old, past the
    // half second, so that the next question reaches out again.
    client->status_cache->at -= 1s;
  }
  EXPECT_EQ(helper_status(client).len, 7u);
  ::close(lock);
}

TEST(HelperClient, WithTheSessionEntryTheReachWaitsLongerAndStartsAThirdTime) {
  ScratchDir cache;
  Starts starts;
  auto client = client_for(cache, starts, /*entry=*/true);
  // The same rule on a shorter clock: starts at 0, 0.3 and 0.8 s, give-up at 1.5 s.
  client->reach.limit_with_entry = 1500ms;
  // The first start keeps its time of 0; only the second and third are moved.
  client->reach.start_at[1] = 300ms;
  client->reach.start_at[2] = 800ms;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(connect_helper(*client).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms);
  ASSERT_EQ(starts.count(), 3u);
  // Starts are numbered from 0, so the third one is number 2.
  EXPECT_EQ(starts.calls[2].first, 2u);
  EXPECT_GE(starts.calls[2].second, 800ms);
}

// A helper of an earlier run, started before config.toml turned meaning
// on: the program's client has it leave when it first answers, and gives
// the status of the one after it; once only, as the program's own settings
// may change later. The client of a one-shot command leaves it as it is.
TEST(HelperClient, AHelperWithoutTheMeaningOfTheSettingsIsToldToLeaveOnce) {
  ScratchDir cache;
  std::atomic<int> restarts{0};
  // Stands for the helper being replaced: the restart request turns it on, and later statuses look
  // like those of a helper that has read the new settings.
  std::atomic<bool> meaning_on{false};  // the settings of the helper running now
  FakeHelper fake(cache.path(), [&](const Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return kSameTrue;
    if (std::holds_alternative<Request::Restart>(r.value)) {
      ++restarts;
      meaning_on = true;
      return R"({"re":"done"})";
    }
    if (!std::holds_alternative<Request::Status>(r.value)) return R"({"re":"done"})";
    Status status;
    status.state = NameIndexState::ready;
    status.meaning = meaning_on.load();
    if (status.meaning) status.meaning_engine = "ollama:bge-m3:latest";
    Reply reply;
    reply.value = status;
    std::string out;
    if (!write_reply_json(reply, out)) return std::nullopt;
    return out;
  });
  SearchConfig search = search_in(cache.path() / "roots");
  search.meaning = true;
  search.meaning_engine = "ollama";
  // No server is expected on this port, so the test does not depend on a model server.
  search.meaning_url = "http://127.0.0.1:1";
  Starts starts;

  // Keeps restarts_helper_of_other_settings at its default, as a one-shot command does, so the
  // status without meaning is accepted as it is.
  auto command = make_helper_client(search, cache.path(), starts.starter(), [] { return false; });
  EXPECT_FALSE(helper_status(command).meaning);
  EXPECT_EQ(restarts.load(), 0);
  command.reset();  // the stand-in serves one connection at a time

  auto program = make_helper_client(search, cache.path(), starts.starter(), [] { return false; });
  program->restarts_helper_of_other_settings = true;
  // One call covers the whole exchange: the first status lacks meaning, the restart is sent, and
  // the status returned is the one asked for afterwards.
  const Status first = helper_status(program);
  EXPECT_EQ(restarts.load(), 1);
  EXPECT_TRUE(first.meaning);
  EXPECT_EQ(first.meaning_engine, "ollama:bge-m3:latest");
  EXPECT_TRUE(program->reachable.load());
  std::ifstream log(cache.path() / "helper.log");
  std::stringstream logged;
  logged << log.rdbuf();
  EXPECT_NE(logged.str().find("the helper searches by meaning otherwise than config.toml says: it is asked to start "
                              "again"),
            std::string::npos)
      << logged.str();

  // The helper differs from the settings again, and the cached status is made old so that it is
  // really asked. The count staying at 1 shows that the client acts on a difference once.
  meaning_on = false;
  {
    std::lock_guard hold(program->status_lock);
    program->status_cache->at -= 1s;
  }
  EXPECT_FALSE(helper_status(program).meaning);
  EXPECT_EQ(restarts.load(), 1);
  EXPECT_EQ(starts.count(), 0u);
}

// A helper of an earlier run, started before the name roots in config.toml
// were changed by hand: its status gives the mark of the old settings, and
// the program's client has it leave at its first answer. A helper of the
// same settings, one started on a config.toml of its own, or one of a
// version that gives no marks, stays.
TEST(HelperClient, AHelperOfOtherSettingsIsToldToLeaveAtTheFirstAnswer) {
  enum class Served { other, same, own_file, none };
  struct Case {
    const char* what;
    Served served;
    int restarts;
  };
  const Case cases[] = {
      {"the roots before the edit", Served::other, 1},
      {"the roots of config.toml", Served::same, 0},
      {"a helper of a config.toml of its own", Served::own_file, 0},
      {"a helper that gives no marks", Served::none, 0},
  };
  for (const Case& c : cases) {
    ScratchDir cache;
    // The two settings differ in their name root only, which must be enough to give them different
    // marks.
    const SearchConfig before = search_in(cache.path() / "a");
    const SearchConfig now = search_in(cache.path() / "b");
    std::atomic<int> restarts{0};
    FakeHelper fake(cache.path(), [&](const Request& r, int) -> std::optional<std::string> {
      if (std::holds_alternative<Request::Hello>(r.value)) return kSameTrue;
      if (std::holds_alternative<Request::Restart>(r.value)) {
        ++restarts;
        return R"({"re":"done"})";
      }
      if (!std::holds_alternative<Request::Status>(r.value)) return R"({"re":"done"})";
      Status status;
      status.state = NameIndexState::ready;
      // The helper started after a restart reads config.toml as it is now.
      const bool old_settings = c.served != Served::same && restarts.load() == 0;
      const auto file = c.served == Served::own_file ? cache.path() / "own/quendral/config.toml" : config_file_path();
      // For Served::none the field stays unset, as in a status that gives no marks.
      if (c.served != Served::none) status.settings = settings_read(file, old_settings ? before : now, false);
      Reply reply;
      reply.value = status;
      std::string out;
      if (!write_reply_json(reply, out)) return std::nullopt;
      return out;
    });
    Starts starts;
    auto program = make_helper_client(now, cache.path(), starts.starter(), [] { return false; });
    program->restarts_helper_of_other_settings = true;
    const Status first = helper_status(program);
    EXPECT_EQ(restarts.load(), c.restarts) << c.what;
    // The status returned must carry the present settings: after a restart for "other", from the
    // start for "same". The remaining two cases keep what they had.
    if (c.served == Served::other || c.served == Served::same) {
      EXPECT_EQ(first.settings, settings_read(config_file_path(), now, false)) << c.what;
    }
    EXPECT_TRUE(program->reachable.load()) << c.what;
    std::ifstream log(cache.path() / "helper.log");
    std::stringstream logged;
    logged << log.rdbuf();
    const bool said = logged.str().find("the helper works by other settings than config.toml has: it is asked to "
                                        "start again") != std::string::npos;
    EXPECT_EQ(said, c.restarts == 1) << c.what << "\n" << logged.str();
    EXPECT_EQ(starts.count(), 0u) << c.what;
  }
}

TEST(HelperClient, NoCacheFolderMeansNoReachAtAll) {
  Starts starts;
  // Without a cache folder there is no address file to read, so the client neither connects nor
  // asks for a start.
  auto client = make_helper_client(default_search_config(), std::nullopt, starts.starter(), [] { return false; });
  EXPECT_FALSE(connect_helper(*client).has_value());
  EXPECT_EQ(starts.count(), 0u);
}

TEST(AskExchange, BuiltInModelsAnswerThroughTheHelperOthersDirectly) {
  struct Case {
    const char* model;
    std::vector<std::string> replies;  // after the ask; none more: the helper closes
    std::vector<std::string> pieces;   // what the callback gets
    std::string error;                 // the error's key, or its text as it stands; "" for done
    bool contacted;
  };
  // The prefix "builtin:" sends a question through the helper, and its case matters: "Builtin:"
  // goes to the model server like a name without a prefix. An empty model is refused before
  // anything is contacted. A reply that does not belong to an ask, here "done", is an error of its
  // own, apart from a connection that closes.
  const std::vector<Case> cases = {
      {"builtin:qwen3-4b",
       {R"({"re":"piece","text":"a"})", R"({"re":"piece","text":"b"})", R"({"re":"answered","error":null})"},
       {"a", "b"}, "", true},
      {"builtin:qwen3-14b", {R"({"re":"answered","error":"boom"})"}, {}, "boom", true},
      {"builtin:qwen3-1.7b", {R"({"re":"done"})"}, {}, "ask.helper_odd_reply", true},
      {"builtin:qwen3-4b", {}, {}, "ask.helper_stopped", true},
      // Any other model goes to the model server: here one that is not there.
      {"Builtin:qwen3-4b", {}, {}, "http://127.0.0.1:1: ", false},
      {"qwen3-4b", {}, {}, "http://127.0.0.1:1: ", false},
      {"", {}, {}, "ask.no_model", false},
  };
  for (const Case& c : cases) {
    ScratchDir cache;
    std::mutex lock;
    std::optional<Request::Ask> asked;
    // Kept outside the handler, so the replies are sent once and a further request would end the
    // connection.
    std::size_t next = 0;
    FakeHelper fake(cache.path(), [&](const Request& r, int) -> std::optional<std::string> {
      if (std::holds_alternative<Request::Hello>(r.value)) return kSameTrue;
      std::lock_guard hold(lock);
      if (auto* a = std::get_if<Request::Ask>(&r.value)) asked = *a;
      // All replies go out in one line each; the fake sends one per request,
      // so they are joined here.
      std::string all;
      for (; next < c.replies.size(); ++next) all += c.replies[next] + (next + 1 < c.replies.size() ? "\n" : "");
      // A case without replies ends the connection after the ask, which the client reports as a
      // stopped helper.
      if (all.empty()) return std::nullopt;
      return all;
    });
    Starts starts;
    auto client = client_for(cache, starts);
    SearchConfig search = default_search_config();
    search.ask_model = c.model;
    // Arrives in the request as cpu, checked at the end for the cases that reach the helper.
    search.meaning_device = "cpu";
    search.meaning_engine = "ollama";
    // Questions for the model server fail to connect here, and the error text then begins with
    // this address.
    search.meaning_url = "http://127.0.0.1:1";
    std::vector<std::string> pieces;
    const auto result = helper_request(search, *client, {{"q0", "a0"}}, "why?", {{"/f", "text"}},
                                       [&](std::string_view p) {
                                         // An empty piece only asks whether to go on while
                                         // a server is slow to answer.
                                         if (!p.empty()) pieces.emplace_back(p);
                                         return true;
                                       });
    EXPECT_EQ(pieces, c.pieces) << c.model;
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.model;
    } else {
      ASSERT_FALSE(result) << c.model;
      const Message& m = result.error().msg();
      // An error is either a text passed on as it stands, kept in the argument "text", or a key to
      // be translated. Both are compared with the one expected string.
      const std::string said = m.is_as_is() ? *m.arg("text") : m.key;
      // Only the start is compared, as what follows the address is the system's own wording.
      if (c.error.ends_with(": ")) {
        EXPECT_EQ(said.rfind(c.error, 0), 0u) << said;
      } else {
        EXPECT_EQ(said, c.error) << c.model;
      }
    }
    EXPECT_EQ(fake.connections() > 0, c.contacted) << c.model;
    // The fake writes asked while it answers, so it is read under the same lock.
    std::lock_guard hold(lock);
    if (c.contacted) {
      ASSERT_TRUE(asked) << c.model;
      EXPECT_EQ(asked->model, c.model);
      EXPECT_TRUE(asked->cpu);
      EXPECT_EQ(asked->earlier.size(), 1u);
      EXPECT_EQ(asked->sources.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace quendral::helper
