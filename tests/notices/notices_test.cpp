/*
 * Checks which notices collect_notices gives for a config, a search status, a saved state and a
 * set of probes, and what their ids, texts, targets and commands hold. The tests start from a
 * quiet fixture, change some inputs and collect again, so a new notice comes from those changes.
 * Outcomes of outside tools take another path: the record functions keep them outside the fixture,
 * which is why it resets them on both sides of a test. The last test follows a dismissal through
 * the state and its file into a new collection.
 */
#include "core/notices/notices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"
#include "tests/i18n/language_guard.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScratchDir;

// A quiet starting point: no probe finds anything, no fact is recorded, and
// the state holds nothing that raises a notice.
class NoticesTest : public ::testing::Test {
 protected:
  // The language is pinned because the tests compare rendered English text. Recorded facts are
  // cleared first, so one left by an earlier test in the same process can't raise a notice here.
  // Version 2.34.0 is the one the tests expect to be running, so having seen it keeps new-2.34.0
  // away.
  NoticesTest() : english_("en-GB") {
    reset_notice_facts();
    config_ = default_config();
    state_.seen_version = "2.34.0";
    probes_.today = "2000-01-01";
    probes_.home = scratch_.path();
  }
  // The recorded facts outlive the fixture, so they are cleared again for whatever test the
  // process runs next.
  ~NoticesTest() override { reset_notice_facts(); }

  // Reads the members as they are at the moment of the call, so a test can change one and collect
  // again.
  std::vector<Notice> collect() { return collect_notices(config_, status_, state_, probes_); }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const Notice& n : collect()) out.push_back(n.id);
    return out;
  }
  // The result points into the list passed in. With a named list it stays usable as long as the
  // list is unchanged; with a temporary, as in find(collect(), ...), it may be used only within
  // the same full expression.
  const Notice* find(const std::vector<Notice>& list, std::string_view id) {
    for (const Notice& n : list)
      if (n.id == id) return &n;
    return nullptr;
  }

  // A member, so the language holds for the whole test, for collecting and rendering alike. A test
  // that needs another language puts a second guard on top in its own scope.
  LanguageGuard english_;
  ScratchDir scratch_;
  Config config_;
  NoticeSearchStatus status_;
  AppState state_;
  NoticeProbes probes_;
};

// The baseline for the rest: if the fixture alone raised a notice, the exact sizes and id lists
// below would fail for the wrong reason.
TEST_F(NoticesTest, QuietInputsGiveNoNotices) { EXPECT_TRUE(collect().empty()); }

// Raises nine notices in one collection, since an order shows only when several are present. Cvs
// is recorded before Jujutsu, yet jj-missing is expected ahead of cvs-missing: the order belongs
// to the collector, not to the moment of recording.
TEST_F(NoticesTest, NoticesComeInTheirFixedOrderWithTextsAndTargets) {
  state_.migrated = {"a -> b", "c -> d"};
  config_.unknown_actions = {"foo", "bar"};
  status_.error = "disk full";
  status_.outdated = "2.35.0";
  // OneDrive is given twice and the text is expected to name it once: "Found OneDrive, Dropbox".
  status_.clouds = {"OneDrive", "Dropbox", "OneDrive"};
  // Differs from the running version, and the notice's id names the running one: new-2.34.0, not
  // new-2.33.0.
  state_.seen_version = "2.33.0";
  record_vcs_tool_missing(MissingVcsTool::Cvs);
  record_vcs_tool_missing(MissingVcsTool::Jujutsu);
  status_.texts = 12;

  const std::vector<Notice> list = collect();
  std::vector<std::string> got;
  for (const Notice& n : list) got.push_back(n.id);
  EXPECT_EQ(got, (std::vector<std::string>{"migrated-2", "unknown-actions:foo, bar", "error:disk full",
                                           "helper-outdated-2.35.0", "cloud", "new-2.34.0", "jj-missing",
                                           "cvs-missing", "meaning"}));
  EXPECT_EQ(render(list[0].text), "Quendral 2.0 renamed keys in config.toml, your comments kept: a -> b, c -> d.");
  EXPECT_EQ(list[0].target, "keys");
  EXPECT_EQ(list[2].target, "search");
  EXPECT_EQ(list[3].target, "");
  EXPECT_TRUE(render(find(list, "cloud")->text).starts_with("Found OneDrive, Dropbox: files"));
  EXPECT_EQ(render(find(list, "cvs-missing")->text),
            "CVS's history is read with cvs, which is not installed: install it to see the history from the server.");
  EXPECT_EQ(render(find(list, "new-2.34.0")->text), "Quendral 2.34.0 is installed: quendral --whats-new says what it brought");
}

