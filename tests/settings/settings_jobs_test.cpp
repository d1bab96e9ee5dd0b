// The Settings screen's background work: the image pulls and the preview-tool
// description, the replacing of an earlier description or disk measure,
// and a screen closed while they run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "app/settings/settings_jobs.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "core/i18n/render.h"
#include "core/tools/preview_tools.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

using testing::SettingsFixture;

// A stand-in program that notes each start in NAME.runs and prints `answer`.
void write_counting_program(const std::filesystem::path& folder, const std::string& name, const std::string& answer) {
  const std::filesystem::path path = folder / name;
  write_file(path, "#!/bin/sh\necho run >> '" + (folder / (name + ".runs")).string() + "'\necho '" + answer + "'\n");
  ::chmod(path.c_str(), 0755);
}

std::size_t starts_of(const std::filesystem::path& folder, const std::string& name) {
  const std::string text = read_file(folder / (name + ".runs"));
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string tool_row_value(SettingsFixture& f, const std::string& id) {
  for (const SettingsRow& row : *f.screen()->tool_rows)
    if (row.id == id) return row.value;
  return "no row " + id;
}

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

TEST(SettingsJobs, ThePreviewToolRowsStartEachProgramFileAndAskEachImageOnce) {
  SettingsFixture f;
  const std::filesystem::path bin = f.dir / "bin";
  std::filesystem::create_directories(bin);
  write_counting_program(bin, "soffice", "LibreOffice 24.2.7.2 420(Build:2)");
  std::filesystem::create_symlink(bin / "soffice", bin / "libreoffice");
  write_counting_program(bin, "gs", "10.05.1");
  // The runtime notes every question on one line; no image is pulled.
  write_file(bin / "podman", "#!/bin/sh\necho \"$*\" >> '" + (bin / "podman.log").string() +
                                 "'\n[ \"$1\" = info ] && echo false\nexit 1\n");
  ::chmod((bin / "podman").c_str(), 0755);
  f.env.set("PATH", bin.string());
  // Ghostscript and OCRmyPDF named to one image, as a user sets them.
  const std::string shared_image = "docker.io/jbarlow83/ocrmypdf-alpine:latest";
  f.app.looks().config.preview.images["ghostscript"] = shared_image;
  f.app.looks().config.preview.images["ocrmypdf"] = shared_image;
  auto describe = [&] {
    f.run_all();
    ASSERT_TRUE(f.screen()->tool_rows);
  };

  open_settings_screen(f.app, "previews");
  describe();
  EXPECT_EQ(tool_row_value(f, "office"), "soffice 24.2.7.2");
  EXPECT_EQ(tool_row_value(f, "postscript"), "gs 10.05.1");
  EXPECT_EQ(starts_of(bin, "soffice"), 1u) << "soffice and libreoffice are one file";
  // No image is pulled: one question to the runtime tells, and Ghostscript
  // and OCRmyPDF, which share an image, name it once.
  std::vector<std::string> inspected;
  std::istringstream log(read_file(bin / "podman.log"));
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("image inspect")) inspected.push_back(line);
  ASSERT_EQ(inspected.size(), 1u);
  const std::string shared = f.app.looks().config.preview.images.at("ghostscript");
  ASSERT_EQ(shared, f.app.looks().config.preview.images.at("ocrmypdf"));
  const std::size_t first = inspected[0].find(shared);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(inspected[0].find(shared, first + 1), std::string::npos);

  // Entering Previews again starts no program whose file is unchanged.
  f.press("Right");
  f.press("Left");
  describe();
  EXPECT_EQ(starts_of(bin, "soffice"), 1u);
  EXPECT_EQ(starts_of(bin, "gs"), 1u);

  // An updated program is asked again.
  write_counting_program(bin, "gs", "10.06.0 (updated)");
  f.press("Right");
  f.press("Left");
  describe();
  EXPECT_EQ(starts_of(bin, "gs"), 2u);
  EXPECT_EQ(tool_row_value(f, "postscript"), "gs 10.06.0");
  EXPECT_EQ(starts_of(bin, "soffice"), 1u);
}

TEST(SettingsJobs, ALaterDiskMeasureReplacesAnEarlierOneThatComesLate) {
  SettingsFixture f;
  std::filesystem::create_directories(f.dir / "bin");
  f.env.set("PATH", (f.dir / "bin").string());  // no container runtime to ask
  const std::filesystem::path page = f.dir / "cache" / "quendral" / "previews" / "one" / "page.pdf";
  std::filesystem::create_directories(page.parent_path());
  open_settings_screen(f.app, "disk");
  f.press("Right");
  f.press("Left");  // Privacy again: a second measure
  ASSERT_EQ(f.bodies.size(), 2u);
  auto previews = [&]() -> std::optional<std::uint64_t> {
    for (const DiskUseEntry& entry : f.screen()->disk_entries)
      if (entry.id == "previews") return entry.size;
    return std::nullopt;
  };

  write_file(page, std::string(300, 'p'));
  f.run_bodies({1});
  EXPECT_EQ(previews(), 300u);
  EXPECT_FALSE(f.screen()->disk_job);
  std::filesystem::remove(page);
  f.run_bodies({0});  // the first measure comes late and is never shown
  EXPECT_EQ(previews(), 300u);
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
