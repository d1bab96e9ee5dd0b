/*
 * Runs real shell scripts through the export tool runner and checks what comes back: cleaned error
 * lines, the final status and message, and the output file. Lines the tool writes to stderr are
 * cleaned of terminal escapes and passed one by one to a callback, and the last of them become the
 * message when the run fails. The stop test uses a fake container runtime that records its calls.
 * The last test covers the separate check that decides whether a finished file may be taken as a
 * result.
 */
#include "core/tools/tool_runs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScratchDir;
using testing::sh;

TEST(ToolRuns, LinesLoseTheirEscapesAndControlCharacters) {
  // Title and link sequences end at BEL or at ESC backslash; an unterminated one swallows the rest
  // of the line. The literal "a\x1b" "7b" is split because a hex escape would otherwise take 7b as
  // further digits. The bytes c2 85 are a control character in UTF-8 and vanish, while the é
  // beside them stays.
  const std::pair<const char*, const char*> cases[] = {
      {"\x1b[1;32m 50%\x1b[0m done ", "50% done"},
      {"\x1b]0;title\x07text", "text"},
      {"\x1b]8;;http://x\x1b\\link", "link"},
      {"\x1b]unterminated", ""},
      {"\x1b[0m \x1b[K ", ""},
      {"a\x1b" "7b", "ab"},
      {"tab\there\x7f", "tabhere"},
      {"caf\xc3\xa9 \xc2\x85ok", "caf\xc3\xa9 ok"},
      {"end\x1b", "end"},
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(clean_tool_line(raw), clean) << raw;
}

TEST(ToolRuns, ErrorLinesArriveOneByOneCleaned) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A carriage return ends a line just as a newline does, so progress output arrives step by step.
  // The line holding only an escape is dropped, and "last" is delivered without a newline. The
  // text is short enough for the pipe to hold it before anyone reads.
  const std::string output = "\x1b[32m10%\r20%\r\n\x1b[0m\r\n30%\nlast";
  (void)!::write(fds[1], output.data(), output.size());
  ::close(fds[1]);
  auto [sender, receiver] = make_channel<std::string>();
  // The write end is already closed, so reading meets the end of the pipe and returns; the lines
  // can then be taken without waiting.
  read_tool_lines(fds[0], std::move(sender));
  std::vector<std::string> lines;
  while (auto line = receiver.try_recv()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"10%", "20%", "30%", "last"}));
}

struct RunCase {
  const char* what;
  std::string script;
  std::string message;  // empty: success
};

TEST(ToolRuns, AFinishedRunSaysWhatWentWrong) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "echo line" + std::to_string(i) + " >&2; ";
  // Of ten error lines the message keeps the last six, line5 to line10. A tool that printed
  // nothing gets its exit status or signal named instead.
  const RunCase cases[] = {
      {"success", "echo fine >&2", ""},
      {"ten error lines", ten + "exit 1", "line5\nline6\nline7\nline8\nline9\nline10"},
      {"silent code 2", "exit 2", "Failed (exit status: 2)"},
      {"killed", "kill -9 $$", "Failed (signal: 9 (SIGKILL))"},
  };
  for (const RunCase& c : cases) {
    std::vector<std::string> shown;
    Status ran = run_export_tool({sh(c.script), std::nullopt, std::nullopt}, std::nullopt, std::nullopt, StopFlag(),
                                 [&](const std::string& line) { shown.push_back(line); });
    if (c.message.empty()) {
      EXPECT_TRUE(ran) << c.what;
    } else {
      ASSERT_FALSE(ran) << c.what;
      EXPECT_EQ(render(ran.error()), c.message) << c.what;
    }
  }
}

TEST(ToolRuns, InputGoesInAndOutputComesOutToItsFile) {
  ScratchDir dir;
  const auto out = dir / "made.txt";
  Status ran = run_export_tool({sh("tr a-z A-Z"), std::nullopt, std::nullopt}, std::string("hello\n"), out,
                               StopFlag(), [](const std::string&) {});
  ASSERT_TRUE(ran) << ran.error().debug_text();
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "HELLO\n");
  // A tool that does not read its input still finishes.
  EXPECT_TRUE(run_export_tool({sh("true"), std::nullopt, std::nullopt}, std::string(1 << 20, 'x'), std::nullopt,
                              StopFlag(), [](const std::string&) {}));
  // An output that cannot be made is no result.
  Status nowhere = run_export_tool({sh("echo x"), std::nullopt, std::nullopt}, std::nullopt, dir / "no" / "x",
                                   StopFlag(), [](const std::string&) {});
  // The folder "no" was never created, so the output file cannot be opened and the run fails
  // although the script has no error of its own.
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(render(nowhere.error()), "The tool finished without producing a result.");
}

TEST(ToolRuns, AStopKillsTheToolAndItsContainer) {
  ScratchDir dir;
  FakeRuntime podman(dir.path(), "podman");
  const auto marker = dir / "started";
  StopFlag stop;
  std::vector<std::string> shown;
  // The script sleeps for 300 seconds, so the test ends quickly only if the stop really kills it.
  // The command also carries the container's name and the runtime's path, which the kill needs.
  ToolCommand tool{sh("echo working >&2; touch '" + marker.string() + "'; sleep 300"), "quendral-export-1-1",
                   podman.path()};
  Status ran = run_export_tool(std::move(tool), std::nullopt, std::nullopt, stop, [&](const std::string& line) {
    shown.push_back(line);
    stop.request();
  });
  ASSERT_FALSE(ran);
  EXPECT_EQ(render(ran.error()), "Stopped: what it was making is not kept");
  EXPECT_EQ(shown, std::vector<std::string>{"working"});
  EXPECT_EQ(podman.calls_of("kill"), (std::vector<std::vector<std::string>>{{"kill", "quendral-export-1-1"}}));
}

TEST(ToolRuns, OnlyAPlainSingleLinkedFileCountsAsAResult) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  std::ofstream(dir / "real" / "out.pdf") << "%PDF";
  std::ofstream(dir / "empty.pdf") << "";
  std::filesystem::create_symlink(dir / "real" / "out.pdf", dir / "link.pdf");
  std::ofstream(dir / "twice.pdf") << "x";
  // The second name raises the link count of twice.pdf to two, which is what gets it refused
  // below.
  std::filesystem::create_hard_link(dir / "twice.pdf", dir / "real" / "other.pdf");
  // A plain blocking open of a FIFO without a writer would hang, so the check has to refuse it
  // without waiting.
  ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
  std::filesystem::create_directory_symlink(dir / "real", dir / "linked");
  std::filesystem::create_directory(dir / "folder.pdf");

  Result<ConversionResult> made = check_conversion_result(dir / "real" / "out.pdf");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size, 4u);
  EXPECT_TRUE(made->file.is_open());
  // An empty file is still a result; size is no ground for refusal.
  ASSERT_TRUE(check_conversion_result(dir / "empty.pdf"));

  // linked/out.pdf is the very file accepted above, refused because the way to it passes through a
  // symbolic link. Links are therefore not followed in the folder part either.
  for (const char* refused : {"link.pdf", "twice.pdf", "fifo.pdf", "linked/out.pdf", "folder.pdf", "missing.pdf"}) {
    const auto path = dir / refused;
    Result<ConversionResult> r = check_conversion_result(path);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(render(r.error()), path.string() + ": The tool finished without producing a result.") << refused;
  }
}

}  // namespace
}  // namespace quendral
