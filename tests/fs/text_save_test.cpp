/*
 * Tests saving edited text over a file on disk, with real files in a scratch folder. A save
 * normally writes a temporary file beside the target and puts it in the target's place, but
 * rewrites the target in place when replacing it would lose something or the folder takes no new
 * files. The tests tell the two ways apart by the inode number, which changes on replacement.
 * Failed and refused saves must leave both the old bytes and the folder listing as they were.
 */
#include "core/fs/text_save.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "core/i18n/render.h"
#include "core/text/text_file.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// lstat does not follow a symbolic link, so the inode and mode belong to the name given. The
// struct starts zeroed, so a failed call gives zeros beside the reported failure.
struct stat status_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

bool has_temp_file(const fs::path& dir) {
  for (const std::string& name : testing::names_in(dir))
    if (name.find(".quendral-") != std::string::npos && name.ends_with(".tmp")) return true;
  return false;
}

class TextSaveTest : public ::testing::Test {
 protected:
  fs::path put(const std::string& name, const std::string& bytes) {
    testing::write_file(dir / name, bytes);
    return dir / name;
  }
  // Loads the file and saves its text back unchanged, with its stamp.
  SaveOutcome round_trip(const fs::path& p) {
    Result<TextFile> file = load_text_file(p);
    EXPECT_TRUE(file);
    return save_merged_side(p, file->text, file->encoding, file->crlf, file->stamp);
  }
  testing::ScratchDir dir;
};

TEST_F(TextSaveTest, EveryEncodingRoundTripsByteForByte) {
  // The s suffix keeps the zero bytes: as a plain literal the first sample would end after its a,
  // at 3 bytes instead of 14. The byte order marks are separate literals where a hex escape would
  // otherwise swallow the letter after it.
  const std::string samples[] = {
      "\xFF\xFE" "a\0\r\0\n\0\xAC\x20\r\0\n\0"s,  // UTF-16 LE, CR LF, a euro sign
      "\xFE\xFF\0a\0\n"s,
      "\xEF\xBB\xBF" "line\nlast",
      "caf\xE9\r\n\x80\r\n",
      "plain\n",
  };
  for (const std::string& bytes : samples) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const fs::path p = put("f", bytes);
    SaveOutcome saved = round_trip(p);
    ASSERT_TRUE(saved.ok()) << render(save_error(saved.failure()));
    EXPECT_EQ(testing::read_file(p), bytes);
    // The size in the new stamp counts encoded bytes on disk, byte order mark included, not the
    // characters of the text.
    EXPECT_EQ(saved.stamp().size, bytes.size());
  }
}

TEST_F(TextSaveTest, APlainFileOfOnesOwnIsReplacedKeepingModeAndGroup) {
  const fs::path p = put("notes.txt", "old\n");
  ::chmod(p.c_str(), 0640);
  const struct stat before = status_of(p);
  SaveOutcome saved = save_merged_side(p, "new\n", TextEncoding::Utf8, false, std::nullopt);
  ASSERT_TRUE(saved.ok());
  const struct stat after = status_of(p);
  // A new inode shows that another file took this name. Mode and group therefore had to be carried
  // over to it, which the next checks look at.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(testing::read_file(p), "new\n");
  EXPECT_FALSE(has_temp_file(dir.path()));
}

