/*
 * Writes small files into a scratch directory, loads them with load_text_file and checks both
 * outcomes. A loaded file must carry LF text plus what saving needs to restore its form: the
 * encoding, the line-end flag and a stamp. A refused one must carry an error, compared by its
 * rendered text, its message key or its OS code.
 */
#include "core/text/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class TextFileTest : public ::testing::Test {
 protected:
  // Returns the full path, so a file can be written and loaded in one expression. The line-end
  // cases all reuse the name "f".
  fs::path put(const std::string& name, const std::string& bytes) {
    testing::write_file(dir / name, bytes);
    return dir / name;
  }
  testing::ScratchDir dir;
};

TEST_F(TextFileTest, LineEndsAreCountedAndMadeLf) {
  struct Case {
    std::string bytes;
    std::string text;
    bool crlf;
    TextEncoding encoding;
  };
  // The flag is set when at least half of the LF line ends had a CR before them: one of two is
  // enough, one of three is not, and a text without line ends gives false. Only the CR directly
  // before an LF is taken off, so x\r\r\n becomes x\r\n and is not reduced again.
  const Case cases[] = {
      {"", "", false, TextEncoding::Utf8},
      {"a\r\nb\nc\n", "a\nb\nc\n", false, TextEncoding::Utf8},  // one of three
      {"a\r\nb\n", "a\nb\n", true, TextEncoding::Utf8},         // one of two
      {"old\rmac\r", "old\rmac\r", false, TextEncoding::Utf8},  // a lone CR stays
      {"x\r\r\n", "x\r\n", true, TextEncoding::Utf8},
      {"\xFF\xFE" "a\0\r\0\n\0"s, "a\n", true, TextEncoding::Utf16Le},
      {"\xEF\xBB\xBF" "a\r\n", "a\n", true, TextEncoding::Utf8Bom},
      {"caf\xE9\n", "caf\xC3\xA9\n", false, TextEncoding::Windows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Result<TextFile> file = load_text_file(put("f", c.bytes));
    ASSERT_TRUE(file) << file.error().debug_text();
    EXPECT_EQ(file->text, c.text);
    EXPECT_EQ(file->crlf, c.crlf);
    EXPECT_EQ(file->encoding, c.encoding);
    // The stamp holds the size on disk, not that of the decoded text: the UTF-16 case has 8 bytes,
    // its text only 2.
    EXPECT_EQ(file->stamp.size, c.bytes.size());
  }
}

TEST_F(TextFileTest, RefusesWhatItCouldNotSaveBack) {
  // The limit itself is still accepted; one byte more is refused, and that byte is too little to
  // show in the rounded 16.0 MB of the message.
  const fs::path limit = put("limit", std::string(kEditableTextLimit, 'a'));
  Result<TextFile> whole = load_text_file(limit);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->text.size(), kEditableTextLimit);

  const fs::path over = put("over", std::string(kEditableTextLimit + 1, 'a'));
  Result<TextFile> big = load_text_file(over);
  ASSERT_FALSE(big);
  EXPECT_EQ(render(big.error()),
            "Too big to edit here (16.0 MB; at most 16 MB): the viewer reads it, your own editor edits it.");

  Result<TextFile> binary = load_text_file(put("bin", "a\0b"s));
  ASSERT_FALSE(binary);
  EXPECT_EQ(render(binary.error()), "Not text: the built-in editor edits text files only.");

  Result<TextFile> folder = load_text_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(render(folder.error()), "Not a regular file: the editor opens files only.");

  fs::create_symlink(dir.path(), dir / "to-folder");
  EXPECT_FALSE(load_text_file(dir / "to-folder"));
  // Links are followed before the file is judged: this one gets the message for binary content,
  // not the one for things that are no regular file.
  fs::create_symlink(dir / "bin", dir / "to-file");
  EXPECT_EQ(render(load_text_file(dir / "to-file").error()), render(binary.error()));

  Result<TextFile> missing = load_text_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);
  // Root may read a file whatever its permission bits say, so the EACCES check would fail there.
  if (::geteuid() != 0) {
    const fs::path locked = put("locked", "x");
    fs::permissions(locked, fs::perms::none);
    Result<TextFile> unreadable = load_text_file(locked);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().os_code(), EACCES);
  }
}

// The size is read before the bytes, so a file can hold more than its
// metadata said by the time it is read. /proc/self/pagemap is such a file:
// its size reads 0, and it holds eight bytes for every page of the address
// space. The read stops one byte past the limit.
TEST_F(TextFileTest, AFileLargerThanItsSizeSaidIsRefusedNotReadWhole) {
  if (::access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no pagemap to read";
  Result<TextFile> grown = load_text_file("/proc/self/pagemap");
  ASSERT_FALSE(grown);
  // The key is the same whatever size the message would name for this file.
  EXPECT_EQ(grown.error().msg().key, "editor.too_big");
}

}  // namespace
}  // namespace quendral
