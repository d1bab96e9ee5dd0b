/*
 * Drives the draw.io export and the AsciiDoc PDF build through the app the way a user does, with
 * shell scripts standing in for podman and the installed tool. A test puts files into the left
 * folder, lists them, runs the action, and answers the format menu and then the question that
 * comes once the plan is ready. After pumping until the job ends it checks three things: the
 * status line or dialog, the names in the left folder, and the arguments the fake runtime noted.
 * The fake has to be in place before the action runs, because the wording of the question already
 * depends on its answer about the image.
 */
#include "app/commands/export_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/tool_job.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "tests/commands/tool_commands_fixture.h"
#include "core/platform/state_file.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// The slash in the second name cannot stand in a file name, so the results below expect "Rack_Top"
// for that page.
constexpr char kTwoPages[] =
    "<mxfile><diagram id=\"a\" name=\"Overview\"><mxGraphModel/></diagram>"
    "<diagram id=\"b\" name=\"Rack/Top\"><mxGraphModel/></diagram></mxfile>";

// The fake runtime's "run": writes the picture draw.io was asked for (its
// "-o" path under /out) into the folder mounted at /out.
constexpr char kDrawsPicture[] =
    "out=''; file=''; prev=''; for a in \"$@\"; do case \"$a\" in *target=/out) out=\"${a#*source=}\"; "
    "out=\"${out%%\\\",target=/out}\";; esac; if [ \"$prev\" = -o ]; then file=\"${a#/out/}\"; fi; prev=\"$a\"; done; "
    "printf 'picture' > \"$out/$file\"";

class ExportCommandsTest : public ToolCommandsTest {
 protected:
  // The base set-up comes first because the settings changed here are those of its app. Both are
  // needed: with the preview off, or with no image named, the action answers with a message and
  // export_as fails.
  void SetUp() override {
    ToolCommandsTest::SetUp();
    app.looks().config.preview.drawio = true;
    // No built-in image runs unpinned: the user names one, here by tag.
    app.looks().config.preview.images["drawio"] = kImage;
  }

  // The full question is spelled out as a literal in a test below, so a change of this name has to
  // be made there too.
  static constexpr char kImage[] = "docker.io/rlespinasse/drawio-desktop-headless:latest";

  // A fake podman whose image is present and whose run does `run`.
  std::unique_ptr<testing::FakeRuntime> runtime(const std::string& run) {
    // Each key is a podman subcommand and each value the shell text that answers it. An "image"
    // that succeeds means the image is present; the test of an absent one uses "exit 1". "kill" is
    // answered for the test that stops a running export.
    return std::make_unique<testing::FakeRuntime>(
        root / "bin", "podman", std::map<std::string, std::string>{{"image", "echo 1000"}, {"run", run}, {"kill", "true"}});
  }
  // Tests that want one result per file pass a bare mxGraphModel instead of the two pages.
  void diagram(const std::string& name, const std::string& text = kTwoPages) { touch(left() / name, text); }
  // The key of the action, the format's row, and the question's answer
  // once the plan has come.
  void export_as(char format) {
    // A failed ASSERT in here leaves only this helper, not the test that called it, so the caller
    // still goes on to its own checks.
    run_action(app, Action::DrawioExport);
    ASSERT_NE(modal_as<modal::Menu>(), nullptr) << app.input().status_line.value_or("");
    press(format);
    // Waiting for either dialog lets a refusal end the wait at once; the next line then prints its
    // text instead of leaving a bare timeout.
    ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); }));
    ASSERT_NE(modal_as<modal::Confirmation>(), nullptr) << modal_as<modal::Message>()->text;
    enter();
  }
  // Only the "run" calls are kept, since the fake is also asked about the image and would
  // otherwise spoil the counts.
  std::vector<std::vector<std::string>> runs(const testing::FakeRuntime& fake) const { return fake.calls_of("run"); }

};

