/*
 * Runs the searchable-PDF action end to end against shell scripts that play ocrmypdf and podman,
 * so no real OCR takes place. A test puts a script in the scratch bin folder, lists files in the
 * left panel, calls ask() to get the question or the refusal, presses Enter and waits for the job
 * to finish. It then compares the status line, the names in the folder and the arguments the
 * script noted. The stop tests run the same action a second time while the script sleeps. The last
 * test calls the naming function directly, without an app.
 */
#include "app/commands/searchable_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/tool_job.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "tests/commands/tool_commands_fixture.h"
#include "tests/support/file_io.h"
#include "core/tools/searchable_pdf.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// An installed ocrmypdf stand-in: notes its arguments, then writes a PDF
// into its last argument.
constexpr char kWritesCopy[] = "printf '%%PDF-1.4 with words' > \"$last\"";

// The fake runtime's "run": the PDF written into the folder mounted at /out.
constexpr char kContainerWritesCopy[] =
    "out=''; for a in \"$@\"; do case \"$a\" in *target=/out) out=\"${a#*source=}\"; "
    "out=\"${out%%\\\",target=/out}\";; esac; done; printf '%%PDF-1.4 with words' > \"$out/out.pdf\"";

class SearchableCommandsTest : public ToolCommandsTest {
 protected:
  // Named by tag rather than by digest. The container test looks for this exact string among the
  // run arguments, so the question and the call must both carry the image as the user wrote it.
  static constexpr char kImage[] = "docker.io/jbarlow83/ocrmypdf-alpine:latest";
  // An installed ocrmypdf that runs `body` after noting its arguments in
  // ocrmypdf.log; `$last` is its last argument.
  void installed_ocrmypdf(const std::string& body) {
    // The loop's output is redirected with a plain >, so the log starts afresh on each run and
    // holds the latest call, one argument per line. Because the loop is redirected rather than
    // piped, it runs in the script's own shell and `last` is still set when `body` starts.
    testing::write_file(root / "bin" / "ocrmypdf", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; last=\"$a\"; done > '" +
                                              (root / "ocrmypdf.log").string() + "'\n" + body + "\n");
    ::chmod((root / "bin" / "ocrmypdf").c_str(), 0755);
  }
  // No installed ocrmypdf: an empty script that is not executable is passed over.
  void no_installed_ocrmypdf() {
    std::ofstream(root / "bin" / "ocrmypdf") << "";
    ::chmod((root / "bin" / "ocrmypdf").c_str(), 0644);
    // The choice of how to run the tool is keyed "ocr", while its image is keyed "ocrmypdf" in
    // runtime() below; mixing up the two keys would leave the setting unread.
    app.looks().config.preview.tools["ocr"] = "container";
  }
  // A fake podman, and the image the user named for OCRmyPDF (by tag: it
  // runs as written).
  std::unique_ptr<testing::FakeRuntime> runtime(const std::string& run) {
    app.looks().config.preview.images["ocrmypdf"] = kImage;
    // The map gives the shell body run for each podman subcommand. The caller keeps the returned
    // object, since calls_of() on it is how a test reads what podman was asked to do.
    return std::make_unique<testing::FakeRuntime>(
        root / "bin", "podman",
        std::map<std::string, std::string>{{"image", "echo 1000"}, {"run", run}, {"kill", "true"}});
  }
  // Alt+P and, once the plan has come, the question's text.
  std::string ask() {
    // A dialog left from an earlier round would satisfy the wait below at once, and the test would
    // read the old text.
    app.screens().modal.reset();
    run_action(app, Action::SearchablePdf);
    // A refusal ends the wait as well as a question does, so a test that expects one and gets the
    // other fails on its text instead of on a timeout. "(none)" stands for neither having come,
    // which keeps the last line from dereferencing null.
    if (!pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); })) return "(none)";
    if (const auto* refusal = modal_as<modal::Message>()) return "refused: " + refusal->text;
    return modal_as<modal::Confirmation>()->text;
  }
  // Gives the arguments of the latest run. An argument with a line break in it would come back as
  // two, so the paths used here must not hold one.
  std::vector<std::string> ocrmypdf_args() const {
    std::ifstream in(root / "ocrmypdf.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
  // comparison and not as an error of its own.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

};

TEST_F(SearchableCommandsTest, ACopyIsWrittenBesideThePdfUnderAFreeNameAndThePdfIsLeftAsItWas) {
  installed_ocrmypdf(kWritesCopy);
  touch(left() / "scan.pdf", "%PDF-1.4 scanned");
  list_left("scan.pdf");
  EXPECT_EQ(ask(),
            "Writes scan.searchable.pdf next to scan.pdf, with the words OCRmyPDF reads on its pages. scan.pdf itself is "
            "not changed. It runs the installed ocrmypdf.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made scan.searchable.pdf: Find reads its words from now on");
  EXPECT_EQ(read(left() / "scan.searchable.pdf"), "%PDF-1.4 with words");
  EXPECT_EQ(read(left() / "scan.pdf"), "%PDF-1.4 scanned");
  const std::vector<std::string> args = ocrmypdf_args();
  // The five are --skip-text, -l, the languages, the source and the target. The languages at index
  // 2 are not compared here, as they depend on the interface language; the container test covers
  // them.
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "--skip-text");
  EXPECT_EQ(args[1], "-l");
  EXPECT_EQ(args[3], (left() / "scan.pdf").string());
  // OCRmyPDF writes into a private work folder, never beside the PDF.
  EXPECT_TRUE(args[4].starts_with((root / "cache" / "quendral" / "ocr").string())) << args[4];

  // Again: the copy there stays, the new one takes the next free name.
  EXPECT_TRUE(ask().starts_with("Writes scan.searchable 2.pdf next to scan.pdf"));
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made scan.searchable 2.pdf: Find reads its words from now on");
  // The list is in byte order: a space (0x20) sorts before a dot (0x2E), so "scan.searchable
  // 2.pdf" precedes "scan.searchable.pdf".
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"scan.pdf", "scan.searchable 2.pdf", "scan.searchable.pdf"}));
  // Two runs have passed by now. Each one's work folder must be gone, while the parent stays and
  // is open to its owner alone.
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "ocr"));
  EXPECT_EQ(testing::mode_of(root / "cache" / "quendral" / "ocr"), 0700u);
}

