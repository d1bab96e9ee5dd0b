// The name index as the helper process keeps it: index.bin on disk, the
// states a restart goes through, and changes on disk found over loopback,
// also when the kernel's queue of changes overflowed, in folders past its
// share of watches, and never in the kernel's own file systems.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <variant>

#include "app/find/find_pane.h"
#include "core/helper/reply.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A helper whose name index covers `names` of its home, words in files off.
fs::path names_only_home(const HelperHome& home) {
  const fs::path names = home.dir / "names";
  fs::create_directories(names);
  home.write_config("[search]\ntext = false\nname_roots = [\"" + names.string() + "\"]\n");
  return names;
}

// `folders` folders d0, d1, ... in `names`, each with `files` empty files
// f0, f1, ...
void fill_folders(const fs::path& names, int folders, int files) {
  for (int d = 0; d < folders; ++d) {
    fs::create_directories(names / ("d" + std::to_string(d)));
    for (int f = 0; f < files; ++f) write_file(names / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), "");
  }
}

// A helper process with its line open and greeted.
struct GreetedHelper {
  explicit GreetedHelper(const HelperHome& home) : process(home) {
    line.emplace();
    greeted = static_cast<bool>(greet_helper(home, process, *line));
  }
  std::optional<helper::Status> status() {
    auto text = line->ask(R"({"op":"status"})");
    if (!text) return std::nullopt;
    auto reply = helper::parse_reply(*text);
    if (!reply || !std::holds_alternative<helper::Status>(reply->value)) return std::nullopt;
    return std::get<helper::Status>(reply->value);
  }
  std::optional<helper::Results> search(const std::string& word, unsigned max = 5) {
    auto text = line->ask(R"({"op":"search","query":")" + word + R"(","scope":null,"max":)" + std::to_string(max) + "}");
    if (!text) return std::nullopt;
    auto reply = helper::parse_reply(*text);
    if (!reply || !std::holds_alternative<helper::Results>(reply->value)) return std::nullopt;
    return std::get<helper::Results>(reply->value);
  }
  std::uint64_t total(const std::string& word) {
    auto results = search(word);
    return results ? results->total : 0;
  }
  // The paths of the names a find of `word` gives, as Alt+F7 asks for them.
  std::optional<std::vector<std::string>> found_names(const std::string& word) {
    auto text = line->ask(R"({"op":"find","query":")" + word + R"(","scope":null,"kind":"all","rows":20})");
    if (!text) return std::nullopt;
    auto reply = helper::parse_reply(*text);
    if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& hit : std::get<helper::Found>(reply->value).names.hits) paths.push_back(hit.path.string());
    return paths;
  }
  // Every state the status names, asked again and again until "ready".
  std::vector<NameIndexState> states_until_ready(std::chrono::milliseconds limit) {
    std::vector<NameIndexState> seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto s = status();
      if (!s) break;
      if (seen.empty() || seen.back() != s->state) seen.push_back(s->state);
      if (s->state == NameIndexState::ready) break;
      std::this_thread::sleep_for(2ms);
    }
    return seen;
  }
  // Tells it to leave and waits for it.
  bool leave() {
    return line->ask(R"({"op":"restart"})").has_value() && process.wait_exit(10s) == 0;
  }

  HelperProcess process;
  std::optional<HelperLine> line;
  bool greeted = false;
};

