/*
 * Checks how label and value rows become aligned text, and how Outlook messages and spreadsheets
 * become a text file that the viewer can open. The fixture sends the cache to a scratch folder and
 * renders each message as its key in angle brackets, so the expected text does not depend on a
 * translation. Messages are built as compound files from a list of nodes, in which a child names
 * its parent by index. The later tests cover what happens to earlier output, to files that do not
 * read and to a cache that cannot be written.
 */
#include "core/pictures/file_facts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pictures/facts_lines.h"
#include "tests/extract/compound_file_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::CfbNode;

TEST(FactsText, PadsLabelsToTheWidestInCharacters) {
  // The value column starts two characters after the widest label: 6 + 2 = 8 here, so "Größe" gets
  // three spaces and the row without a label gets eight. Counting bytes would push the values out
  // of line.
  EXPECT_EQ(facts_text({}), "");
  // "Größe" is 5 characters in 7 bytes; "Format" is 6.
  EXPECT_EQ(facts_text({{"Größe", "3 KB"}, {"Format", "PNG"}, {"", "more"}}),
            "Größe   3 KB\n"
            "Format  PNG\n"
            "        more\n");
}

// Puts a zero byte after each character, which is UTF-16 little-endian for ASCII input only. "Ann"
// becomes six bytes, with no terminator.
std::string utf16_of(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Builds a text property as a stream named after its id and the type 001F, Unicode text: 0x0037
// gives "__substg1.0_0037001F". A parent of -1 puts it at the top level; otherwise it is the index
// of the attachment's storage in the node list.
CfbNode msg_text(unsigned id, std::string_view value, int parent = -1) {
  char name[40];
  std::snprintf(name, sizeof name, "__substg1.0_%04X001F", id);
  return {name, utf16_of(value), parent, false};
}

class FileFactsTest : public ::testing::Test {
 protected:
  void SetUp() override { env.set("XDG_CACHE_HOME", (cache / "c").string()); }
  std::string labels(const Message& m) { return "<" + m.key + ">"; }
  FactsView facts(const fs::path& path) {
    return file_facts(path, [this](const Message& m) { return labels(m); });
  }
  testing::ScratchDir dir;
  testing::ScratchDir cache;
  testing::ScopedEnv env;
};

TEST_F(FileFactsTest, AnOutlookMessageShowsItsHeadersAttachmentsAndBody) {
  std::vector<CfbNode> nodes{msg_text(0x0037, "Budget"), msg_text(0x0C1A, "Ann"), msg_text(0x0E04, "Bob"),
                             msg_text(0x1000, "See the figures.")};
  for (int i = 0; i < 3; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "__attach_version1.0_#%08X", i);
    nodes.push_back({name, "", -1, true});
    // The index is taken right after the push, because the name and data streams refer to their
    // storage by it. Four text nodes come first, so the storages land at 4, 7 and 9.
    const int storage = static_cast<int>(nodes.size()) - 1;
    // The second attachment gets no name stream, which leads to the <facts.unnamed> line below.
    if (i != 1) nodes.push_back(msg_text(0x3707, i == 0 ? "a.pdf" : "longer-name.txt", storage));
    char data[40];
    std::snprintf(data, sizeof data, "__substg1.0_%04X0102", 0x3701);
    nodes.push_back({data, std::string(2048, 'x'), storage, false});
  }
  const fs::path msg = dir / "Mail.MSG";
  testing::write_file(msg, testing::cfb_bytes(nodes));
  FactsView view = facts(msg);
  ASSERT_EQ(view.kind, FactsView::Kind::Shown);
  EXPECT_EQ(view.label, "Outlook MSG");
  EXPECT_EQ(view.text.filename(), "Mail.MSG.txt");
  const std::string text = testing::read_file(view.text);
  // The widest label, <preview.attachments>, has 21 characters, so values start after 23 columns
  // and the further attachments are indented by as much. No date was stored, yet its row stays,
  // with an empty value.
  EXPECT_EQ(text,
            "<preview.subject>      Budget\n"
            "<preview.from>         Ann\n"
            "<preview.to>           Bob\n"
            "<preview.date>         \n"
            "<preview.attachments>  a.pdf (2048 B)\n"
            "                       <facts.unnamed> (2048 B)\n"
            "                       longer-name.txt (2048 B)\n"
            "\nSee the figures.\n");
}

TEST_F(FileFactsTest, WorkbooksByExtensionAndOnlyTheLatestFactsFileStays) {
  // A "workbook" that is CSV text, as some programs save it.
  const fs::path csv = dir / "table.XLS";
  testing::write_file(csv, "name,count\nbolts,12\n");
  FactsView first = facts(csv);
  ASSERT_EQ(first.kind, FactsView::Kind::Shown);
  EXPECT_EQ(first.label, "Excel");
  // This read has to come before the second call to facts(), which removes the first text file.
  EXPECT_NE(testing::read_file(first.text).find("bolts"), std::string::npos);

  const fs::path ods = dir / "sheet.ods";
  testing::write_file(ods, "a;b\n1;2\n");
  FactsView second = facts(ods);
  ASSERT_EQ(second.kind, FactsView::Kind::Shown);
  EXPECT_EQ(second.label, "OpenDocument");
  EXPECT_FALSE(fs::exists(first.text)) << "the peek folder is emptied before each facts file";
}

TEST_F(FileFactsTest, OtherKindsAndUnreadableFilesHaveNoFacts) {
  testing::write_file(dir / "notes.txt", "plain");
  // The content starts with the ZIP signature but holds no archive. It must not fall back to being
  // read as CSV text, as the workbook in the test above is.
  testing::write_file(dir / "broken.xlsx", "PK\x03\x04 not really");
  testing::write_file(dir / "empty.msg", "");
  testing::write_file(dir / "book.epub", "PK\x03\x04");
  for (const char* name : {"notes.txt", "broken.xlsx", "empty.msg", "book.epub", "missing.xlsx"})
    EXPECT_EQ(facts(dir / name).kind, FactsView::Kind::NoFacts) << name;
  EXPECT_TRUE(has_file_facts_name("a/B.Epub"));
  EXPECT_TRUE(has_file_facts_name("x.xlsb"));
  EXPECT_FALSE(has_file_facts_name("x.docx"));
  // A leading dot makes a hidden file's name, not an extension.
  EXPECT_FALSE(has_file_facts_name(".msg"));
}

TEST_F(FileFactsTest, AFactsFileThatCannotBeWrittenIsAMessage) {
  // A plain file stands where the cache folder should go, so the folder cannot be made. The
  // workbook itself reads well, which is why the result is a message with an error and not
  // NoFacts.
  testing::write_file(dir / "c", "a file where the cache folder should be");
  env.set("XDG_CACHE_HOME", (dir / "c").string());
  testing::write_file(dir / "t.xls", "a,b\n");
  FactsView view = facts(dir / "t.xls");
  EXPECT_EQ(view.kind, FactsView::Kind::Message);
  EXPECT_TRUE(view.error.has_value());
}

}  // namespace
}  // namespace quendral
