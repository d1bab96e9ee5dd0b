#include "app/virus_scan/virus_scan_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/virus_scan/virus_results_dialog.h"
#include "tests/commands/tool_commands_fixture.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

constexpr char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// The fake runtime's "run": freshclam does nothing; clamscan is Debian's
// own, given the host paths of the names on its standard input (each
// "/scan/N" mount turned back into its source) and the database mounted at
// /db, its output turned into the container's names again. The list it was
// given is kept beside the log.
constexpr char kRunsClamscan[] = R"sh(#!/bin/bash
set -o pipefail
here="$(dirname "$0")"
ep=''; prev=''; db=''; fwd=''; back=''
for a in "$@"; do
  if [ "$prev" = --entrypoint ]; then ep="$a"; fi
  case "$a" in
    *target=/db*) db="${a#*source=}"; db="${db%%\",target=*}";;
    *target=/scan/*) src="${a#*source=}"; src="${src%%\",target=*}"; tgt="${a#*target=}"; tgt="${tgt%%,*}"
      fwd="$fwd;s|^$tgt|$src|"; back="$back;s|^$src|$tgt|";;
  esac
  prev="$a"
done
[ "$ep" = freshclam ] && exit 0
cat > "$here/list"
sed "${fwd#;}" "$here/list" | clamscan -d "$db" --no-summary --alert-exceeds-max=yes --file-list=/dev/stdin 2>&1 | sed "${back#;}"
)sh";

class VirusScanTest : public ToolCommandsTest {
 protected:
  // The scanner's image as the user names it: by tag, run as written.
  static constexpr char kImage[] = "docker.io/clamav/clamav-debian:1.5_base";
  void SetUp() override {
    ToolCommandsTest::SetUp();
    app.looks().config.preview.virus_scan = true;
  }

  // A fake podman whose "run" is kRunsClamscan, whose image is there once
  // pulled, and a database that knows the EICAR test string.
  std::unique_ptr<testing::FakeRuntime> runtime() {
    std::ofstream(root / "bin" / "run.sh") << kRunsClamscan;
    ::chmod((root / "bin" / "run.sh").c_str(), 0755);
    const fs::path db = root / "cache" / "quendral" / "clamav";
    fs::create_directories(db);
    std::ostringstream hex;
    for (unsigned char c : std::string("EICAR-STANDARD-ANTIVIRUS-TEST-FILE"))
      hex << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    std::ofstream(db / "test.ndb") << "Eicar-Test:0:*:" << hex.str() << "\n";
    app.looks().config.preview.images["clamav"] = kImage;
    return std::make_unique<testing::FakeRuntime>(
        root / "bin", "podman",
        std::map<std::string, std::string>{{"run", "\"$(dirname \"$0\")/run.sh\" \"$@\""},
                                           {"kill", "true"},
                                           {"image", "[ -f \"$(dirname \"$0\")/pulled\" ] && echo 1000 || exit 1"},
                                           {"pull", "echo 'Copying blob 1 of 3'; sleep 1; touch \"$(dirname \"$0\")/pulled\""}});
  }
  // The action's key, then the answer of its preparation: the question or
  // the refusal.
  void ask_to_scan() {
    run_action(app, Action::ScanViruses);
    ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); }))
        << app.input().status_line.value_or("");
  }
  void scan() {
    ask_to_scan();
    ASSERT_NE(modal_as<modal::Confirmation>(), nullptr) << modal_as<modal::Message>()->text;
    enter();
    ASSERT_TRUE(pump_until([&] {
      return app.screens().modal || (app.input().status_line && !app.input().status_line->starts_with("Scanning") &&
                                     !app.input().status_line->starts_with("Updating"));
    }));
  }
  // A fake podman whose "run" never ends by itself (until killed), its
  // image there and its database up to date.
  std::unique_ptr<testing::FakeRuntime> scanner_that_never_ends() {
    app.looks().config.preview.images["clamav"] = kImage;
    const fs::path db = root / "cache" / "quendral" / "clamav";
    fs::create_directories(db);
    std::ofstream(db / "daily.cvd") << "x";
    std::ofstream(db / ".updated") << "\n";
    return std::make_unique<testing::FakeRuntime>(
        root / "bin", "podman",
        std::map<std::string, std::string>{{"run", "exec sleep 30"}, {"kill", "true"}, {"image", "echo 1000"}});
  }
  static std::vector<std::string> mounts(const std::vector<std::string>& call) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < call.size(); ++i)
      if (call[i] == "--mount") out.push_back(call[i + 1]);
    return out;
  }

};

TEST_F(VirusScanTest, RefusalsComeInOrderWithTheWayToTheSettings) {
  auto fake = runtime();
  touch(root / "left" / "a.txt");
  struct Case {
    bool on;
    std::string container;
    std::string image;
    bool as_root;  // the case holds only for this kind of user
    std::string text;
  };
  const std::string image = app.looks().config.preview.images["clamav"];
  const std::vector<Case> cases{
      {false, "podman", image, ::geteuid() == 0,
       "Scan for viruses is off. Turn it on in Settings → Previews → Scan for viruses with ClamAV; until then nothing "
       "is scanned or fetched."},
      {true, "podman", image, true,
       "Scan for viruses does not run as root: its containers would run as root too. Run Quendral as your own user."},
      {true, "off", image, false, "Neither podman nor docker is installed"},
      {true, "podman", "", false, "No image for clamav: set [preview.images] clamav in the config"},
  };
  for (const Case& c : cases) {
    if (c.as_root != (::geteuid() == 0)) continue;
    app.looks().config.preview.virus_scan = c.on;
    app.looks().config.preview.container = c.container;
    app.looks().config.preview.images["clamav"] = c.image;
    app.screens().modal.reset();
    list_left("a.txt");
    ask_to_scan();
    const auto* refusal = modal_as<modal::Message>();
    ASSERT_NE(refusal, nullptr) << c.text;
    EXPECT_EQ(refusal->title, "Scan for viruses");
    EXPECT_TRUE(refusal->text.starts_with(c.text + "\n\n")) << refusal->text;
    EXPECT_NE(refusal->text.find("→ Previews"), std::string::npos);
  }
  // The default configuration names no scanner image until one is pinned.
  if (::geteuid() != 0) {
    app.looks().config.preview.images = default_preview_config().images;
    app.screens().modal.reset();
    list_left("a.txt");
    ask_to_scan();
    ASSERT_NE(modal_as<modal::Message>(), nullptr);
    EXPECT_TRUE(modal_as<modal::Message>()->text.starts_with(
        "No image for clamav: set [preview.images] clamav in the config\n\n"))
        << modal_as<modal::Message>()->text;
  }
  EXPECT_TRUE(fake->calls_of("run").empty());
  EXPECT_TRUE(fake->calls_of("pull").empty());
}

// The found path needs a user other than root, as the product refuses root;
// the ctest entry virus_scan.as_user runs it so.
TEST_F(VirusScanTest, AsUserEicarIsFoundAndQuarantinedWhileLinksAndPipesStayOut) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as another user (ctest virus_scan.as_user)";
  if (std::system("command -v clamscan >/dev/null") != 0) GTEST_SKIP() << "clamscan (Debian's clamav) is not installed";
  auto fake = runtime();
  const fs::path box = root / "left" / "box";
  touch(box / "eicar.com", kEicar);
  touch(box / "deep" / "ok.txt", "hello");
  fs::create_symlink(box / "eicar.com", box / "link.com");
  ASSERT_EQ(::mkfifo((box / "pipe").c_str(), 0600), 0);
  touch(box / "bad\nname", kEicar);
  // The right panel shows the folder with another file marked: the file
  // found becomes its only mark.
  app.panels()[1].path = box;
  load_panel_listing(app, 1, "deep");
  app.panels()[1].marks = {(box / "deep").string()};
  list_left("box");
  ask_to_scan();
  const auto* question = modal_as<modal::Confirmation>();
  ASSERT_NE(question, nullptr) << modal_as<modal::Message>()->text;
  EXPECT_NE(question->text.find("Scan the folder box for viruses (2 files)?"), std::string::npos) << question->text;
  EXPECT_NE(question->text.find("ClamAV runs in podman without network access"), std::string::npos);
  enter();
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::VirusFindings>() || modal_as<modal::Message>(); }));
  const auto* found = modal_as<modal::VirusFindings>();
  ASSERT_NE(found, nullptr) << modal_as<modal::Message>()->text;
  ASSERT_EQ(found->results.found.size(), 1u);
  EXPECT_EQ(found->results.found[0].path, box / "eicar.com");
  EXPECT_EQ(found->results.found[0].name, "Eicar-Test.UNOFFICIAL");
  EXPECT_TRUE(found->results.found[0].identity);
  EXPECT_EQ(found->results.files_scanned, 2u);
  EXPECT_EQ(app.panels()[1].marks, std::set<std::string>{(box / "eicar.com").string()});
  EXPECT_EQ(app.panels()[1].marked_size, std::string(kEicar).size());
  EXPECT_TRUE(app.panels()[0].marks.empty());
  term::Buffer screen(term::Rect{0, 0, 100, 30});
  found->draw(screen, screen.area(), app);
  std::string shown;
  for (std::uint16_t y = 0; y < 30; ++y) shown += screen.row_text(y);
  EXPECT_NE(shown.find("Found by ClamAV"), std::string::npos);
  EXPECT_NE(shown.find("Not scanned (only in the cloud, or too many names with line breaks): 1."), std::string::npos);
  // The image is pulled first, before any container runs.
  const auto calls = fake->calls();
  const auto first_pull = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return !c.empty() && c[0] == "pull"; });
  const auto first_run = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return !c.empty() && c[0] == "run"; });
  EXPECT_LT(first_pull - calls.begin(), first_run - calls.begin());
  // The containers: freshclam first (no database stamp yet), seeing only
  // the database; then the scan without network, everything read-only.
  const auto runs = fake->calls_of("run");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(after(runs[0], "--entrypoint"), "freshclam");
  EXPECT_FALSE(holds(runs[0], "--network=none"));
  ASSERT_EQ(mounts(runs[0]).size(), 1u);
  EXPECT_TRUE(mounts(runs[0])[0].ends_with("\",target=/db"));
  EXPECT_EQ(after(runs[1], "--entrypoint"), "clamscan");
  for (const char* a : {"--network=none", "--read-only", "--cap-drop=ALL", "no-new-privileges", "--alert-exceeds-max=yes"})
    EXPECT_TRUE(holds(runs[1], a)) << a;
  const auto scan_mounts = mounts(runs[1]);
  ASSERT_EQ(scan_mounts.size(), 2u);
  EXPECT_TRUE(scan_mounts[0].ends_with("target=/db,readonly"));
  EXPECT_EQ(scan_mounts[1], "type=bind,\"source=" + box.string() + "\",target=/scan/1,readonly");
  std::ifstream list_file(root / "bin" / "list");
  std::stringstream list;
  list << list_file.rdbuf();
  EXPECT_TRUE(list.str() == "/scan/1/eicar.com\n/scan/1/deep/ok.txt\n" ||
              list.str() == "/scan/1/deep/ok.txt\n/scan/1/eicar.com\n")
      << list.str();

  // Q, Enter: into quarantine, 0400, logged.
  press('Q');
  enter();
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 1, left as they were: 0");
  EXPECT_FALSE(fs::exists(box / "eicar.com"));
  const fs::path quarantine = root / "data" / "quendral" / "quarantine";
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(quarantine))
    if (e.path().filename() != "quarantine.log") kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().ends_with("-eicar.com"));
  EXPECT_EQ(testing::mode_of(kept[0]), 0400u);
  std::ifstream log(quarantine / "quarantine.log");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
  EXPECT_NE(line.find("\tEicar-Test.UNOFFICIAL\t" + (box / "eicar.com").string() + "\t"), std::string::npos);

  // A clean folder scanned again: the database is fresh now, so no fetch,
  // and the count goes to the status line.
  fs::remove(box / "bad\nname");
  app.screens().modal.reset();
  list_left("box");
  scan();
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, "No viruses found (files scanned: 1)");
  EXPECT_EQ(fake->calls_of("run").size(), 3u);
  ASSERT_EQ(fake->calls_of("pull").size(), 1u);
  EXPECT_EQ(fake->calls_of("pull")[0], (std::vector<std::string>{"pull", kImage}));
}

// With no file to scan the scan ends at once: no scanner is waited for or
// left running.
TEST_F(VirusScanTest, AsUserAFolderWithoutFilesEndsAtOnce) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as another user (ctest virus_scan.as_user)";
  auto fake = scanner_that_never_ends();
  const fs::path box = root / "left" / "box";
  fs::create_directories(box);
  fs::create_symlink(root / "left", box / "up");
  list_left("box");
  const auto began = std::chrono::steady_clock::now();
  scan();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
  const auto* told = modal_as<modal::Message>();
  ASSERT_NE(told, nullptr);
  EXPECT_TRUE(told->text.starts_with("Nothing was scanned: there are no files in it")) << told->text;
  // A run may be ended before its client got as far as the log; each one
  // logged is killed by its name.
  const auto kills = fake->calls_of("kill");
  for (const auto& run : fake->calls_of("run"))
    EXPECT_NE(std::find(kills.begin(), kills.end(), std::vector<std::string>{"kill", after(run, "--name")}),
              kills.end());
}

TEST_F(VirusScanTest, AsUserTheKeyAgainStopsTheScan) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as another user (ctest virus_scan.as_user)";
  auto fake = scanner_that_never_ends();
  touch(root / "left" / "a.txt");
  list_left("a.txt");
  ask_to_scan();
  ASSERT_NE(modal_as<modal::Confirmation>(), nullptr) << modal_as<modal::Message>()->text;
  enter();
  ASSERT_TRUE(pump_until([&] { return fake->calls_of("run").size() == 1; }));
  EXPECT_TRUE(app.input().status_line->starts_with("Scanning for viruses")) << *app.input().status_line;
  EXPECT_NE(app.input().status_line->find("Alt+I stops"), std::string::npos) << *app.input().status_line;
  run_action(app, Action::ScanViruses);
  ASSERT_TRUE(pump_until([&] { return app.input().status_line == "Stopped: nothing was changed"; }))
      << app.input().status_line.value_or("");
  EXPECT_FALSE(app.screens().modal);
}

}  // namespace
}  // namespace quendral::testing_commands