template <class Done>
bool holds_within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::uint64_t entries_under(const fs::path& root) {
  std::uint64_t n = 1;  // the root itself, as `find` counts it
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

// What tells one writing of a file from another.
std::pair<ino_t, std::int64_t> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

TEST(HelperNameIndex, SavedAsIndexBinThenStaleAfterARestartAndBuildingFromACutFile) {
  HelperHome home;
  const fs::path names = names_only_home(home);
  // Enough names that a build takes a moment after the saved index loads.
  fill_folders(names, 40, 1000);
  const fs::path index_bin = home.cache() / "index.bin";
  {
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    const auto states = helper.states_until_ready(60s);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), NameIndexState::building);  // nothing saved yet
    ASSERT_EQ(states.back(), NameIndexState::ready);
    EXPECT_EQ(helper.status()->len, entries_under(names));
    ASSERT_TRUE(holds_within(10s, [&] { return fs::exists(index_bin); }));
    std::ifstream in(index_bin, std::ios::binary);
    std::string magic(8, '\0');
    in.read(magic.data(), 8);
    EXPECT_EQ(magic, "QUENDIX1");

    // A new file is found within 1.5 s, and no longer once removed.
    const auto touched = std::chrono::steady_clock::now();
    write_file(names / "d3" / "zq1", "");
    ASSERT_TRUE(holds_within(10s, [&] { return helper.total("zq1") == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - touched, 1500ms);
    fs::remove(names / "d3" / "zq1");
    EXPECT_TRUE(holds_within(10s, [&] { return helper.total("zq1") == 0; }));
    ASSERT_TRUE(helper.leave());
  }
  {
    // The next helper answers from the saved index while it builds anew.
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    const auto states = helper.states_until_ready(60s);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), NameIndexState::stale);
    EXPECT_EQ(states.back(), NameIndexState::ready);
    ASSERT_TRUE(helper.leave());
  }
  // A file cut to 7 bytes is no index: the helper starts from nothing.
  ASSERT_EQ(::truncate(index_bin.c_str(), 7), 0);
  GreetedHelper helper(home);
  ASSERT_TRUE(helper.greeted);
  const auto states = helper.states_until_ready(60s);
  ASSERT_FALSE(states.empty());
  // A build this small can end before the first question; what must never
  // be seen is the cut file answering as a saved index.
  EXPECT_EQ(std::count(states.begin(), states.end(), NameIndexState::stale), 0);
  EXPECT_EQ(states.back(), NameIndexState::ready);
  EXPECT_TRUE(helper.leave());
}

// Whether the process `pid` has `file` mapped.
bool maps_file(pid_t pid, const fs::path& file) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.ends_with(" " + file.string())) return true;
  return false;
}

TEST(HelperNameIndex, NamesAreReadFromIndexBinInPlaceAndADamagedFileIsBuiltAgain) {
  HelperHome home;
  const fs::path names = names_only_home(home);
  fill_folders(names, 20, 200);
  write_file(names / "d7" / "quarry.txt", "");
  const fs::path index_bin = home.cache() / "index.bin";
  {
    // Saved after its build, the index is read from the file it saved.
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
    ASSERT_TRUE(holds_within(10s, [&] { return maps_file(helper.process.pid(), index_bin); }));
    EXPECT_EQ(helper.total("quarry"), 1u);
    // A name added after the save is found beside the saved ones.
    write_file(names / "d3" / "quarrel.txt", "");
    EXPECT_TRUE(holds_within(10s, [&] { return helper.total("quarr") == 2; }));
    ASSERT_TRUE(helper.leave());
  }
  {
    // Restarted, it answers from the saved file before its own build ends.
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    // The greeting can come before the load, which maps the file on the
    // index's own thread: wait for the mapping, not a moment.
    EXPECT_TRUE(holds_within(10s, [&] { return maps_file(helper.process.pid(), index_bin); }));
    EXPECT_TRUE(holds_within(10s, [&] { return helper.total("quarry") == 1; }));
    ASSERT_TRUE(helper.leave());
  }
  // Entries that contradict each other, and names cut short: no index, a
  // build from nothing, and the helper answers as before.
  std::string bytes = read_file(index_bin);
  const std::string damaged[] = {
      bytes.substr(0, bytes.size() / 4) + std::string(64, '\xff') + bytes.substr(bytes.size() / 4 + 64),
      bytes.substr(0, bytes.size() / 2),
  };
  for (const std::string& file : damaged) {
    write_file(index_bin, file);
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    const auto states = helper.states_until_ready(60s);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(std::count(states.begin(), states.end(), NameIndexState::stale), 0);
    EXPECT_EQ(states.back(), NameIndexState::ready);
    EXPECT_EQ(helper.total("quarry"), 1u);
    ASSERT_TRUE(helper.leave());
  }
}

