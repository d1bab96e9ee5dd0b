/*
 * Checks what is told about the programs and images behind the previews: the version found in a
 * line, one row for each tool kind, and a kind's choice written to the config file. The row tests
 * point PATH at a scratch folder alone, so that nothing installed on the machine can answer, and
 * then compare each row's rendered text. PATH has to be set before the rows are asked for.
 * Versions stay known after the first probe, which one test checks by counting how often a program
 * was started.
 */
#include "core/tools/preview_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/engine/engine_choice.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScopedEnv;
using testing::ScratchDir;

// The stream is a temporary that closes at the end of its statement, so the script is complete
// before it is made executable.
void write_fake_program(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

// Gives the file's text byte for byte, for exact comparisons. A file that cannot be opened gives
// an empty text.
std::string read_config_file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A version needs a digit on both sides of a dot, so neither "17" nor "v.5 or 6." has one. Letters
// before it and a dot after it are dropped, as (VV3.1.) gives 3.1, but a suffix such as -1+b1
// stays.
TEST(PreviewTools, AVersionIsTheFirstDottedNumberOfALine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"pandoc 3.6.4", "3.6.4"},
      {"tool v2.0.1: ready", "2.0.1"},
      {"Stockfish 17 by the Stockfish developers", std::nullopt},
      {"GPL Ghostscript 10.05.1 (2025-04-29)", "10.05.1"},
      {"ffmpeg version 7.1.1-1+b1 Copyright", "7.1.1-1+b1"},
      {"typst 0.13.1 (8ace67d9)", "0.13.1"},
      {"name\xc2\xa0" "1.2,next", "1.2"},
      {"(VV3.1.)", "3.1"},
      {"v.5 or 6.", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, version] : cases) EXPECT_EQ(version_token(line), version) << line;
}

