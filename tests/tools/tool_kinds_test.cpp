/*
 * Checks the table of tool kinds and the lookups around it: the mode a configuration gives a tool,
 * the container runtime found on PATH, and the install line for a program. The table checks use
 * fixed counts and sizes, so a new kind, sample or program has to be counted here too. The runtime
 * test runs against a scratch folder of stub scripts and does not depend on the host, while the
 * install lines are checked on Debian systems only.
 */
#include "core/tools/tool_kinds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "core/i18n/render.h"
#include "core/platform/tool_packages.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(ToolKinds, TheTableHoldsTwentyKindsWithUniqueMembers) {
  ASSERT_EQ(tool_kinds().size(), 20u);
  EXPECT_EQ(tool_kinds().front().id, "latex");
  EXPECT_EQ(tool_kinds().back().id, "viruses");
  std::set<std::string_view> members, programs;
  int samples = 0;
  for (const ToolKind& kind : tool_kinds()) {
    samples += kind.sample.has_value();
    for (const ToolKindMember& m : kind.members) {
      // A second insert of the same name returns false, so a member listed under two kinds fails
      // here. Programs may repeat between members; only the distinct ones are counted.
      EXPECT_TRUE(members.insert(m.name).second) << m.name;
      programs.insert(m.programs.begin(), m.programs.end());
    }
  }
  EXPECT_EQ(samples, 8);  // the eight sample files below
  EXPECT_EQ(programs.size(), 26u);
  // Each sample's size is part of what the Preview tools screen promises.
  const std::pair<std::string_view, std::size_t> sizes[] = {{"latex", 113}, {"typst", 48}, {"office", 114},
                                                            {"postscript", 185}, {"diagrams", 89}, {"markup", 77},
                                                            {"maps", 202}, {"models", 58}};
  for (const auto& [id, size] : sizes) EXPECT_EQ(find_tool_kind(id)->sample->text.size(), size) << id;
}

TEST(ToolKinds, AKindsEntryDecidesForTheKindAndItsMembers) {
  struct Case {
    std::map<std::string, std::string> tools;
    std::string tool;
    std::string preview_mode, work_mode;
  };
  // An entry is written under the kind's id and reaches its members: "video" decides for ffmpeg
  // and waveform. Modes are case-sensitive, so "Local" counts as no entry and gives "auto". "off"
  // stops previews only: calibre is "off" for previews but stays "auto" for work.
  const Case cases[] = {
      {{{"video", "container"}}, "ffmpeg", "container", "container"},
      {{{"video", "container"}}, "waveform", "container", "container"},
      {{{"video", "container"}}, "video", "container", "container"},
      {{{"latex", "Local"}}, "latex", "auto", "auto"},
      {{{"latex", "local"}}, "no-such-tool", "auto", "auto"},
      {{{"ebooks", "off"}}, "calibre", "off", "auto"},
      {{{"ocr", "local"}}, "ocrmypdf", "local", "local"},
      {{}, "tika", "auto", "auto"},
  };
  for (const Case& c : cases) {
    PreviewConfig config;
    config.tools = c.tools;
    EXPECT_EQ(preview_tool_mode(config, c.tool), c.preview_mode) << c.tool;
    EXPECT_EQ(tool_mode(config, c.tool), c.work_mode) << c.tool;
  }
}

TEST(ToolKinds, TheRuntimeSettingChoosesWhichProgramsAreLookedFor) {
  ScratchDir dir;
  for (const char* name : {"docker"}) {
    std::ofstream(dir / name) << "#!/bin/sh\n";
    ::chmod((dir / name).c_str(), 0755);
  }
  ScopedEnv env;
  // PATH holds nothing but the scratch folder, so a podman or docker installed on the host cannot
  // be found.
  env.set("PATH", dir.path().string());
  EXPECT_EQ(find_container_runtime("podman"), std::nullopt);
  EXPECT_EQ(find_container_runtime("off"), std::nullopt);
  // "Podman" with a capital and the empty setting act like "auto", which is why they find docker
  // although no podman exists yet.
  for (const char* setting : {"auto", "docker", "Podman", ""}) {
    auto found = find_container_runtime(setting);
    ASSERT_TRUE(found) << setting;
    EXPECT_EQ(found->name, "docker");
    EXPECT_EQ(found->path, dir / "docker");
  }
  std::ofstream(dir / "podman") << "#!/bin/sh\n";
  ::chmod((dir / "podman").c_str(), 0755);
  // With both programs present "auto" takes podman first, while a named setting still gets its own
  // program.
  EXPECT_EQ(find_container_runtime("auto")->name, "podman");
  EXPECT_EQ(find_container_runtime("docker")->name, "docker");
}

TEST(ToolKinds, InstallLinesNameTheDebianPackage) {
  if (!std::filesystem::exists("/etc/debian_version")) GTEST_SKIP() << "the lines are Debian's";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"gs", "sudo apt install ghostscript"},
      {"soffice", "sudo apt install libreoffice"},
      {"tesseract", "sudo apt install tesseract-ocr"},
      {"asciidoctor-pdf", "sudo apt install ruby-asciidoctor-pdf"},
      {"gdalinfo", "sudo apt install gdal-bin"},
      {"ocrmypdf", "sudo apt install ocrmypdf"},
      {"7z", "sudo apt install 7zip"},
      {"typst", std::nullopt},
      {"lazygit", std::nullopt},
      {"nerd-font", std::nullopt},
      {"magick", std::nullopt},
      {"kicad-cli", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [key, line] : cases) EXPECT_EQ(tool_package_names(key), line) << key;
  EXPECT_EQ(render(no_runtime_message()), "Neither podman nor docker is installed");
}

}  // namespace
}  // namespace quendral