TEST_F(ExportCommandsTest, EachPageBecomesAPictureNamedAfterItAndANewExportNeverReplacesOne) {
  // The script finds the host folder in the mount argument: from one ending in
  // source=/x/work",target=/out it cuts all up to "source=" and then the tail, leaving /x/work.
  // The mount of the input does not end in target=/out and is passed over.
  auto fake = runtime(kDrawsPicture);
  diagram("Plan.drawio");
  list_left("Plan.drawio");
  export_as('1');
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made 2 files");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"Plan - Overview.png", "Plan - Rack_Top.png", "Plan.drawio"}));

  const auto calls = runs(*fake);
  ASSERT_EQ(calls.size(), 2u);
  // Each page is a container run of its own, so the sealing flags have to be on both calls. Pages
  // count from 1: call 0 asks for page 1.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(holds(calls[i], "--network=none"));
    EXPECT_TRUE(holds(calls[i], "--proxy-server=http://127.0.0.1:9"));
    EXPECT_TRUE(holds(calls[i], "--read-only"));
    EXPECT_EQ(after(calls[i], "--page-index"), std::to_string(i + 1));
    EXPECT_EQ(after(calls[i], "-f"), "png");
    // The diagram goes in under a fixed name, not as Plan.drawio, and is the last argument.
    EXPECT_EQ(calls[i].back(), "/src/in.drawio");
  }
  // The image's use is kept in state.json, so that tidying unused images
  // leaves it.
  const std::string image = app.looks().config.preview.images.at("drawio");
  const auto used = read_app_state().images_used;
  ASSERT_TRUE(used.count(image)) << image;
  // The clock is read here after the export has ended, so the two times differ a little; two
  // minutes leave room for a slow machine.
  EXPECT_NEAR(static_cast<double>(used.at(image)), static_cast<double>(std::time(nullptr)), 120.0);

  // Again: the pictures there stay as they are, the new ones take free names.
  export_as('1');
  ASSERT_TRUE(finished());
  // The order is by bytes: a space sorts before a dot, which puts "Overview 2.png" ahead of
  // "Overview.png".
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"Plan - Overview 2.png", "Plan - Overview.png",
                                                       "Plan - Rack_Top 2.png", "Plan - Rack_Top.png", "Plan.drawio"}));
  // The work folders are gone, and were the owner's alone.
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "export"));
  EXPECT_EQ(testing::mode_of(root / "cache" / "quendral" / "export"), 0700u);
}

TEST_F(ExportCommandsTest, APdfIsOneRunOfEveryPage) {
  auto fake = runtime(kDrawsPicture);
  diagram("Plan.drawio");
  list_left("Plan.drawio");
  export_as('3');
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made Plan.pdf");
  const auto calls = runs(*fake);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(holds(calls[0], "-a"));
  EXPECT_FALSE(holds(calls[0], "--page-index"));
  // The tool writes a fixed name in the work folder, while the status line says Plan.pdf: the
  // final name is given after the run.
  EXPECT_EQ(after(calls[0], "-o"), "/out/all.pdf");
  // The image runs exactly as the user wrote it, tag and all.
  EXPECT_TRUE(holds(calls[0], kImage));
  // Every call is searched, not only the runs, because a digest could also turn up in the question
  // about the image.
  for (const auto& call : fake->calls())
    for (const std::string& arg : call) EXPECT_EQ(arg.find("@sha256:"), std::string::npos) << arg;
}

TEST_F(ExportCommandsTest, TheResultsOfADiagramWhoseNameIsNotUtf8AreNamedWithTheSameBytes) {
  auto fake = runtime(kDrawsPicture);
  // A hex escape takes in all hex digits that follow it. It ends here because "n" is not one; a
  // letter from a to f in that place would become part of the byte.
  const std::string name = "Pl\xe4n.drawio";  // Latin-1
  diagram(name);
  list_left(name);
  export_as('3');
  ASSERT_TRUE(finished());
  // The status line has to be valid UTF-8, so the byte E4 is shown as U+FFFD (EF BF BD), while the
  // names on disk below keep E4.
  EXPECT_EQ(app.input().status_line, "Made Pl\xEF\xBF\xBDn.pdf");
  export_as('1');
  ASSERT_TRUE(finished());
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"Pl\xe4n - Overview.png", "Pl\xe4n - Rack_Top.png", name,
                                                       "Pl\xe4n.pdf"}));
}

TEST_F(ExportCommandsTest, TheQuestionSaysWhatIsWrittenAndWhereItRuns) {
  auto fake = runtime(kDrawsPicture);
  diagram("d.drawio");
  list_left("d.drawio");
  run_action(app, Action::DrawioExport);
  const modal::Menu* menu = modal_as<modal::Menu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title, "Export draw.io diagram");
  ASSERT_EQ(menu->entries.size(), 3u);
  EXPECT_EQ(menu->entries[1].label, "SVG, a picture of each page");
  // Rows are numbered from 1 and entries from 0, so this key takes entries[1], the SVG row checked
  // above.
  press('2');
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() != nullptr; }));
  EXPECT_EQ(modal_as<modal::Confirmation>()->text,
            "Writes d.drawio as SVG, a picture of each page, next to it, with draw.io. d.drawio itself is not changed. "
            "It runs in podman (docker.io/rlespinasse/drawio-desktop-headless:latest), without network access.");
  // No: nothing runs, nothing is written.
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  // The runs are checked and not all calls, because working out the question has already asked the
  // fake about the image.
  EXPECT_TRUE(runs(*fake).empty());
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"d.drawio"});
  // An image not pulled yet: the question says what the first run pulls.
  testing::FakeRuntime absent(root / "bin", "podman", {{"image", "exit 1"}});
  // The second fake has the same name in the same folder, so the image check now fails. It needs
  // no "run" answer, as this question is never confirmed.
  run_action(app, Action::DrawioExport);
  press('2');
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() != nullptr; }));
  EXPECT_TRUE(modal_as<modal::Confirmation>()->text.ends_with(
      "without network access. First run pulls docker.io/rlespinasse/drawio-desktop-headless:latest (about 560 MB)."))
      << modal_as<modal::Confirmation>()->text;
}