TEST(PreviewTools, TheRowsProbeEveryProgramAtOnceAndSayWhatRuns) {
  ScratchDir dir;
  // latexmk answers on its third line; ffmpeg is asked with -version. typst
  // and ffmpeg each answer only once they have seen the other started: both
  // versions come only when the probes run at the same time.
  write_fake_program(dir / "latexmk", "echo; echo 'Latexmk, John Collins, 2024'; echo 'Version 4.86a'");
  // Builds the shell text that makes two programs wait for each other. It notes the run in
  // <me>.runs, creates <me>.on, then looks for the other's mark up to 40 times, 0.1 s apart, and
  // fails after about 4 s without it. The full path /bin/sleep is needed because PATH holds the
  // scratch folder only.
  const auto wait_for = [&](const std::string& me, const std::string& other) {
    const std::string on = (dir / (me + ".on")).string(), seen = (dir / (other + ".on")).string();
    return "echo run >> '" + (dir / (me + ".runs")).string() + "'; : > '" + on + "'; i=0; while [ ! -e '" + seen +
           "' ] && [ $i -lt 40 ]; do /bin/sleep 0.1; i=$((i+1)); done; [ -e '" + seen + "' ] || exit 1; ";
  };
  write_fake_program(dir / "typst", wait_for("typst", "ffmpeg") + "echo typst 0.13.1");
  write_fake_program(dir / "ffmpeg",
                     wait_for("ffmpeg", "typst") + "[ \"$1\" = -version ] && echo 'ffmpeg version 7.1.1 Copyright'");
  write_fake_program(dir / "stockfish", "echo 'Stockfish 17 by the developers'");
  // After four leading arguments the rest are image references. One with typst in it prints its
  // size, and any other makes the call fail, so a call that names both kinds prints a size and
  // still exits with 1.
  FakeRuntime podman(dir.path(), "podman", {{"image", "shift 4; s=0; for r; do case \"$r\" in *typst*) echo 65000000;; *) s=1;; esac; done; exit $s"}});
  ScopedEnv env;
  env.set("PATH", dir.path().string());

  PreviewConfig config;
  config.images["typst"] = "ghcr.io/typst/typst:latest";
  config.images["ffmpeg"] = "docker.io/mwader/static-ffmpeg:latest";
  config.images["stockfish"] = "ghcr.io/quendral/quendral-stockfish:latest";
  config.images["ghostscript"] = "";
  config.images.erase("gxps");
  config.images.erase("latex");
  config.tools = {{"typst", "container"}, {"video", "Container"}, {"markup", "off"}, {"chess_engine", "container"}};
  const std::vector<ToolKindRow> rows = describe_preview_tools(config);
  ASSERT_EQ(rows.size(), 20u);
  // Copies the row with this id. The id must be among the rows, as the search result is used
  // without a check.
  auto row = [&](std::string_view id) {
    return *std::find_if(rows.begin(), rows.end(), [&](const ToolKindRow& r) { return r.kind_id == id; });
  };

  const ToolKindRow latex = row("latex");
  EXPECT_EQ(latex.extensions, ".tex .ltx");
  EXPECT_EQ(render(latex.uses), "latexmk 4.86a");
  // All the kind's programs are listed, found or not: only latexmk exists in the folder.
  EXPECT_EQ(latex.programs.size(), 3u);
  EXPECT_FALSE(latex.has_image);

  const ToolKindRow typst = row("typst");
  EXPECT_EQ(typst.choice, "container");
  EXPECT_EQ(typst.programs[0].version, "0.13.1");
  ASSERT_EQ(typst.images.size(), 1u);
  EXPECT_EQ(typst.images[0].pulled_size, 65000000u);
  // The choice of the container wins over the typst program that was found, and the image is shown
  // by its last part, without registry and owner.
  EXPECT_EQ(render(typst.uses), "podman with typst:latest");

  const ToolKindRow video = row("video");
  EXPECT_EQ(video.choice, "") << "a capital C is no choice";
  // Without a valid choice the installed program is used, although an image is named for ffmpeg
  // too.
  EXPECT_EQ(render(video.uses), "ffmpeg 7.1.1");
  EXPECT_EQ(render(*video.images[0].download_size), "126 MB");

  EXPECT_EQ(render(row("markup").uses), "Off");
  const ToolKindRow chess = row("chess_engine");
  // The program is there, but "Stockfish 17" holds no dotted number. Its image is not there, as
  // the fake fails for it, hence the "once pulled" below.
  EXPECT_EQ(chess.programs[0].version, std::nullopt);
  EXPECT_EQ(render(chess.uses), "podman with quendral-stockfish:latest, once pulled");

  const ToolKindRow postscript = row("postscript");
  EXPECT_FALSE(postscript.has_image);
  EXPECT_TRUE(postscript.nothing_used);
  EXPECT_EQ(render(postscript.uses), "nothing: install gs");
  EXPECT_EQ(postscript.images.size(), 2u);

  const ToolKindRow diagrams = row("diagrams");
  EXPECT_EQ(diagrams.images.size(), 2u);
  EXPECT_EQ(diagrams.member_names.size(), 12u);
  EXPECT_FALSE(row("other").choice_changeable);
  EXPECT_TRUE(row("office").has_sample);
  // The expected line is an apt command, so it is checked only on systems that carry Debian's
  // marker file.
  if (std::filesystem::exists("/etc/debian_version")) {
    EXPECT_EQ(row("postscript").install_line, "sudo apt install ghostscript");
  }

  // The versions are kept: a program is not asked again.
  EXPECT_EQ(tool_version("typst").version, "0.13.1");
  // Each start adds a line to this file, so a single "run" proves that the call above did not
  // start typst again.
  EXPECT_EQ(read_config_file_text(dir / "typst.runs"), "run\n");
  EXPECT_EQ(tool_version("no-such-program-here").path, std::nullopt);
}