TEST_F(SearchableCommandsTest, TheCopyOfAPdfWhoseNameIsNotUtf8IsNamedWithTheSameBytes) {
  installed_ocrmypdf(kWritesCopy);
  // The byte E4 followed by "n" is not valid UTF-8, so messages show U+FFFD (EF BF BD) in its
  // place. A copy named from that shown text would get different bytes from the PDF's, which the
  // name list at the end would reveal.
  const std::string pdf = "sc\xe4n.pdf";  // Latin-1
  touch(left() / pdf, "%PDF-1.4 scanned");
  list_left(pdf);
  // Shown as the panels show it; written under the PDF's own bytes, twice.
  for (const char* copy : {".searchable.pdf", ".searchable 2.pdf"}) {
    EXPECT_TRUE(ask().starts_with(std::string("Writes sc\xEF\xBF\xBDn") + copy + " next to sc\xEF\xBF\xBDn.pdf, "));
    enter();
    ASSERT_TRUE(finished());
    EXPECT_EQ(app.input().status_line,
              std::string("Made sc\xEF\xBF\xBDn") + copy + ": Find reads its words from now on");
  }
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{pdf, "sc\xe4n.searchable 2.pdf", "sc\xe4n.searchable.pdf"}));
  EXPECT_EQ(read(left() / "sc\xe4n.searchable.pdf"), "%PDF-1.4 with words");
}

TEST_F(SearchableCommandsTest, OnlyPdfFilesAreTaken) {
  installed_ocrmypdf(kWritesCopy);
  // The first round hands over a .pdf.gz, a folder called x.pdf and a link to nothing called
  // link.pdf. The last two have the right ending, so the ending alone is not enough to be taken.
  touch(left() / "Scan.PDF");
  touch(left() / "scan.pdf.gz");
  fs::create_directories(left() / "x.pdf");
  fs::create_symlink(left() / "missing.pdf", left() / "link.pdf");
  list_left("scan.pdf.gz", {"scan.pdf.gz", "x.pdf", "link.pdf"});
  run_action(app, Action::SearchablePdf);
  EXPECT_EQ(app.input().status_line, "No PDF here: Make PDF searchable works on PDF files");
  EXPECT_FALSE(app.screens().modal);

  // With one real PDF among the names the others are dropped without a word. The ending matches in
  // capitals too, yet the copy ends in lower case: Scan.PDF gives Scan.searchable.pdf.
  list_left("Scan.PDF", {"Scan.PDF", "scan.pdf.gz", "x.pdf"});
  EXPECT_EQ(ask(),
            "Writes Scan.searchable.pdf next to Scan.PDF, with the words OCRmyPDF reads on its pages. Scan.PDF itself is "
            "not changed. It runs the installed ocrmypdf.");
}