// Three settings block the export one after the other. export_as is of no use here, since it
// demands a question where these cases end in a message.
TEST_F(ExportCommandsTest, WhatCannotRunIsRefusedWithTheWayToTheSettings) {
  diagram("d.drawio");
  list_left("d.drawio");
  app.looks().config.preview.drawio = false;
  run_action(app, Action::DrawioExport);
  press('1');
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Message>() != nullptr; }));
  EXPECT_EQ(modal_as<modal::Message>()->title, "Export draw.io diagram");
  EXPECT_TRUE(modal_as<modal::Message>()->text.starts_with("Exporting draw.io diagrams is off."));
  EXPECT_TRUE(modal_as<modal::Message>()->text.ends_with("\n\nSettings: F12 → Previews")) << modal_as<modal::Message>()->text;

  // The last message is dropped first: the wait below takes any message, and a leftover one could
  // satisfy it.
  app.screens().modal.reset();
  // Switched on again so that the container setting alone is what refuses the export.
  app.looks().config.preview.drawio = true;
  app.looks().config.preview.container = "off";
  run_action(app, Action::DrawioExport);
  press('1');
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Message>() != nullptr; }));
  EXPECT_TRUE(modal_as<modal::Message>()->text.starts_with(
      "Export draw.io diagram runs draw.io only in its sealed container: an installed draw.io could read any file of "
      "yours a diagram points at. containers are off (Settings → Previews → Container runtime)."))
      << modal_as<modal::Message>()->text;

  // Containers on, a runtime there, but no image named: the way to name one.
  auto fake = runtime("true");
  app.screens().modal.reset();
  app.looks().config.preview.container = "auto";
  app.looks().config.preview.images.erase("drawio");
  run_action(app, Action::DrawioExport);
  press('1');
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Message>() != nullptr; }));
  EXPECT_NE(modal_as<modal::Message>()->text.find(
                "No image for drawio: set [preview.images] drawio in the config"),
            std::string::npos)
      << modal_as<modal::Message>()->text;
  // With no image named, nothing may be run and nothing pulled, although a working runtime is
  // there.
  EXPECT_TRUE(runs(*fake).empty());
  EXPECT_TRUE(fake->calls_of("pull").empty());
}

TEST_F(ExportCommandsTest, OnlyDrawioFilesAreTaken) {
  touch(left() / "notes.txt");
  // A folder whose name ends like a diagram's: the extension alone does not make it one.
  fs::create_directories(left() / "pics.drawio");
  list_left("notes.txt", {"notes.txt", "pics.drawio"});
  run_action(app, Action::DrawioExport);
  EXPECT_EQ(app.input().status_line,
            "No draw.io diagram here: Export draw.io diagram works on .drawio, .dio, .drawio.svg and .drawio.png files");
  // The refusal comes before the menu, so no dialog is left open.
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(ExportCommandsTest, AFailedRunIsToldPerFileAndLeavesNothingBeside) {
  struct Case {
    const char* run;
    const char* says;
  };
  // A silent failure is told by its exit status. One that writes ten lines to standard error is
  // told by the last six, 5 to 10. A run that ends well but writes no picture counts as a failure
  // too.
  const Case cases[] = {
      {"exit 2", "d.drawio: Failed (exit status: 2)"},
      {"for i in 1 2 3 4 5 6 7 8 9 10; do echo \"line $i\" >&2; done; exit 1",
       "d.drawio: line 5\nline 6\nline 7\nline 8\nline 9\nline 10"},
      {"true", "The tool finished without producing a result."},
  };
  for (const Case& c : cases) {
    auto fake = runtime(c.run);
    diagram("d.drawio", "<mxGraphModel/>");
    list_left("d.drawio");
    app.screens().modal.reset();
    export_as('2');
    ASSERT_TRUE(finished());
    const modal::Message* report = modal_as<modal::Message>();
    ASSERT_NE(report, nullptr) << c.run;
    EXPECT_EQ(report->title, "Could not make it");
    EXPECT_NE(report->text.find(c.says), std::string::npos) << report->text;
    EXPECT_EQ(names_in_left(), std::vector<std::string>{"d.drawio"}) << c.run;
  }
}

// The first run finds no file "once", creates it and draws; the second finds it and sleeps. With
// exec the sleep takes the place of the shell, so no child is left behind it.
TEST_F(ExportCommandsTest, TheKeyAgainStopsTheExportAndWhatItWasMakingIsNotKept) {
  // The first diagram is drawn at once, the second never ends by itself.
  auto fake = runtime(std::string("if [ -e '") + (root / "once").string() +
                      "' ]; then exec sleep 60; fi; : > '" + (root / "once").string() + "'; " + kDrawsPicture);
  for (const char* name : {"a.drawio", "b.drawio", "c.drawio"}) diagram(name, "<mxGraphModel/>");
  list_left("a.drawio", {"a.drawio", "b.drawio", "c.drawio"});
  export_as('2');
  ASSERT_TRUE(pump_until([&] { return app.input().status_line.value_or("").starts_with("Working on b.drawio (2 of 3)"); }));
  // The status line can name b.drawio before its container has started. Without this wait the stop
  // could come too early and the counts of runs and kills below would not hold.
  ASSERT_TRUE(pump_until([&] { return runs(*fake).size() == 2; }));
  run_action(app, Action::DrawioExport);
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Stopped: what it was making is not kept");
  // a.svg was finished before the stop and stays. b.drawio leaves nothing, and c.drawio is never
  // begun, hence two runs for three files.
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"a.drawio", "a.svg", "b.drawio", "c.drawio"}));
  EXPECT_EQ(runs(*fake).size(), 2u);
  EXPECT_EQ(fake->calls_of("kill").size(), 1u);
}

