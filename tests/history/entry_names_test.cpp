#include "core/history/entry_names.h"

#include <gtest/gtest.h>

namespace quendral::history {
namespace {

TEST(EntryNames, BranchesShowTheirStateAndSubject) {
  vcs::BranchRow row;
  row.name = "main";
  row.current = true;
  row.ahead = 2;
  row.subject = "Fix the reader";
  EXPECT_EQ(branch_entry_name(row), "* main \u21912 \u00b7 Fix the reader");
  row.current = false;
  row.ahead = 0;
  row.behind = 3;
  row.name = "feature/x";
  row.subject = "a/b";
  EXPECT_EQ(branch_entry_name(row), "feature\u2215x \u21933 \u00b7 a\u2215b");
}

TEST(EntryNames, CommitsShowTheirShortIdAndSubject) {
  vcs::CommitRow row;
  row.id = "0123456789abcdef";
  row.subject = "Tabs\tand\nnewlines \\ and \u0085";
  EXPECT_EQ(commit_entry_name(row), "0123456 Tabs\u2215and\u2215newlines \u2215 and \u2215");
  row.id = "abc";
  row.subject = "";
  EXPECT_EQ(commit_entry_name(row), "abc ");
}

TEST(EntryNames, SafeDisplayNamesKeepEverythingElse) {
  EXPECT_EQ(safe_display_name("caf\u00e9 \u2014 \u65e5\u672c"), "caf\u00e9 \u2014 \u65e5\u672c");
  EXPECT_EQ(safe_display_name(std::string("a\x7f" "b\x01", 4)), "a\u2215b\u2215");
}

}  // namespace
}  // namespace quendral::history