TEST_F(SearchableCommandsTest, AFailureIsToldWithTheToolsLastLinesAndLeavesNoCopy) {
  struct Case {
    const char* body;
    const char* says;
  };
  const Case cases[] = {
      {"for i in 1 2 3 4 5 6 7 8 9 10; do echo \"line $i\" >&2; done; exit 1",
       "scan.pdf: line 5\nline 6\nline 7\nline 8\nline 9\nline 10"},
      {"exit 1", "scan.pdf: Failed (exit status: 1)"},
      {"true", "The tool finished without producing a result."},
  };
  for (const Case& c : cases) {
    installed_ocrmypdf(c.body);
    touch(left() / "scan.pdf");
    list_left("scan.pdf");
    // The text is not needed, but the call also clears the report of the case before, so the
    // message read below belongs to this one.
    ask();
    enter();
    ASSERT_TRUE(finished());
    const modal::Message* report = modal_as<modal::Message>();
    ASSERT_NE(report, nullptr) << c.body;
    EXPECT_EQ(report->title, "Could not make the PDF searchable");
    EXPECT_NE(report->text.find(c.says), std::string::npos) << report->text;
    EXPECT_EQ(names_in_left(), std::vector<std::string>{"scan.pdf"}) << c.body;
  }
}

TEST_F(SearchableCommandsTest, InItsContainerThePdfsFolderIsReadOnlyAndTheLanguagesFollowTheInterface) {
  no_installed_ocrmypdf();
  auto fake = runtime(kContainerWritesCopy);
  touch(left() / "scan.pdf");
  list_left("scan.pdf");
  struct Case {
    const char* language;
    const char* languages;
  };
  // English is in each of the three results, and only the German interface adds a second language,
  // giving "eng+deu".
  for (const Case& c : {Case{"de_DE.UTF-8", "eng+deu"}, Case{"da", "eng"}, Case{"en_GB", "eng"}}) {
    env.set("LANGUAGE", c.language);
    EXPECT_TRUE(ask().ends_with("It runs OCRmyPDF in podman (docker.io/jbarlow83/ocrmypdf-alpine:latest), without "
                                "network access."));
    enter();
    ASSERT_TRUE(finished());
    // The fake gathers calls over the three rounds, so the last entry is the run just finished.
    const std::vector<std::string> run = fake->calls_of("run").back();
    EXPECT_EQ(after(run, "-l"), c.languages) << c.language;
    EXPECT_EQ(after(run, "--skip-text"), "-l");
    // The tool sees container paths: the PDF's folder is mounted at /src and the output folder at
    // /out, which is why neither path names a host folder.
    EXPECT_EQ(run[run.size() - 2], "/src/scan.pdf");
    EXPECT_EQ(run.back(), "/out/out.pdf");
    EXPECT_TRUE(std::find(run.begin(), run.end(), kImage) != run.end());
    EXPECT_TRUE(std::find(run.begin(), run.end(), "--network=none") != run.end());
    EXPECT_EQ(after(run, "-w"), "/src");
    // The quote before the comma in the searched text closes the quoted source field of the mount
    // argument. Matching through ",readonly" ties the read-only flag to this mount and not to the
    // one at /out.
    bool folder_read_only = false;
    for (const std::string& a : run)
      if (a.find("source=" + left().string() + "\",target=/src,readonly") != std::string::npos) folder_read_only = true;
    EXPECT_TRUE(folder_read_only);
  }
  EXPECT_EQ(names_in_left(),
            (std::vector<std::string>{"scan.pdf", "scan.searchable 2.pdf", "scan.searchable 3.pdf", "scan.searchable.pdf"}));
}

TEST_F(SearchableCommandsTest, TheKeyAgainStopsOcrmypdfAndItsContainerAndLeavesNoCopy) {
  no_installed_ocrmypdf();
  // The run leaves a child of its own behind it that would live a minute.
  const fs::path pid_file = root / "child.pid";
  // The shell notes its child's process id and then waits on it, so the run stays alive until it
  // is stopped.
  auto fake = runtime("sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
  touch(left() / "scan.pdf");
  touch(left() / "later.pdf");
  list_left("scan.pdf", {"scan.pdf", "later.pdf"});
  ask();
  enter();
  // The redirection creates the file before echo fills it, so existence alone could let the test
  // go on with an empty id.
  ASSERT_TRUE(pump_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
  run_action(app, Action::SearchablePdf);
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Stopped: the PDF it was working on got no copy");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"later.pdf", "scan.pdf"}));
  // One run only: the second PDF was not begun.
  EXPECT_EQ(fake->calls_of("run").size(), 1u);
  const auto kills = fake->calls_of("kill");
  ASSERT_EQ(kills.size(), 1u);
  const std::vector<std::string> run = fake->calls_of("run").front();
  // The container is killed by the name its own run was given, so the two calls have to agree on
  // it.
  EXPECT_EQ(kills[0].back(), after(run, "--name"));
  EXPECT_TRUE(kills[0].back().starts_with("quendral-ocr-")) << kills[0].back();
  // The whole process group is gone, the tool's own children with it.
  const pid_t child = std::stoi(read(pid_file));
  // Signal 0 delivers nothing and just tests whether the process exists. A killed child can linger
  // until it is reaped, hence the wait instead of a single check.
  EXPECT_TRUE(pump_until([&] { return ::kill(child, 0) != 0; }));
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "ocr"));
}

