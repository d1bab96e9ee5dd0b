/*
 * Exercises how the program's state is turned into JSON text and back, how it is saved and loaded
 * on disk, and how note_image_used changes one entry of it. The text tests use only
 * parse_app_state and serialize_app_state: a faulty text is refused whole, while unknown keys pass
 * through as raw JSON. The file tests work in a scratch folder, where load_app_state gives the
 * default state for an absent or damaged file. For one that cannot be read it gives a state marked
 * unreadable, which save_app_state then refuses to write.
 */
#include "core/platform/state_file.h"

#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedUmask;
using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

constexpr const char* kDefaultText = R"({
  "session": null,
  "favorites": [
    {
      "name": "Favourites",
      "paths": []
    }
  ],
  "tags": {},
  "notes": {},
  "recent_repos": [],
  "update_checked": 0,
  "latest_version": "",
  "notices_dismissed": [],
  "seen_version": "",
  "pack_ending": "",
  "guide_seen": false,
  "migrated": [],
  "hints_shown": {},
  "images_checked": 0,
  "images_used": {},
  "history_servers": []
})";

TEST(AppStateText, DefaultStateIsWrittenInTheFixedLayout) {
  auto text = serialize_app_state(default_app_state());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kDefaultText);
}

// The input holds both accepted forms of a group, an object and a pair of name and paths. It is
// not in the written layout, so the states of two parses are compared, not the texts.
TEST(AppStateText, RoundTripKeepsEveryFieldAndUnknownKeys) {
  const std::string input = R"({
    "zeta": [1, {"b": 2, "a": 1}],
    "history_servers": ["https://h.example"],
    "session": {"right": "/r", "left": {"y": 1, "x": [true, null, -3, 1.5]}},
    "favorites": [{"name": "Work", "paths": ["/w", "/w2"], "colour": "red"}, ["Play", ["/p"]]],
    "tags": {"/a-b": "t2", "/a/x": "t1", "/a": "t0"},
    "notes": {"/n": "line\nwith \"quotes\" and \u0001"},
    "recent_repos": ["/repo"],
    "update_checked": 18446744073709551615,
    "latest_version": "2.35.0",
    "notices_dismissed": ["n1"],
    "seen_version": "2.34.0",
    "pack_ending": "tar.zst",
    "guide_seen": true,
    "migrated": ["m"],
    "hints_shown": {"b": 4294967295, "a": 0},
    "images_checked": 7,
    "images_used": {"img": 12},
    "alpha": null
  })";
  auto first = parse_app_state(input);
  ASSERT_TRUE(first) << first.error().debug_text();
  EXPECT_EQ(first->favorites.size(), 2u);
  EXPECT_EQ(first->favorites[1].name, "Play");
  EXPECT_EQ(first->update_checked, 18446744073709551615ull);
  EXPECT_TRUE(first->guide_seen);

  auto text = serialize_app_state(*first);
  ASSERT_TRUE(text);
  auto second = parse_app_state(*text);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);

  // Unknown keys follow history_servers, sorted, with their objects sorted;
  // tags are ordered by path components; the group's extra member is gone.
  const std::string& t = *text;
  EXPECT_LT(t.find("\"history_servers\""), t.find("\"alpha\": null"));
  EXPECT_LT(t.find("\"alpha\""), t.find("\"zeta\""));
  EXPECT_NE(t.find("\"zeta\": [\n    1,\n    {\n      \"a\": 1,\n      \"b\": 2\n    }\n  ]"),
            std::string::npos)
      << t;
  EXPECT_LT(t.find("\"/a\""), t.find("\"/a/x\""));
  // As plain strings "/a-b" would come before "/a/x", since '-' is 0x2D and '/' is 0x2F. By
  // components "a" is a prefix of "a-b" and sorts first.
  EXPECT_LT(t.find("\"/a/x\""), t.find("\"/a-b\""));
  EXPECT_EQ(t.find("colour"), std::string::npos);
  EXPECT_NE(t.find(R"("line\nwith \"quotes\" and \u0001")"), std::string::npos);
  EXPECT_NE(t.find("\"name\": \"Play\",\n      \"paths\": [\n        \"/p\"\n      ]"), std::string::npos);
  EXPECT_EQ(t.back(), '}');
}