// index.bin changed where it lies by another program while the helper
// reads its names in place: emptied (`: > index.bin`), cut short, or
// written over at the same length. Finds go on answering from the same
// helper, which says in its log why it builds again, and reads the index
// it saves then in place once more.
TEST(HelperNameIndex, AnIndexBinChangedUnderTheHelperIsBuiltAgainAndFindsGoOnAnswering) {
  struct Case {
    const char* what;
    void (*change)(const fs::path& file, std::uintmax_t size);
  };
  const Case cases[] = {
      {"emptied", [](const fs::path& file, std::uintmax_t) { ASSERT_EQ(::truncate(file.c_str(), 0), 0); }},
      {"cut short",
       [](const fs::path& file, std::uintmax_t size) { ASSERT_EQ(::truncate(file.c_str(), size / 3), 0); }},
      {"written over",
       [](const fs::path& file, std::uintmax_t size) {
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         const std::string bytes(size, '\xff');
         out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
         ASSERT_TRUE(out.good());
       }},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.what);
    HelperHome home;
    const fs::path names = names_only_home(home);
    fill_folders(names, 20, 200);
    write_file(names / "d7" / "quarry.txt", "");
    const fs::path index_bin = home.cache() / "index.bin";
    GreetedHelper helper(home);
    ASSERT_TRUE(helper.greeted);
    ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
    ASSERT_TRUE(holds_within(10s, [&] { return maps_file(helper.process.pid(), index_bin); }));
    ASSERT_EQ(helper.found_names("quarry"), std::vector<std::string>{(names / "d7" / "quarry.txt").string()});
    const std::uintmax_t size = fs::file_size(index_bin);
    const auto saved = file_stamp(index_bin);

    change.change(index_bin, size);
    std::optional<std::vector<std::string>> found;
    EXPECT_TRUE(holds_within(30s, [&] {
      found = helper.found_names("quarry");
      return !found || found->size() == 1;
    }));
    ASSERT_TRUE(found.has_value()) << "no answer; the helper ended with " << helper.process.wait_exit(1s).value_or(-1)
                                   << "; the log:\n" << read_file(home.log());
    EXPECT_EQ(*found, std::vector<std::string>{(names / "d7" / "quarry.txt").string()});
    EXPECT_FALSE(helper.process.wait_exit(0ms).has_value());
    EXPECT_NE(read_file(home.log()).find("index.bin was cut or written over by another program"), std::string::npos)
        << read_file(home.log());
    // Saved anew (a new file renamed over it) and read in place from there.
    EXPECT_TRUE(holds_within(10s, [&] {
      return file_stamp(index_bin).first != saved.first && maps_file(helper.process.pid(), index_bin);
    }));
    EXPECT_TRUE(holds_within(10s, [&] { return helper.status()->state == NameIndexState::ready; }));
    EXPECT_TRUE(helper.leave());
  }
}

TEST(HelperNameIndex, SearchesThroughARebuildAndItsSaveSeeOneWholeIndex) {
  HelperHome home;
  const fs::path names = names_only_home(home);
  fs::create_directories(names / "keep");
  fs::create_directories(names / "drop");
  for (int i = 0; i < 300; ++i) write_file(names / "keep" / ("keep-" + std::to_string(i)), "");
  for (int i = 0; i < 3000; ++i) write_file(names / "drop" / ("drop-" + std::to_string(i)), "");
  const fs::path index_bin = home.cache() / "index.bin";
  GreetedHelper helper(home);
  ASSERT_TRUE(helper.greeted);
  ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
  ASSERT_TRUE(holds_within(10s, [&] { return maps_file(helper.process.pid(), index_bin); }));
  const auto saved = file_stamp(index_bin);

  // Most of the index gone: a rebuild follows, then its save, which the
  // helper then reads in place; the names that stayed are found in full
  // by every search on the way.
  for (int i = 0; i < 3000; ++i) fs::remove(names / "drop" / ("drop-" + std::to_string(i)));
  std::vector<std::uint64_t> totals;
  const bool rebuilt = holds_within(60s, [&] {
    totals.push_back(helper.total("keep-"));
    return file_stamp(index_bin) != saved && maps_file(helper.process.pid(), index_bin) && helper.total("drop-") == 0;
  });
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(std::count(totals.begin(), totals.end(), 300u), static_cast<std::ptrdiff_t>(totals.size()));
  // The file it read before is no longer held.
  EXPECT_FALSE(maps_file(helper.process.pid(), index_bin.string() + " (deleted)"));
  EXPECT_TRUE(helper.leave());
}