// OCRmyPDF keeps the pages it works on in a temporary folder of its own,
// which a killed OCRmyPDF cannot remove: it lies in the PDF's work folder,
// and goes with it on the stop.
TEST_F(SearchableCommandsTest, AStoppedOcrmypdfLeavesNoTemporaryFilesBehind) {
  const fs::path system_temp = root / "tmp";
  fs::create_directories(system_temp);
  // These point at a folder the test can inspect. If the command passed them on unchanged, the
  // script's temporary folder would land there and the checks below would fail.
  env.set("TMPDIR", system_temp.string()).set("TEMP", system_temp.string()).set("TMP", system_temp.string());
  const fs::path noted = root / "ocrmypdf.temp";  // where its temporary folder went
  // As Python's tempfile does: TMPDIR, else /tmp.
  installed_ocrmypdf("d=$(mktemp -d \"${TMPDIR:-/tmp}/ocrmypdf.io.XXXXXXXX\") && head -c 70000 /dev/zero > \"$d/000001_ocr.png\" "
                     "&& echo \"$d\" > '" + noted.string() + "' && exec sleep 60");
  touch(left() / "scan.pdf", "%PDF-1.4 scanned");
  list_left("scan.pdf");
  ask();
  enter();
  ASSERT_TRUE(pump_until([&] { return fs::exists(noted) && fs::file_size(noted) > 0; }));
  const std::string temp = testing::read_file(noted);
  EXPECT_TRUE(temp.starts_with((root / "cache" / "quendral" / "ocr").string())) << temp;
  run_action(app, Action::SearchablePdf);
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Stopped: the PDF it was working on got no copy");
  EXPECT_TRUE(fs::is_empty(system_temp));
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "ocr"));
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"scan.pdf"});
}

TEST_F(SearchableCommandsTest, WithoutOcrmypdfTheRefusalSaysWhatIsNeededAndWhereToTurnItOn) {
  no_installed_ocrmypdf();
  touch(left() / "scan.pdf");
  list_left("scan.pdf");
  // First refusal: nothing is installed and containers are off, so the text has to name both ways
  // out.
  app.looks().config.preview.container = "off";
  std::string said = ask();
  EXPECT_TRUE(said.starts_with("refused: Make PDF searchable needs OCRmyPDF. Install it")) << said;
  EXPECT_TRUE(said.ends_with("containers are off (Settings → Previews → Container runtime).\n\nSettings: F12 → Previews"))
      << said;

  // A runtime there but no image named: no built-in image runs unpinned.
  testing::FakeRuntime fake(root / "bin", "podman", {{"image", "echo 1000"}, {"run", "true"}});
  app.looks().config.preview.container = "auto";
  app.looks().config.preview.images.erase("ocrmypdf");
  said = ask();
  EXPECT_TRUE(said.ends_with("No image for ocrmypdf: set [preview.images] ocrmypdf in the config\n\nSettings: F12 → Previews"))
      << said;
  // The refusal must come before podman is asked to run or fetch anything.
  EXPECT_TRUE(fake.calls_of("run").empty());
  EXPECT_TRUE(fake.calls_of("pull").empty());
}

TEST(SearchableCopyName, TheStemIsTheNameUpToItsLastDot) {
  testing::ScratchDir scratch;
  const fs::path d = scratch.path();
  struct Case {
    const char* pdf;
    const char* copy;
  };
  // Only the last dot counts, so a.b.PDF keeps "a.b". A leading dot does not start an extension:
  // .pdf is all stem and becomes .pdf.searchable.pdf.
  for (const Case& c : {Case{"scan.pdf", "scan.searchable.pdf"}, Case{"a.b.PDF", "a.b.searchable.pdf"},
                        Case{".pdf", ".pdf.searchable.pdf"}, Case{"noext", "noext.searchable.pdf"}})
    EXPECT_EQ(searchable_copy_name(d / c.pdf), d / c.copy) << c.pdf;
  // The plain name is taken by a file and " 2" by a link whose target is missing, so the answer is
  // " 3". An existence check that follows links would call " 2" free.
  std::ofstream(d / "scan.searchable.pdf") << "";
  fs::create_symlink(d / "nowhere", d / "scan.searchable 2.pdf");  // a dangling link takes the name too
  EXPECT_EQ(searchable_copy_name(d / "scan.pdf"), d / "scan.searchable 3.pdf");
}

}  // namespace
}  // namespace quendral::testing_commands