// The causes of four text-dependent notices are set up first, then only the text switch changes.
// The second list proves that the causes were real, so the first list was short because of the
// switch and not for want of causes.
TEST_F(NoticesTest, LongFilesWithTextOffLeavesOutEveryNoticeThatNeedsText) {
  config_.search.text = false;
  // Stays at "everything" for the second collection too, so it is the pairing with text off that
  // raises long-files-text-off, not this value alone.
  config_.search.long_files = "everything";
  config_.search.tika = true;
  config_.search.whisper = true;
  status_.texts = 5;
  status_.tools = {{"tesseract", false}};
  status_.tika = "no_runtime";
  status_.transcripts = NoticeSearchStatus::Transcripts{"off", "no model"};
  EXPECT_EQ(ids(), std::vector<std::string>{"long-files-text-off"});

  config_.search.text = true;
  EXPECT_EQ(ids(), (std::vector<std::string>{"meaning", "tesseract", "tika-runtime", "whisper-off"}));
}

// Neither value counts as an update. With 2.33.0 in the same place, other tests here do get
// new-2.34.0.
TEST_F(NoticesTest, NewVersionNoticeOnlyAfterAnUpdate) {
  for (std::string_view seen : {"", "2.34.0"}) {
    state_.seen_version = std::string(seen);
    EXPECT_TRUE(collect().empty()) << seen;
  }
}

TEST_F(NoticesTest, RenewalTimeEstimateAndMetalSpeedUp) {
  status_.meaning = true;
  status_.meaning_renewing = 7;
  status_.meaning_pending = 10;
  // With no file done there is no ratio to draw from the 99 passages, so the expected estimate
  // counts one passage a file: 10 pending × 1 × 500 ms = 5 s. The text speaks of the 7 files being
  // renewed, while the time follows the 10 pending.
  status_.meaning_done = 0;
  status_.meaning_passages = 99;
  status_.meaning_ms_per_passage = 500;
  // 0.4 would round to 0×, but the text below says "about 1× faster": the figure shown doesn't
  // fall below one.
  status_.meaning_runs = NoticeSearchStatus::Runs{true, 0.4, ""};
  // No estimate can be negative, so a probe that was not called shows up in the comparison.
  double seconds = -1;
  probes_.time_estimate = [&](double s) {
    seconds = s;
    return std::string("a moment");
  };
  std::vector<Notice> list = collect();
  EXPECT_DOUBLE_EQ(seconds, 5.0);
  ASSERT_NE(find(list, "renew-passages-4"), nullptr);
  EXPECT_EQ(render(find(list, "renew-passages-4")->text),
            "Search by meaning is being renewed to read your files better: 7 files, about a moment on this machine");
  ASSERT_NE(find(list, "meaning-metal"), nullptr);
  EXPECT_EQ(render(find(list, "meaning-metal")->text), "Search by meaning now uses your Mac's GPU (Metal): about 1× faster");

  status_.meaning_done = 33;  // three passages per file
  status_.meaning_runs = NoticeSearchStatus::Runs{false, 1.0, "chosen"};
  list = collect();
  // 99 passages over 33 files make 3 a file, so 10 pending × 3 × 500 ms = 15 s.
  EXPECT_DOUBLE_EQ(seconds, 15.0);
  EXPECT_EQ(find(list, "meaning-cpu"), nullptr);  // the user's own choice
  // Nothing but the reason changes, from "chosen" to "no_gpu", and that is enough to bring the
  // meaning-cpu notice.
  status_.meaning_runs->cpu_reason = "no_gpu";
  EXPECT_NE(find(collect(), "meaning-cpu"), nullptr);
}