TEST(PreviewTools, NoRuntimeAndNoProgramLeavesAnInstallHint) {
  ScratchDir dir;
  ScopedEnv env;
  env.set("PATH", dir.path().string());
  PreviewConfig config;
  config.tools = {{"latex", "container"}};
  // With kinds passed in, only these are described, in this order. The second one is looked up as
  // ocrmypdf, but its row has the id ocr.
  const ToolKind* kinds[] = {find_tool_kind("latex"), find_tool_kind("ocrmypdf")};
  // No image named: only the install is offered, never a pull.
  auto rows = describe_preview_tools(config, kinds);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].kind_id, "ocr");
  EXPECT_EQ(render(rows[0].uses), "nothing: install latexmk");
  EXPECT_EQ(render(rows[1].uses), "nothing: install ocrmypdf");
  // With the images named, pulling them is the other way.
  config.images["latex"] = "docker.io/texlive/texlive:latest";
  config.images["ocrmypdf"] = "docker.io/jbarlow83/ocrmypdf-alpine:latest";
  rows = describe_preview_tools(config, kinds);
  // One kind asks for the container and the other leaves the choice open. Both get the same hint,
  // since PATH offers neither their program nor a runtime.
  for (const ToolKindRow& r : rows) {
    EXPECT_TRUE(r.nothing_used) << r.kind_id;
    EXPECT_EQ(render(r.uses), "nothing: install the program, or pull its image") << r.kind_id;
  }
}

// Debian's stockfish lies in /usr/games, which many PATHs leave out: the row
// finds the engine the board would run, and says that it runs.
TEST(PreviewTools, TheChessEngineRowFindsTheEngineOutsidePath) {
  ScratchDir dir;
  ScopedEnv env;
  env.set("PATH", dir.path().string());
  const std::optional<std::filesystem::path> engine = find_stockfish("");
  if (!engine) GTEST_SKIP() << "stockfish is not installed in /usr/games (scripts/test-packages.txt)";
  PreviewConfig config;
  // With containers off, the program is the only thing the row can name.
  config.container = "off";
  const ToolKind* kinds[] = {find_tool_kind("chess_engine")};
  const std::vector<ToolKindRow> rows = describe_preview_tools(config, kinds);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].programs.size(), 1u);
  EXPECT_EQ(rows[0].programs[0].path, engine);
  EXPECT_FALSE(rows[0].nothing_used);
  EXPECT_TRUE(render(rows[0].uses).starts_with("stockfish")) << render(rows[0].uses);
  // Other kinds' programs are looked for on PATH alone.
  EXPECT_EQ(tool_version("stockfish").path, std::nullopt);
}

TEST(PreviewTools, AKindsChoiceIsWrittenInPlace) {
  ScratchDir dir;
  const auto path = dir / "config.toml";
  // The comments stand beside and between the keys, so writing the file anew from its parsed
  // values alone would lose them and fail the checks below.
  const std::string before =
      "# my settings\n\n[preview]\nprefer = \"auto\"  # keep\n\n[preview.tools]\nlatex = \"local\"\n# video too\nvideo = \"off\"\n";
  std::ofstream(path) << before;

  // The file has no typst key yet: it is added, and the video choice stays as it was.
  Result<Config> set = set_preview_tool_setting(path, "typst", "container");
  ASSERT_TRUE(set) << set.error().debug_text();
  EXPECT_EQ(set->preview.tools.at("typst"), "container");
  EXPECT_EQ(set->preview.tools.at("video"), "off");

  Result<Config> cleared = set_preview_tool_setting(path, "latex", "");
  ASSERT_TRUE(cleared) << cleared.error().debug_text();
  EXPECT_EQ(cleared->preview.tools.count("latex"), 0u);
  const std::string after = read_config_file_text(path);
  // The whole line has to go, not just its value.
  EXPECT_EQ(after.find("latex"), std::string::npos);
  EXPECT_NE(after.find("# my settings\n\n[preview]\nprefer = \"auto\"  # keep\n"), std::string::npos) << after;
  EXPECT_NE(after.find("# video too\nvideo = \"off\"\n"), std::string::npos) << after;

  // The kind latex was accepted above, so in its pair it is the word auto that is refused. The
  // error names the key in every case.
  const std::pair<const char*, const char*> refused[] = {
      {"ffmpeg", "local"}, {"drawio", "local"}, {"other", "off"}, {"latex", "auto"}, {"nothing", ""}};
  for (const auto& [kind, choice] : refused) {
    Result<Config> r = set_preview_tool_setting(path, kind, choice);
    ASSERT_FALSE(r) << kind;
    EXPECT_EQ(render(r.error()), "Unknown setting preview.tools." + std::string(kind));
  }
  EXPECT_EQ(read_config_file_text(path), after) << "a refusal leaves the file alone";
}

}  // namespace
}  // namespace quendral
