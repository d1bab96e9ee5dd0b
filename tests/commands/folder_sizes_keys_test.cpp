// Folder sizes as a person sees them: keys pressed on an App over real
// folders, whose jobs and walks run at their start on the calling thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/replace/replace_dialog.h"
#include "app/shell/app.h"
#include "app/shell/folder_watch.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/archive/archive_provider.h"
#include "core/base/channel.h"
#include "core/config/key_map.h"
#include "tests/archive/tar_stream.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/scoped_place_provider.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

class FolderSizesThroughKeys : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    run_jobs_inline();
  }
  // Applies what the listings bring until none has come for a tenth of a
  // second.
  void settle() {
    auto quiet_since = std::chrono::steady_clock::now();
    const auto give_up = quiet_since + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(100) &&
           std::chrono::steady_clock::now() < give_up) {
      app.jobs().pump(app);
      if (drain_listing_results(app)) quiet_since = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  void press(Kind key) { press(KeyChord{ChordKey::named(key)}); }
  void ctrl(char32_t c) { press(KeyChord{ChordKey::ch(c), true}); }
  std::string status() const { return app.input().status_line.value_or(""); }
  // The size the right panel shows of its sub-folder `name`, or -1.
  long long shown_size(const std::string& name) {
    const auto& sizes = app.panels()[1].folder_sizes;
    const auto it = sizes.find((app.panels()[1].path / name).string());
    return it == sizes.end() ? -1 : static_cast<long long>(it->second);
  }

  testing::ScopedEnv env;
};

// Thousands of files to the bin and back: the folder holding them shows
// its new size after each, and each job notes its folders once as it starts
// and once as it ends, not once per item (a note per item had made every
// further note walk all the earlier ones).
TEST_F(FolderSizesThroughKeys, ManyItemsToTheBinAndBackAreNotedOnceAJob) {
  constexpr int kFiles = 3000;
  const fs::path work = root / "left" / "work";
  fs::create_directories(work);
  for (int i = 0; i < kFiles; ++i) testing::write_file(work / ("f" + std::to_string(i)), "x");
  fs::create_directories(root / "left" / "other");
  testing::write_file(root / "left" / "other" / "kept", "12345");

  app.panels()[0].path = work;
  app.panels()[1].path = root / "left";
  load_panel_listing(app, 0, std::nullopt);
  load_panel_listing(app, 1, std::nullopt);
  settle();
  ASSERT_EQ(shown_size("work"), kFiles);
  ASSERT_EQ(shown_size("other"), 5);

  app.panels().active = 0;
  ctrl(U'a');
  press(KeyChord{ChordKey::f(8)});
  ASSERT_TRUE(app.screens().modal.has_value());
  press(Kind::Enter);
  settle();
  EXPECT_EQ(status(), "Moved " + std::to_string(kFiles) + " items to the bin \u00b7 Ctrl+Z undoes it");
  EXPECT_EQ(fs::directory_iterator(work), fs::directory_iterator());
  EXPECT_EQ(shown_size("work"), 0);
  EXPECT_EQ(shown_size("other"), 5);
  EXPECT_LE(app.panels().folder_sizes->changes().size(), 2u);
  // Folders beside the ones changed keep their measured figures.
  EXPECT_TRUE(app.panels().folder_sizes->cached(root / "left" / "other").has_value());

  // While the undo runs, the status line says so.
  hold_jobs();
  ctrl(U'z');
  EXPECT_EQ(status(), "Working on move " + std::to_string(kFiles) + " items to the bin\u2026 \u00b7 Esc stops");
  run_jobs_inline();
  run_held();
  settle();
  EXPECT_EQ(status(), "Undone: move " + std::to_string(kFiles) + " items to the bin");
  EXPECT_TRUE(fs::exists(work / "f0"));
  EXPECT_EQ(shown_size("work"), kFiles);
  EXPECT_LE(app.panels().folder_sizes->changes().size(), 4u);
}