TEST(AppStateText, AcceptedShapes) {
  auto empty = parse_app_state(" \n{}\t ");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, default_app_state());

  // An empty list given in the text stays empty; the default group is only for a text without the
  // key.
  auto no_groups = parse_app_state(R"({"favorites": []})");
  ASSERT_TRUE(no_groups);
  EXPECT_TRUE(no_groups->favorites.empty());
  EXPECT_NE(serialize_app_state(*no_groups)->find("\"favorites\": [],"), std::string::npos);

  // A key repeated where the value is not interpreted: the last one wins.
  auto nested = parse_app_state(R"({"tags": {"/a": "1", "/a": "2"}, "other": {"k": 1, "k": 2}})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->tags.at("/a"), "2");
  EXPECT_EQ(nested->other_keys.at("other"), R"({"k":2})");
}

TEST(AppStateText, RefusesWholeFileOnAnyFault) {
  // The brackets balance, so the text is well-formed JSON; what is refused is the nesting of 200
  // levels.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Some numbers are one past their range, 2^64 for images_checked and 2^32 for a hint, and some
  // are whole but written as 1.0 or 1e3. A known key given twice is refused even when both values
  // agree, unlike the repeated tag path in AcceptedShapes. In seen_version, 0xC3 opens a two-byte
  // character that 0x28 cannot complete.
  const std::string cases[] = {
      R"({"guide_seen": "x"})",
      R"({"guide_seen": 1})",
      R"({"update_checked": -1})",
      R"({"update_checked": 1.0})",
      R"({"update_checked": 1e3})",
      R"({"images_checked": 18446744073709551616})",
      R"({"hints_shown": {"h": 4294967296}})",
      R"({"notes": {}, "notes": {}})",
      R"({"guide_seen": false, "guide_seen": false})",
      R"({"favorites": [{"name": "n"}]})",
      R"({"favorites": [{"name": "n", "paths": [], "paths": []}]})",
      R"({"favorites": [["n", [], 3]]})",
      R"({"favorites": [{"name": 1, "paths": []}]})",
      R"({"recent_repos": ["/a", 1]})",
      R"({"latest_version": null})",
      R"({"tags": {"/a": 1}})",
      R"({} {})",
      R"({}x)",
      "\xEF\xBB\xBF{}",
      "{\"seen_version\": \"\xC3\x28\"}",
      R"([])",
      R"()",
      R"({"a": 1,})",
      R"({"session": )" + deep + "}",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_app_state(text)) << text;
}

TEST(AppStateText, InvalidUtf8PathCannotBeWritten) {
  AppState s = default_app_state();
  // The byte 0xFF occurs in no UTF-8 text, yet a Linux file name may hold it. Writing fails
  // instead of storing an altered path.
  s.recent_repos.push_back(fs::path("/bad\xff"));
  auto text = serialize_app_state(s);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().msg().key, "state.invalid_utf8");
}

// Each test gets its own scratch folder. The data folder below it does not exist at first, so the
// first save has to create it.
class StateFileTest : public ::testing::Test {
 protected:
  fs::path state() const { return scratch_ / "data" / "state.json"; }
  ScratchDir scratch_;
};

TEST_F(StateFileTest, SavesPrivatelyAndLoadsBack) {
  // With this umask plain creation would give 0644 and 0755, so the modes checked below must come
  // from the save itself.
  ScopedUmask umask(022);
  EXPECT_EQ(load_app_state(state()), default_app_state());
  EXPECT_FALSE(fs::exists(state()));  // loading never creates it

  AppState s = default_app_state();
  s.notes["/x"] = "n";
  s.other_keys["desktop_only"] = R"({"w":800})";
  ASSERT_TRUE(save_app_state(s, state()));
  EXPECT_EQ(mode_of(state()), 0600u);
  EXPECT_EQ(mode_of(state().parent_path()), 0700u);
  EXPECT_EQ(load_app_state(state()), s);
}