TEST_F(ExportCommandsTest, AnAsciiDocDocumentGoesThroughTheToolWholeWithABoundedCopyOfItsFolder) {
  // The installed tool: it notes where it runs, what it was told and what
  // it sees, and gives back on its standard output what it was given.
  const fs::path log = root / "asciidoctor.log";
  {
    // The block closes the stream, so the script is completely written before it is made
    // executable and run.
    std::ofstream script(root / "bin" / "asciidoctor-pdf");
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; find . | sort; } > '" << log.string()
           << "'\ncat\n";
  }
  ::chmod((root / "bin" / "asciidoctor-pdf").c_str(), 0755);
  const std::string document = "= Notes\n\ninclude::parts/one.adoc[]\n\nimage::picture.png[]\n\u00e9\n";
  touch(left() / "notes.txt.adoc", document);
  touch(left() / "parts" / "one.adoc", "One");
  touch(left() / "picture.png", "png");
  touch(left() / ".secret", "s");
  touch(left() / "d1" / "d2" / "d3" / "d4" / "four.txt", "4");
  touch(left() / "d1" / "d2" / "d3" / "d4" / "d5" / "five.txt", "5");
  fs::create_symlink(root / "right", left() / "elsewhere");
  list_left("notes.txt.adoc");

  run_action(app, Action::AdocPdf);
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); }));
  ASSERT_NE(modal_as<modal::Confirmation>(), nullptr) << modal_as<modal::Message>()->text;
  EXPECT_EQ(modal_as<modal::Confirmation>()->title, "Build PDF of AsciiDoc");
  // Only the last extension is replaced: notes.txt.adoc becomes notes.txt.pdf.
  EXPECT_TRUE(modal_as<modal::Confirmation>()->text.starts_with("Writes notes.txt.pdf next to notes.txt.adoc, built by "
                                                                "Asciidoctor PDF."));
  EXPECT_TRUE(modal_as<modal::Confirmation>()->text.ends_with(" It runs the installed asciidoctor-pdf."));
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made notes.txt.pdf");
  std::ifstream made(left() / "notes.txt.pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), document);

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line for the working folder and seven for the arguments; with fewer, the ranges taken
  // below would reach past the end.
  ASSERT_GE(lines.size(), 8u);
  const fs::path copy = lines[0];
  EXPECT_EQ(copy.filename(), "doc");
  // The base folder is the copy the tool runs in, not the user's folder. The document comes in on
  // standard input and the PDF goes out on standard output, hence the dashes.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8),
            (std::vector<std::string>{"--safe-mode", "server", "-B", copy.string(), "-o", "-", "-"}));
  // No hidden file, no link, nothing five folders down.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()),
            (std::vector<std::string>{".", "./d1", "./d1/d2", "./d1/d2/d3", "./d1/d2/d3/d4", "./d1/d2/d3/d4/four.txt",
                                      "./notes.txt.adoc", "./parts", "./parts/one.adoc", "./picture.png"}));
}

}  // namespace
}  // namespace quendral::testing_commands