// The marked total counts each marked folder with the size it shows: a size
// that arrives after the marks, and the sizes measured again after a
// refresh.
TEST_F(FolderSizesThroughKeys, TheMarkedTotalFollowsTheFolderSizesAsTheyArrive) {
  const fs::path here = root / "left";
  touch(here / "a" / "big", std::string(4000, 'x'));
  touch(here / "b" / "big", std::string(2000, 'x'));
  touch(here / "f1", std::string(30, 'x'));
  touch(here / "f2", std::string(70, 'x'));
  app.panels()[0].path = here;
  app.panels().active = 0;
  app.panels().listing_wait = std::chrono::milliseconds(0);
  hold_jobs();
  load_panel_listing(app, 0, std::nullopt);
  run_held();  // the listing, which starts the walk
  app.jobs().pump(app);
  drain_listing_results(app);
  ctrl(U'a');
  EXPECT_EQ(app.panels()[0].marks.size(), 4u);
  EXPECT_EQ(app.panels()[0].marked_size, 100u);  // the folders are not measured yet
  run_held();                                    // the walk
  app.jobs().pump(app);
  EXPECT_EQ(app.panels()[0].marked_size, 6100u);

  run_jobs_inline();
  app.panels().listing_wait = std::chrono::seconds(10);
  ctrl(U'r');
  settle();
  EXPECT_EQ(status(), "Refreshed");
  EXPECT_EQ(app.panels()[0].folder_sizes.size(), 2u);
  EXPECT_EQ(app.panels()[0].marks.size(), 4u);
  EXPECT_EQ(app.panels()[0].marked_size, 6100u);
}

// A panel whose folder goes away climbs to the folder above, and that
// folder's sub-folders are measured as in any folder it opens.
TEST_F(FolderSizesThroughKeys, TheFolderAPanelClimbsToIsMeasured) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> take_away;
  };
  const Case cases[] = {
      {"renamed", [](const fs::path& shown) { fs::rename(shown, shown.parent_path() / "ren2"); }},
      {"removed", [](const fs::path& shown) { fs::remove_all(shown); }},
  };
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  start_folder_watch(app, std::move(rx), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path work = root / c.what;
    const fs::path shown = work / "ren";
    fs::create_directories(shown);
    touch(work / "kept" / "file", "1234567");
    app.panels()[0].path = shown;
    app.panels()[1].path = root / "right";
    load_panel_listing(app, 0, std::nullopt);
    settle();

    c.take_away(shown);
    tx.send({shown});  // what the watch reports
    ASSERT_TRUE(pump_until([&] { return app.panels()[0].path == work; }));
    EXPECT_EQ(status(), shown.string() + ": Not found");
    EXPECT_TRUE(pump_until([&] { return app.panels()[0].folder_sizes.count((work / "kept").string()); }));
    EXPECT_EQ(app.panels()[0].folder_sizes[(work / "kept").string()], 7u);
  }
}

