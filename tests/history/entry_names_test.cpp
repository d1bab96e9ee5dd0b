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

TEST(EntryNames, IdsThatShareTheirFirstCharactersShowAsFarAsTheyDiffer) {
  auto names = [](std::vector<std::string> ids) {
    std::vector<vcs::CommitRow> rows;
    for (std::string& id : ids) {
      vcs::CommitRow& row = rows.emplace_back();
      row.id = std::move(id);
      row.subject = "s";
    }
    return commit_entry_names(rows);
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names({"0123456789", "abcdef0123"}), (Names{"0123456 s", "abcdef0 s"}));
  EXPECT_EQ(names({"1006B1F8793", "1006B1F8792", "1006B1F878E", "2000000"}),
            (Names{"1006B1F8793 s", "1006B1F8792 s", "1006B1F878 s", "2000000 s"}));
  EXPECT_EQ(names({"12345678", "1234567"}), (Names{"12345678 s", "1234567 s"}));
  EXPECT_EQ(names({"r12", "r120"}), (Names{"r12 s", "r120 s"}));
  EXPECT_EQ(names({}), Names{});
}

TEST(EntryNames, SafeDisplayNamesKeepEverythingElse) {
  EXPECT_EQ(safe_display_name("caf\u00e9 \u2014 \u65e5\u672c"), "caf\u00e9 \u2014 \u65e5\u672c");
  EXPECT_EQ(safe_display_name(std::string("a\x7f" "b\x01", 4)), "a\u2215b\u2215");
}

}  // namespace
}  // namespace quendral::history