TEST_F(TextSaveTest, FilesWithMoreThanTheirBytesAreRewrittenInPlace) {
  const fs::path linked = put("linked", "one\n");
  // With two names for one inode, a replacement would give only the first name the new text and
  // leave the second with the old one.
  fs::create_hard_link(linked, dir / "second name");
  const ino_t linked_inode = status_of(linked).st_ino;
  ASSERT_TRUE(save_merged_side(linked, "two\n", TextEncoding::Utf8, false, std::nullopt).ok());
  EXPECT_EQ(status_of(linked).st_ino, linked_inode);
  EXPECT_EQ(testing::read_file(dir / "second name"), "two\n");

  const fs::path tagged = put("tagged", "one, longer\n");
  // Some file systems refuse user attributes. The skip comes after the hard link checks, so those
  // count everywhere.
  if (::setxattr(tagged.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  const ino_t tagged_inode = status_of(tagged).st_ino;
  ASSERT_TRUE(save_merged_side(tagged, "two\n", TextEncoding::Utf8, false, std::nullopt).ok());
  EXPECT_EQ(status_of(tagged).st_ino, tagged_inode);
  EXPECT_EQ(testing::read_file(tagged), "two\n");  // cut to the new length
  char value[8] = {};
  // getxattr returns the length of the value, 4 for the word kept, or -1 if the attribute was
  // lost.
  EXPECT_EQ(::getxattr(tagged.c_str(), "user.note", value, sizeof value), 4);
}

TEST_F(TextSaveTest, ALinkStaysALinkAndItsTargetIsWritten) {
  const fs::path target = put("target", "old\n");
  // The link text is relative, so it is resolved from the folder that holds the link, not from the
  // working directory.
  fs::create_symlink("target", dir / "link");
  ASSERT_TRUE(save_merged_side(dir / "link", "new\n", TextEncoding::Utf8, false, std::nullopt).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(testing::read_file(target), "new\n");
}

TEST_F(TextSaveTest, RefusalsTouchNothing) {
  const fs::path p = put("f", "old\n");
  Result<TextFile> file = load_text_file(p);
  ASSERT_TRUE(file);
  const ino_t inode = status_of(p).st_ino;
  // Changed behind the editor's back: same size, another time.
  testing::write_file(p, "OLD\n");
  // Both texts are 4 bytes, so only the time can give the change away. The first entry leaves the
  // access time alone, the second sets the modification time to 12345 seconds after the epoch.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  SaveOutcome stale = save_merged_side(p, "mine\n", TextEncoding::Utf8, false, file->stamp);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.failure().kind, SaveError::Kind::ChangedOnDisk);
  EXPECT_EQ(render(save_error(stale.failure())),
            "The file changed on the disk since it was opened: saving would lose that.");
  EXPECT_EQ(testing::read_file(p), "OLD\n");
  EXPECT_EQ(status_of(p).st_ino, inode);

  // No stamp is passed, so the changed file does not stop this save and the refusal comes from the
  // encoding: the Greek alpha has no Windows-1252 byte.
  SaveOutcome greek = save_merged_side(p, "\xCE\xB1\n", TextEncoding::Windows1252, false, std::nullopt);
  ASSERT_FALSE(greek.ok());
  EXPECT_EQ(render(save_error(greek.failure())),
            "The file is in Windows-1252, which has no \xCE\xB1: take it out, or save the file in UTF-8 with your "
            "own editor.");
  EXPECT_EQ(testing::read_file(p), "OLD\n");
  EXPECT_FALSE(has_temp_file(dir.path()));
}

TEST_F(TextSaveTest, AFailedWriteLeavesNoTemporaryFileAndTheTargetWhole) {
  const fs::path p = put("f", "old\n");
  // Writes past 16 bytes fail with EFBIG while the limit holds.
  struct sigaction ignore {}, previous {};
  // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit returns an
  // error that the save can report.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered: the hard limit stays, so the process may raise it again
  // without privileges.
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  SaveOutcome failed = save_merged_side(p, std::string(100, 'x'), TextEncoding::Utf8, false, std::nullopt);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  // The limit and the signal handler are already restored here, because a failing ASSERT returns
  // at once and would leave them set for later tests.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().kind, SaveError::Kind::Io);
  EXPECT_EQ(testing::read_file(p), "old\n");
  EXPECT_FALSE(has_temp_file(dir.path()));
}

TEST_F(TextSaveTest, TheTemporaryFileIsPrivateAndBesideTheTarget) {
  // A file that did not exist keeps the temporary file's mode.
  const fs::path fresh = dir / "fresh.txt";
  // With no earlier file there is no mode to copy, so the 0600 seen below is the one the temporary
  // file was created with.
  ASSERT_TRUE(save_merged_side(fresh, "new\n", TextEncoding::Utf8, false, std::nullopt).ok());
  EXPECT_EQ(status_of(fresh).st_mode & 0777, 0600u);
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"fresh.txt"});
}

TEST_F(TextSaveTest, AFolderThatRefusesNewFilesIsSavedInPlace) {
  // Root is not held back by the folder's mode bits, so the in-place path would not be reached.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  const fs::path p = put("f", "old\n");
  ::chmod(dir.path().c_str(), 0500);
  // Mode 0500 forbids creating names in the folder, while the existing file can still be opened
  // for writing. The folder's mode is put back before any ASSERT can return.
  SaveOutcome saved = save_merged_side(p, "new\n", TextEncoding::Utf8, false, std::nullopt);
  ::chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(testing::read_file(p), "new\n");
}

}  // namespace
}  // namespace quendral
