/*
 * Checks the sentences shown when a file job is stopped or fails, and the names that items get
 * when they are packed. Messages are rendered to text, so the kind of job, the counts and the
 * current language all take part in the result. collect_pack_members gives a name and path for
 * each item, in the order passed in, or one error for the whole list.
 */
#include "core/fs/operation_texts.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

TEST(StopSummary, CountsWhatWasDoneOfAll) {
  struct Case {
    FileOpKind kind;
    std::uint64_t done, total;
    std::string_view want;
  };
  // Packing reads the same with and without encryption. Create has no counted text, so its 2 and 3
  // do not show.
  const Case cases[] = {
      {FileOpKind::Copy, 3, 10, "Stopped: 3 of 10 copied"},
      {FileOpKind::Trash, 0, 1, "Stopped: 0 of 1 moved to the bin"},
      {FileOpKind::Pack, 1, 4, "Stopped: 1 of 4 packed"},
      {FileOpKind::PackEncrypted, 2, 4, "Stopped: 2 of 4 packed"},
      {FileOpKind::Move, 1, 1, "Stopped: 1 of 1 moved"},
      {FileOpKind::Extract, 5, 6, "Stopped: 5 of 6 extracted"},
      {FileOpKind::Delete, 9, 12, "Stopped: 9 of 12 deleted"},
      {FileOpKind::Create, 2, 3, "Stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(stop_summary_message(c.kind, c.done, c.total)), c.want);
}

TEST(FileOperationErrorText, OneItemNamesItManyItemsAreCounted) {
  struct Case {
    FileOpKind kind;
    std::uint64_t total, failed;
    std::string_view want;
    // Left out, the done count is total minus failed. A stopped job has to pass its own, as items
    // it never reached would otherwise be shown as done.
    std::optional<std::uint64_t> done = std::nullopt;  // given by a stopped job
  };
  // With a total of 0 or 1 the item is named, otherwise items are counted. Delete with 3 failures
  // of 10 gives 10 - 3 = 7 done; 7 failures of 5 are cut to 5, which leaves 0 done; a move with 3
  // failures of 4 can show at most 1 done, even when told 4.
  const Case cases[] = {
      {FileOpKind::Copy, 1, 1, "Could not copy notes.txt"},
      {FileOpKind::Copy, 0, 0, "Could not copy notes.txt"},
      {FileOpKind::Trash, 1, 1, "Could not move notes.txt to the bin"},
      {FileOpKind::Delete, 10, 3, "7 of 10 deleted; 3 could not be deleted"},
      // more failures than items: limited to the items
      {FileOpKind::Copy, 5, 7, "0 of 5 copied; 5 could not be copied"},
      // the done count adds up for packing too
      {FileOpKind::Pack, 4, 1, "3 of 4 packed; 1 could not be packed"},
      {FileOpKind::PackEncrypted, 4, 4, "0 of 4 packed; 4 could not be packed"},
      {FileOpKind::Move, 2, 1, "1 of 2 moved; 1 could not be moved"},
      {FileOpKind::Extract, 3, 2, "1 of 3 extracted; 2 could not be extracted"},
      {FileOpKind::Trash, 3, 1, "2 of 3 moved to the bin; 1 could not be moved to the bin"},
      // creating has no counted text
      {FileOpKind::Create, 3, 2, "Could not create notes.txt"},
      // a stop: what it held back is neither done nor failed
      {FileOpKind::Copy, 3, 1, "0 of 3 copied; 1 could not be copied", 0},
      {FileOpKind::Delete, 10, 2, "5 of 10 deleted; 2 could not be deleted", 5},
      // a done count beyond what the failures leave is limited to it
      {FileOpKind::Move, 4, 3, "1 of 4 moved; 3 could not be moved", 4},
      // one item is named whatever was done
      {FileOpKind::Copy, 1, 1, "Could not copy notes.txt", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render(file_operation_error_message(c.kind, "notes.txt", c.total, c.failed, c.done)), c.want) << c.want;
}

TEST(OperationTexts, FollowTheLanguage) {
  {
    // Only the digits change under fa here; the sentence around them stays English. The braces end
    // this guard before the next one is made.
    LanguageGuard lang("fa");
    EXPECT_EQ(render(stop_summary_message(FileOpKind::Copy, 3, 10)), "Stopped: ۳ of ۱۰ copied");
    EXPECT_EQ(render(file_operation_error_message(FileOpKind::Delete, "x", 10, 3)), "۷ of ۱۰ deleted; ۳ could not be deleted");
  }
  {
    // The same Trash job that speaks of the bin in the cases above speaks of the trash under
    // en-US.
    LanguageGuard lang("en-US");
    EXPECT_EQ(render(file_operation_error_message(FileOpKind::Trash, "a", 3, 1)),
              "2 of 3 moved to the trash; 1 could not be moved to the trash");
  }
}

TEST(CollectPackMembers, NamesEachItemByItsLastComponent) {
  // A trailing slash or a dot is passed over when the last name is looked for. Three items end up
  // named docs, and that is no error at this stage.
  auto members = collect_pack_members({"/home/u/docs/", "/home/u/a.txt", "a/./docs", "docs/.", "./b", "../c",
                                       "x/\xff\xfey.txt"});
  ASSERT_TRUE(members.ok()) << members.error().debug_text();
  using Pair = std::pair<std::string, std::filesystem::path>;
  // The name has to be valid text, so the bytes 0xFF and 0xFE each become U+FFFD, while the path
  // keeps its raw bytes and still leads to the file.
  EXPECT_EQ(*members, (std::vector<Pair>{{"docs", "/home/u/docs/"},
                                         {"a.txt", "/home/u/a.txt"},
                                         {"docs", "a/./docs"},
                                         {"docs", "docs/."},
                                         {"b", "./b"},
                                         {"c", "../c"},
                                         {"\uFFFD\uFFFDy.txt", "x/\xff\xfey.txt"}}));
}

TEST(CollectPackMembers, AnItemWithoutANameFailsTheWholeCollection) {
  // A path ending in .. reaches a folder whose name the text does not tell, so it counts as
  // nameless like / and the empty path. The bad item stands between two good ones, which must not
  // come back as a partial list.
  for (const char* bad : {"/", "", ".", "./.", "a/..", "a/../", ".."}) {
    auto members = collect_pack_members({"/home/u/a.txt", bad, "/home/u/b.txt"});
    ASSERT_FALSE(members.ok()) << "'" << bad << "'";
    EXPECT_EQ(members.error().kind(), ErrorKind::Io);
    EXPECT_EQ(members.error().io_kind(), IoKind::InvalidInput);
    EXPECT_EQ(render(members.error()), "nothing to add");
  }
}

}  // namespace
}  // namespace quendral