TEST_F(NoticesTest, GitToolNoticeAddsTheInstallCommandWhenKnown) {
  record_git_tool_outcome(GitToolOutcome::OpenedShell);
  // The action is left without a key, and the text still names F9.
  config_.keys[Action::GitTool] = {};
  std::vector<Notice> list = collect();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(render(list[0].text),
            "Open in your git tool (F9) found no git tool, so it opened a shell here. Install lazygit, gitui or tig, "
            "or a desktop client such as Sublime Merge, or name yours in Settings → Behaviour.");
  EXPECT_EQ(list[0].command, "");
  EXPECT_EQ(list[0].target, "git_tool");

  // Knows a command for tig alone, although the text also names lazygit and gitui: a program with
  // no known command must not end the search for one.
  probes_.install_command = [](std::string_view program) -> std::optional<std::string> {
    if (program == "tig") return "pkg install tig";
    return std::nullopt;
  };
  list = collect();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(render(list[0].text).ends_with("Behaviour. pkg install tig")) << render(list[0].text);
  EXPECT_EQ(list[0].command, "pkg install tig");
}

// The counters show when the probes run. A dismissed id has to be checked before its probe is
// asked, not after, so both counters must still stand at 1 after the second collection.
TEST_F(NoticesTest, CostlyProbesAreSkippedOnceDismissed) {
  int zfs_asked = 0;
  probes_.home_on_zfs = [&] {
    ++zfs_asked;
    return true;
  };
  int ollama_asked = 0;
  probes_.ollama_speed_advice = [&](const SearchConfig&) -> std::optional<NoticeProbes::OllamaAdvice> {
    ++ollama_asked;
    // The first two strings are joined as they stand to make the notice's text, so the first
    // brings its own trailing space. The third becomes the command.
    return NoticeProbes::OllamaAdvice{"Ollama would be faster. ", "Try it.", "ollama pull x"};
  };
  config_.search.meaning = true;  // the built-in engine

  std::vector<Notice> list = collect();
  ASSERT_NE(find(list, "zfs"), nullptr);
  ASSERT_NE(find(list, "gpu-ollama"), nullptr);
  EXPECT_EQ(render(find(list, "gpu-ollama")->text), "Ollama would be faster. Try it.");
  EXPECT_EQ(find(list, "gpu-ollama")->command, "ollama pull x");
  EXPECT_EQ(zfs_asked, 1);
  EXPECT_EQ(ollama_asked, 1);

  // The last id matches no notice and is simply passed over.
  state_.notices_dismissed = {"zfs", "gpu-ollama", "no-such-notice"};
  EXPECT_TRUE(collect().empty());
  EXPECT_EQ(zfs_asked, 1);
  EXPECT_EQ(ollama_asked, 1);
}

// The flag in an advice picks the notice: true gives the one for Ask, false the one for search by
// meaning. The Ask id carries the model's name, so dismissing it for one model doesn't silence it
// for another.
TEST_F(NoticesTest, SpeedAdvicesBecomeOneNoticeEach) {
  config_.search.ask_model = "builtin:qwen3-14b";
  probes_.model_speed_advice = [](const SearchConfig&) {
    return std::optional<std::vector<NoticeProbes::SpeedAdvice>>(
        {{true, "Ask is slow here."}, {false, "Meaning is slow here."}});
  };
  const std::vector<Notice> list = collect();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "poor-ask:builtin:qwen3-14b");
  EXPECT_EQ(list[0].target, "ask_model");
  EXPECT_EQ(list[1].id, "poor-meaning");
  EXPECT_EQ(list[1].target, "meaning_engine");
}