TEST_F(StateFileTest, DamagedFilesAreMovedAsideWithoutReplacingEarlierOnes) {
  fs::create_directories(state().parent_path());
  write_file(state(), R"({"guide_seen":"x"})");
  EXPECT_EQ(load_app_state(state()), default_app_state());
  EXPECT_FALSE(fs::exists(state()));
  EXPECT_EQ(read_file(scratch_ / "data" / "state.json.bad"), R"({"guide_seen":"x"})");

  // The name state.json.bad is taken by now, so this second damaged file goes under a name with a
  // further part in it, and the earlier one keeps its content.
  write_file(state(), "second");
  EXPECT_EQ(load_app_state(state()), default_app_state());
  EXPECT_EQ(read_file(scratch_ / "data" / "state.json.bad"), R"({"guide_seen":"x"})");
  int timestamped = 0;
  for (const auto& e : fs::directory_iterator(state().parent_path())) {
    const std::string name = e.path().filename().string();
    // state.json.bad also has this beginning and this ending, so it is excluded by name.
    if (name != "state.json.bad" && name.starts_with("state.json.") && name.ends_with(".bad")) {
      ++timestamped;
      EXPECT_EQ(read_file(e.path()), "second");
    }
  }
  EXPECT_EQ(timestamped, 1);

  // Within the same second, a counter keeps the names apart.
  for (const char* text : {"third", "fourth"}) {
    write_file(state(), text);
    // The time is passed in as 0, which makes the clash of names certain: state.json.0.bad first,
    // then state.json.0-1.bad.
    auto moved = move_damaged_state_aside(state(), 0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(read_file(*moved), text);
  }
  EXPECT_EQ(read_file(scratch_ / "data" / "state.json.0.bad"), "third");
  EXPECT_EQ(read_file(scratch_ / "data" / "state.json.0-1.bad"), "fourth");
}

TEST_F(StateFileTest, FileThatCannotBeReadIsNeverSavedOver) {
  fs::create_directories(scratch_ / "folder" / "state.json" / "inside");
  fs::create_directories(scratch_ / "pipe");
  // Opening a pipe to read normally waits for a writer, and none comes here.
  ASSERT_EQ(mkfifo((scratch_ / "pipe" / "state.json").c_str(), 0600), 0);
  // A link to a device would be read for ever.
  fs::create_directories(scratch_ / "zero");
  fs::create_symlink("/dev/zero", scratch_ / "zero" / "state.json");
  for (const char* where : {"folder", "pipe", "zero"}) {
    SCOPED_TRACE(where);
    const fs::path path = scratch_ / where / "state.json";
    // symlink_status does not follow the link, so the comparison at the end also shows that the
    // link to /dev/zero was not replaced by a file.
    const auto kind = fs::symlink_status(path).type();
    AppState s = load_app_state(path);  // neither the pipe nor the device may hold this up
    EXPECT_TRUE(s.unreadable);
    s.guide_seen = true;
    Status saved = save_app_state(s, path);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().msg().key, "state.not_saved_over");
    EXPECT_EQ(*saved.error().msg().arg("path"), path.string());
    ASSERT_NE(saved.error().cause(), nullptr);
    EXPECT_EQ(saved.error().cause()->os_code(), EACCES);
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
  }
}

TEST_F(StateFileTest, FailedSaveKeepsTheOldFile) {
  AppState s = default_app_state();
  ASSERT_TRUE(save_app_state(s, state()));
  const std::string before = read_file(state());
  s.recent_repos.push_back(fs::path("/bad\xff"));
  EXPECT_FALSE(save_app_state(s, state()));
  EXPECT_EQ(read_file(state()), before);
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

TEST(NoteImageUsed, ChangesOnlyItsEntryOfTheStateAtItsPlace) {
  ScratchDir scratch;
  testing::ScopedEnv env;
  env.only_home("/nonexistent").set("XDG_DATA_HOME", scratch.path().string());
  const fs::path path = scratch / "quendral" / "state.json";
  fs::create_directories(path.parent_path());
  write_file(path, R"({"images_used": {"old": 5, "alpine": 1}, "seen_version": "1.0", "desktop": true})");

  // Whole seconds, so the new entry may carry this very value; hence the check for at least this
  // much.
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  note_image_used("alpine");
  AppState s = read_app_state();
  EXPECT_EQ(s.images_used.at("old"), 5u);
  EXPECT_GE(s.images_used.at("alpine"), before);
  EXPECT_EQ(s.seen_version, "1.0");
  EXPECT_EQ(s.other_keys.at("desktop"), "true");
}

TEST(NoteImageUsed, ChangesFromSeveralThreadsOfOneProgramAreAllKept) {
  ScratchDir scratch;
  testing::ScopedEnv env;
  env.only_home("/nonexistent").set("XDG_DATA_HOME", scratch.path().string());
  // Each thread records its own images; a save made over another thread's
  // fresh change would lose that thread's entry.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) note_image_used("image-" + std::to_string(t) + "-" + std::to_string(i));
    });
  for (std::thread& thread : threads) thread.join();
  // The names run from image-0-0 to image-3-24, all different, so 4 times 25 entries must be
  // there; fewer means one save overwrote another.
  EXPECT_EQ(read_app_state().images_used.size(), 100u);
}

}  // namespace
}  // namespace quendral