TEST(HelperNameIndex, ABurstThatOverflowsTheKernelsQueueIsFoundWithoutARebuild) {
  HelperHome home;
  const fs::path names = names_only_home(home);
  fs::create_directories(names / "inbox");
  for (int i = 0; i < 50; ++i) write_file(names / ("base-" + std::to_string(i)), "");
  GreetedHelper helper(home);
  ASSERT_TRUE(helper.greeted);
  ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
  const fs::path index_bin = home.cache() / "index.bin";
  ASSERT_TRUE(holds_within(10s, [&] { return fs::exists(index_bin); }));
  const auto saved = file_stamp(index_bin);
  // Let the watches settle in.
  std::this_thread::sleep_for(200ms);

  // While the helper is stopped nothing reads the kernel's queue: each new
  // file queues two changes (made, written and closed), so as many files as
  // the queue holds changes overflow it for certain.
  std::uint64_t queue = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
  const std::uint64_t files = std::max<std::uint64_t>(queue, 10'000);
  ASSERT_EQ(::kill(helper.process.pid(), SIGSTOP), 0);
  for (std::uint64_t i = 0; i < files; ++i) write_file(names / "inbox" / ("many-" + std::to_string(i)), "");
  ASSERT_EQ(::kill(helper.process.pid(), SIGCONT), 0);

  EXPECT_TRUE(holds_within(60s, [&] { return helper.total("many-") == files; })) << helper.total("many-");
  EXPECT_EQ(file_stamp(index_bin), saved);  // a rescan of the folder, not a rebuild
  EXPECT_TRUE(helper.leave());
}

TEST(HelperNameIndex, FoldersPastItsShareOfWatchesAreListedOnACycleAndFindSaysHowLate) {
  HelperHome home;
  // Four watches free: a quarter of them is one, which the root takes.
  home.more_environment = {"QUENDRAL_FREE_WATCHES=4"};
  const fs::path names = names_only_home(home);
  fs::create_directories(names / "deep" / "er");
  GreetedHelper helper(home);
  ASSERT_TRUE(helper.greeted);
  ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
  std::optional<helper::Status> status;
  ASSERT_TRUE(holds_within(10s, [&] {
    status = helper.status();
    return status && status->late != 0;
  }));
  EXPECT_EQ(status->unwatched, 2u);
  // The shortest cycle for a small tree, unless its build took long on a
  // busy machine: the cycle is spaced out by the build's share.
  EXPECT_GE(status->late, 15u);
  const std::string said = find_status_text(*status);
  EXPECT_NE(said.find("2 folders past the watch limit: their changes show within " + std::to_string(status->late) +
                      " seconds"),
            std::string::npos)
      << said;

  // A cycle spaces the next one out by its own length: one that took long
  // on a busy machine puts the next further off, and the status says so.
  // What changes deeper down shows within the latest time the status said.
  const auto shows_in_time = [&](auto done) {
    const auto changed = std::chrono::steady_clock::now();
    std::uint64_t said = status->late;
    const bool shown = holds_within(180s, [&] {
      if (const auto now = helper.status()) said = std::max(said, now->late);
      return done();
    });
    const auto took = std::chrono::steady_clock::now() - changed;
    EXPECT_LT(took, std::chrono::seconds(said + 10)) << "the status said " << said << " s";
    return shown;
  };
  write_file(names / "deep" / "er" / "zq-deep", "");
  fs::create_directories(names / "deep" / "new" / "inner");
  write_file(names / "deep" / "new" / "inner" / "zq-inner", "");
  ASSERT_TRUE(shows_in_time([&] { return helper.total("zq-deep") == 1 && helper.total("zq-inner") == 1; }));
  // The root is watched: what is made there shows long before the next
  // cycle, which has just listed the folders below and is a whole cycle
  // away. (The index works in the idle class, which a loaded machine
  // serves last: its watch took 1.8 s on a busy one.)
  const auto made = std::chrono::steady_clock::now();
  write_file(names / "zq-top", "");
  ASSERT_TRUE(holds_within(10s, [&] { return helper.total("zq-top") == 1; }));
  EXPECT_LT(std::chrono::steady_clock::now() - made, std::chrono::seconds(status->late) / 3);
  fs::remove(names / "deep" / "er" / "zq-deep");
  EXPECT_TRUE(shows_in_time([&] { return helper.total("zq-deep") == 0; }));
  EXPECT_EQ(helper.status()->unwatched, 4u) << "the new folders are listed on the cycle too";
  EXPECT_TRUE(helper.leave());
}

TEST(HelperNameIndex, TheKernelsOwnFileSystemsAreNeverWalked) {
  HelperHome home;
  // The whole machine, less every top folder but the kernel's own.
  std::string exclude;
  for (const auto& entry : fs::directory_iterator("/")) {
    const std::string name = entry.path().filename().string();
    if (name == "proc" || name == "sys" || name == "dev" || !entry.is_directory() || entry.is_symlink()) continue;
    exclude += (exclude.empty() ? "\"" : ", \"") + entry.path().string() + "\"";
  }
  home.write_config("[search]\ntext = false\nname_roots = [\"/\"]\nname_exclude = [" + exclude + "]\n");
  GreetedHelper helper(home);
  ASSERT_TRUE(helper.greeted);
  ASSERT_EQ(helper.states_until_ready(60s).back(), NameIndexState::ready);
  for (const char* name : {"cpuinfo", "kallsyms", "urandom", "cgroup"}) EXPECT_EQ(helper.total(name), 0u) << name;
  EXPECT_LT(helper.status()->len, 100u);
  EXPECT_TRUE(helper.leave());
}

}  // namespace
}  // namespace quendral::testing
