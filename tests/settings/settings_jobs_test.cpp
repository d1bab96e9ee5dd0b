// The Settings screen's background work: the image pulls and the preview-tool
// description, the replacing of an earlier description, the answers of the
// parts this build does not carry yet, and a screen closed while they run.

#include <gtest/gtest.h>

#include "app/settings/settings_jobs.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "core/i18n/render.h"
#include "core/tools/preview_tools.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

using testing::SettingsFixture;

std::vector<std::string> rendered(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(render(m));
  return out;
}

TEST(ImagePullJob, ReportsEachImageThatDidNotCome) {
  std::vector<std::string> asked;
  ImagePulling pulling;
  pulling.runtime = [] { return std::optional<std::filesystem::path>("/usr/bin/podman"); };
  pulling.pull = [&](const std::filesystem::path&, const std::string& reference) -> Status {
    asked.push_back(reference);
    if (reference == "second") return Error::message(Message::as_is("second: manifest unknown"));
    return {};
  };
  const ImagePullOutcome three = image_pull_job({"first", "second", "third@sha256:abc"}, pulling);
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "second", "third@sha256:abc"}));
  EXPECT_EQ(rendered(three.failures), (std::vector<std::string>{"second: manifest unknown"}));
  EXPECT_EQ(three.pulled, (std::vector<std::string>{"first", "third"}));

  pulling.runtime = [] { return std::optional<std::filesystem::path>(); };
  asked.clear();
  const ImagePullOutcome none = image_pull_job({"a", "b"}, pulling);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(rendered(none.failures), (std::vector<std::string>{"Neither podman nor docker is installed",
                                                               "Neither podman nor docker is installed"}));
  EXPECT_TRUE(image_pull_job({}, pulling).failures.empty());
}

TEST(SettingsJobs, EnteringPreviewsTwiceShowsOnlyTheSecondDescription) {
  SettingsFixture f;
  f.app.looks().config.preview.tools["latex"] = "off";
  open_settings_screen(f.app, "previews");
  f.app.looks().config.preview.tools.erase("latex");
  f.press("Right");
  f.press("Left");  // Previews again, with the configuration as it is now
  ASSERT_EQ(f.bodies.size(), 2u);
  const std::vector<SettingsRow> now = preview_tool_rows(describe_preview_tools(f.app.looks().config.preview), f.app.looks().config);

  f.run_bodies({1});
  ASSERT_TRUE(f.screen()->tool_rows);
  f.run_bodies({0});  // the first description comes late and is never shown
  ASSERT_EQ(f.screen()->tool_rows->size(), now.size());
  for (std::size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ((*f.screen()->tool_rows)[i].value, now[i].value) << now[i].id;
    EXPECT_EQ((*f.screen()->tool_rows)[i].flag, now[i].flag) << now[i].id;
  }
  // The rows of the area show them under their heading.
  bool shown = false;
  for (const SettingsRow& row : f.rows()) shown |= row.kind == RowKind::PreviewTool && row.id == "latex";
  EXPECT_TRUE(shown);
}

TEST(SettingsJobs, PartsNotInThisBuildAnswerThroughTheirOneEvent) {
  SettingsFixture f;
  open_settings_screen(f.app, "disk");
  // Nothing is measured, so the section offers nothing to clear: its one
  // line says why, and the landing stands on it.
  EXPECT_EQ(f.cursor_key(), "info:Disk use is not available in this build yet");
  f.run_all();
  for (const SettingsRow& row : f.rows()) {
    EXPECT_NE(row.kind, RowKind::ClearAll);
    EXPECT_NE(row.kind, RowKind::DiskEntry);
  }
  EXPECT_FALSE(f.screen()->disk_job);
  EXPECT_FALSE(f.screen()->message);
}

TEST(SettingsJobs, NothingIsAppliedAfterTheScreenClosed) {
  SettingsFixture f;
  open_settings_screen(f.app, "previews");
  f.press("Esc");
  ASSERT_FALSE(f.app.screens().modal);
  open_settings_screen(f.app, "overview");  // a new screen, which started nothing
  const std::size_t held = f.bodies.size();
  EXPECT_EQ(held, 1u);
  f.run_all();
  ASSERT_TRUE(f.screen());
  EXPECT_FALSE(f.screen()->tool_rows);
  EXPECT_FALSE(f.screen()->message);
  EXPECT_FALSE(f.app.input().status_line);
}

}  // namespace
}  // namespace quendral