// A find and replace that makes the files of a folder longer: the folder
// shows its new size once the files are written, as after a copy.
TEST_F(FolderSizesThroughKeys, AReplaceInAFolderMeasuresItAgain) {
  const fs::path here = root / "left";
  touch(here / "notes" / "a.txt", "foo\n");
  touch(here / "notes" / "b.txt", "foo foo\n");
  app.panels()[0].path = here;
  app.panels()[1].path = here;
  app.panels().active = 0;
  load_panel_listing(app, 0, std::string("notes"));
  load_panel_listing(app, 1, std::nullopt);
  settle();
  ASSERT_EQ(shown_size("notes"), 12);

  press(KeyChord{ChordKey::ch(U'r'), false, true});  // Alt+R on the folder
  ASSERT_TRUE(app.screens().modal.has_value());
  for (char c : std::string("foo")) press(KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  press(Kind::Tab);
  for (char c : std::string("longer")) press(KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  press(Kind::Enter);  // the preview
  auto planned = [&] {
    const auto* screen = app.screens().modal ? app.screens().modal->as<modal::Replace>() : nullptr;
    return screen && !screen->dialog.job && screen->dialog.plan;
  };
  ASSERT_TRUE(pump_until(planned));
  press(Kind::Down);
  press(Kind::Enter);  // the replace
  ASSERT_TRUE(pump_until([&] { return !app.screens().modal.has_value(); }));
  EXPECT_EQ(status(), "Replaced 3 in 2 files \u00b7 Ctrl+Z undoes it");
  EXPECT_TRUE(pump_until([&] { return shown_size("notes") == 12 + 3 * 3; })) << shown_size("notes");
}

// The program's archives, a tar's listing known without reading it: the
// tar can then be streamed through a pipe once, to the unpacking alone.
class ListedArchives : public ArchiveProvider {
 public:
  ListedArchives() : ArchiveProvider(ArchiveSettings{}) {}
  int order() const override { return ArchiveProvider::order() - 1; }
  Result<std::vector<ArchiveEntry>> archive_entries(const fs::path&) const override {
    return std::vector<ArchiveEntry>{};
  }
};

// The bytes of regular files below `folder`, as a walk counts them.
long long bytes_below(const fs::path& folder) {
  long long total = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) total += static_cast<long long>(e.file_size());
  return total;
}

// Ctrl+E of a tar whose second member is held up halfway: the member's
// bytes go to an unnamed file or a temporary name, never to a short file
// under its own; a refresh then measures the half-filled folder. When the
// unpacking ends, whole or stopped with Esc, the folder shows what it
// holds, not the figure from the middle of the work.
TEST_F(FolderSizesThroughKeys, AnUnpackedFolderShowsItsSizeOnceTheJobEnds) {
  testing::ScopedPlaceProvider listed(std::make_shared<ListedArchives>());
  app.jobs().set_launcher({});  // jobs on threads of their own: the unpacking waits for the pipe
  std::mt19937 noise(11);
  std::string big(4 << 20, '\0');
  for (char& c : big) c = static_cast<char>(noise());
  const std::string bytes = testing::tar_bytes({testing::file("done.txt", "finished"), testing::file("big", big)});
  const fs::path out = root / "right" / "stream";

  const struct {
    const char* what;
    bool stop;
    const char* said;
    long long size;
  } cases[] = {
      {"whole", false, "Extracted \"stream.tar\" \u00b7 Ctrl+Z undoes it", 8 + (4 << 20)},
      {"stopped", true, "Stopped: 0 of 1 extracted \u00b7 Ctrl+Z undoes it", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::remove(root / "left" / "stream.tar");
    load_panel_listing(app, 1, std::nullopt);
    settle();
    testing::PausedStream feeder(root / "left" / "stream.tar", bytes, bytes.size() / 2);
    // The pipe is offered as the panel lists a tar, without a listing that
    // would open it.
    app.panels().active = 0;
    Panel& left = app.panels()[0];
    left.entries = {file(root / "left", "stream.tar")};
    left.cursor = 0;
    ctrl(U'e');
    ASSERT_TRUE(app.screens().modal.has_value());
    press(Kind::Enter);

    ASSERT_TRUE(pump_until([&] { return testing::member_bytes_so_far(out / "big") > (1 << 20); }));
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "big"))) << "a short file stands under the member's name";
    app.panels().active = 1;
    ctrl(U'r');
    ASSERT_TRUE(pump_until([&] { return shown_size("stream") > 0; })) << shown_size("stream");

    if (c.stop) press(Kind::Esc);
    feeder.let_go();
    ASSERT_TRUE(pump_until([&] { return !app.jobs().find<FileOperationJob>(); }));
    EXPECT_EQ(status(), c.said);
    EXPECT_EQ(bytes_below(out), c.size);
    EXPECT_TRUE(pump_until([&] { return shown_size("stream") == c.size; })) << shown_size("stream");
  }
}

}  // namespace
}  // namespace quendral