TEST_F(NoticesTest, TermuxNoticesFollowStorageAndTheClipboardTool) {
  probes_.termux = true;
  probes_.find_program = [](std::string_view) { return std::optional<std::filesystem::path>(); };
  std::vector<Notice> list = collect();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "termux-storage");
  EXPECT_EQ(list[0].command, "termux-setup-storage");
  EXPECT_NE(render(list[0].text).find(", and Alt+F1 lists"), std::string::npos) << render(list[0].text);
  EXPECT_EQ(list[1].id, "termux-api");

  // Both causes go before the next collection: home gains a storage folder, and the new
  // find_program finds whatever it is asked for.
  std::filesystem::create_directory(scratch_ / "storage");
  probes_.find_program = [](std::string_view name) {
    return std::optional<std::filesystem::path>("/usr/bin/" + std::string(name));
  };
  EXPECT_TRUE(collect().empty());
}

// The end date itself is excluded: the notice is there on 2026-11-14 and gone on 2026-11-15.
TEST_F(NoticesTest, NewTranslationIsAnnouncedUntilItsDate) {
  LanguageGuard norwegian("nb");
  probes_.today = "2026-11-14";
  std::vector<Notice> list = collect();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "language-nb");
  EXPECT_EQ(list[0].target, "language");
  probes_.today = "2026-11-15";
  EXPECT_TRUE(collect().empty());
}

TEST_F(NoticesTest, MissingSevenZipForDiskImages) {
  config_.archive.disk_images = true;
  probes_.find_program = [](std::string_view) { return std::optional<std::filesystem::path>(); };
  std::vector<Notice> list = collect();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "7zip");
  // Compared with the looked-up text instead of a literal, so rewording the message doesn't break
  // the test.
  EXPECT_EQ(render(list[0].text), tr("disk_image.next_install_get"));
  probes_.find_program = [](std::string_view name) {
    return name == "7z" ? std::optional<std::filesystem::path>("/usr/bin/7z") : std::nullopt;
  };
  EXPECT_TRUE(collect().empty());
}

// A dismissal does two things: it adds the id to the list unless it is there already, and for an
// id starting with "new-" it also brings seen_version up to 2.34.0.
TEST_F(NoticesTest, DismissalIsKeptInStateJsonAndMarksTheVersionSeen) {
  state_.seen_version = "2.33.0";
  ASSERT_NE(find(collect(), "new-2.34.0"), nullptr);

  dismiss_notice(state_, "new-2.34.0");
  EXPECT_EQ(state_.notices_dismissed, std::vector<std::string>{"new-2.34.0"});
  EXPECT_EQ(state_.seen_version, "2.34.0");

  // Set back so that the second dismissal has something to change: the id is a duplicate, but the
  // version must still move.
  state_.seen_version = "2.33.0";
  dismiss_notice(state_, "new-2.34.0");  // nothing added, the version seen again
  dismiss_notice(state_, "history");
  EXPECT_EQ(state_.notices_dismissed, (std::vector<std::string>{"new-2.34.0", "history"}));
  EXPECT_EQ(state_.seen_version, "2.34.0");

  dismiss_notice(state_, "news");  // not the "new-" prefix
  EXPECT_EQ(state_.seen_version, "2.34.0");

  const std::filesystem::path file = scratch_ / "state.json";
  ASSERT_TRUE(save_app_state(state_, file).ok());
  AppState loaded = load_app_state(file);
  EXPECT_EQ(loaded.notices_dismissed, (std::vector<std::string>{"new-2.34.0", "history", "news"}));
  EXPECT_EQ(loaded.seen_version, "2.34.0");

  // 2.33.0 would raise new-2.34.0 again, so the empty result has to come from the dismissals read
  // back from the file.
  loaded.seen_version = "2.33.0";
  loaded.recent_repos = {"/src/repo"};
  EXPECT_TRUE(collect_notices(config_, status_, loaded, probes_).empty());
}

}  // namespace
}  // namespace quendral
