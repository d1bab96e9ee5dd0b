/*
 * Runs small shell scripts through the two ways of collecting a program's output. checked_output
 * gives all of standard output, while run_tool_output stops at a byte cap and says whether it cut.
 * When a program fails, both turn what it wrote on standard error into the error's text.
 */
#include "core/vcs/tool_output.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral::vcs {
namespace {

// Standard input is empty, so a script that reads it ends at once instead of waiting for a
// terminal.
ProcessCommand shell(const std::string& script) {
  ProcessCommand command("sh");
  command.arg("-c").arg(script);
  command.stdin_mode = StdioMode::Null;
  return command;
}

TEST(CheckedOutput, GivesOutputOrTheProgramsComplaint) {
  Result<std::string> ok = checked_output(shell("printf 'a\\0b'"));
  ASSERT_TRUE(ok);
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(*ok, std::string("a\0b", 3));

  Result<std::string> empty = checked_output(shell("true"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  Result<std::string> said = checked_output(shell("echo out; printf '  fatal: no such thing \\n\\n' >&2; exit 128"));
  ASSERT_FALSE(said);
  EXPECT_EQ(said.error().msg().key, "runner.program_said");
  // The text is trimmed at both ends, and the "out" on standard output is left out of it.
  EXPECT_EQ(*said.error().msg().arg("text"), "fatal: no such thing");

  Result<std::string> silent = checked_output(shell("exit 1"));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().msg().key, "vcs.git_failed");

  Result<std::string> killed = checked_output(shell("kill -9 $$"));
  ASSERT_FALSE(killed) << "an end by a signal is a failure";

  Result<std::string> missing = checked_output(ProcessCommand("/nonexistent/tool"));
  ASSERT_FALSE(missing);
  // The program never started, so there is no exit status; the error is of the Io kind.
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
}

TEST(RunToolOutput, CutsAtTheCapAndStopsTheProgram) {
  // A program that would print for ever.
  Result<FileBytes> cut = run_tool_output(shell("yes 0123456789"), 1000);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->cut);
  // yes does not end by itself, so getting here at all shows that it was stopped at the cap.
  EXPECT_EQ(cut->bytes.size(), 1000u);
  EXPECT_EQ(cut->bytes.substr(0, 11), "0123456789\n");

  Result<FileBytes> exact = run_tool_output(shell("printf 12345"), 5);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->cut) << "exactly the cap is not cut";
  EXPECT_EQ(exact->bytes, "12345");
}

TEST(RunToolOutput, AProgramThatFillsItsErrorPipeFirstIsReadToTheEnd) {
  // 1 MiB on standard error before anything on standard output: reading
  // standard output alone would leave both waiting for ever.
  Result<FileBytes> out = run_tool_output(shell("head -c 1048576 /dev/zero >&2; printf done"), 100);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, "done");
  // The cap of 100 applies to standard output: the 1 MiB on standard error neither uses it up nor
  // sets cut.
  EXPECT_FALSE(out->cut);
}

TEST(RunToolOutput, AFailureSaysWhatTheProgramSaid) {
  Result<FileBytes> said = run_tool_output(shell("echo partial; echo ' bad revision ' >&2; exit 128"), 100);
  ASSERT_FALSE(said);
  EXPECT_EQ(*said.error().msg().arg("text"), "bad revision");

  Result<FileBytes> silent = run_tool_output(shell("exit 3"), 100);
  ASSERT_FALSE(silent);
  // With nothing on standard error the exit code is reported instead, under another key than
  // checked_output uses.
  EXPECT_EQ(silent.error().msg().key, "runner.exit_status");
  EXPECT_EQ(*silent.error().msg().arg("code"), "3");
}

}  // namespace
}  // namespace quendral::vcs
