#include "core/extract/legacy_workbook.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/extract/extract_xls.h"
#include "core/extract/xls_encryption.h"
#include "core/platform/child_process.h"
#include "tests/extract/biff_fixture.h"
#include "tests/extract/compound_file_fixture.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace quendral::testing;

class LegacyWorkbookTest : public testing::ScratchDirTest {
 protected:
  // extract_xls on a compound file holding `stream` as "Workbook".
  std::optional<std::string> text_of(const std::string& stream, const std::string& stream_name = "Workbook") {
    TextSink sink;
    if (!extract_xls(write("book.xls", cfb_bytes({{stream_name, stream}})), UINT64_MAX, sink)) return std::nullopt;
    text_sink_finish(sink);
    return sink.text;
  }
};

// Formats: XF 0 General, XF 1 a date (built-in 14), XF 2 a custom percent.
std::string formats() {
  const std::string code = "0.0%";
  return rec(0x041E, u16(170) + u16(static_cast<unsigned>(code.size())) + u8(0) + code) +
         rec(0x00E0, u16(0) + u16(0) + std::string(16, '\0')) + rec(0x00E0, u16(0) + u16(14) + std::string(16, '\0')) +
         rec(0x00E0, u16(0) + u16(170) + std::string(16, '\0'));
}

// A workbook with every kind of cell, a chart sheet and a shared-string
// table split over a CONTINUE record in the middle of "second string".
XlsBook every_kind(std::size_t padding_rows = 0) {
  XlsBook book;
  book.globals = formats() + sst_records({"first", "second string", "third"}, 12);
  std::string cells = label_sst(0, 0, 0) + number_cell(0, 1, 2.5) + rk_cell(0, 2, 42) +
                      // a row without cells of its own writes no line
                      label_sst(2, 0, 1) + number_cell(2, 1, 45000.5, 1) + number_cell(2, 2, 0.125, 2) +
                      rec(0x00BD, u16(3) + u16(0) + u16(0) + rk_int(7) + u16(0) + rk_int(-8) + u16(1)) +
                      string_formula(4, 0, "formula text") + bool_cell(4, 1, true) + error_cell(4, 2) +
                      error_formula(4, 3) + label_sst(4, 4, 2) + label_cell(5, 0, "a label");
  for (std::size_t r = 0; r < padding_rows; ++r) cells += rk_cell(static_cast<unsigned>(10 + r), 0, static_cast<int>(r));
  book.sheets = {{"Sheet One", cells}, {"Chart", "", 2}, {"Empty", ""}};
  return book;
}

const std::string kEveryKindText =
    "Sheet One\nfirst\t2.5\t42\nsecond string\t2023-03-15 12:00:00\t12.5%\n7\t-8\nformula text\tTRUE\tthird\n"
    "a label\nChart\nEmpty\n";

TEST_F(LegacyWorkbookTest, ReadsEveryKindOfCellInRowLines) {
  const std::string stream = every_kind(400).stream();
  ASSERT_GE(stream.size(), 4096u);  // read through its own sector chain
  std::optional<std::string> text = text_of(stream);
  ASSERT_TRUE(text);
  ASSERT_TRUE(text->starts_with(kEveryKindText.substr(0, kEveryKindText.find("Chart"))));
  EXPECT_NE(text->find("\n0\n1\n2\n"), std::string::npos);
  EXPECT_TRUE(text->ends_with("\n399\nChart\nEmpty\n"));
}

TEST_F(LegacyWorkbookTest, ReadsAShortWorkbookFromTheMiniStream) {
  const std::string stream = every_kind(200).stream();
  ASSERT_GT(stream.size(), 2500u);
  ASSERT_LT(stream.size(), 4096u);
  std::optional<std::string> text = text_of(stream);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with(kEveryKindText.substr(0, kEveryKindText.find("Chart"))));
  EXPECT_TRUE(text->ends_with("\n199\nChart\nEmpty\n"));
  EXPECT_EQ(text_of(every_kind().stream()), kEveryKindText);
}

TEST_F(LegacyWorkbookTest, ReadsBiff5AsLatin1) {
  XlsBook book;
  book.biff5 = true;
  const std::string label = "caf\xE9";
  book.sheets = {{"R\xE9sum\xE9",
                  rec(0x0204, u16(0) + u16(0) + u16(0) + u16(4) + label) +
                      rec(0x001C, u16(1) + u16(0) + u16(4) + label)}};  // a BIFF5 note
  EXPECT_EQ(text_of(book.stream()), "R\u00e9sum\u00e9\ncaf\u00e9\ncaf\u00e9");
}

TEST_F(LegacyWorkbookTest, SniffsAndRefusesByTheFirstBytes) {
  XlsBook book;
  book.sheets = {{"S", ""}};
  const std::string xls = write("a.xls", cfb_bytes({{"Workbook", book.stream()}}));
  EXPECT_EQ(sniff_workbook(xls), WorkbookSniff::Workbook);
  EXPECT_EQ(sniff_workbook(write("a.xlsx", "PK\x03\x04 and the rest")), WorkbookSniff::Workbook);
  EXPECT_EQ(sniff_workbook(write("a.csv", "a,b\n1,2\n")), WorkbookSniff::Other);
  EXPECT_EQ(sniff_workbook(write("cut.xls", std::string(CFB_SIGNATURE, 7))), WorkbookSniff::Other);
  EXPECT_EQ(sniff_workbook(write("empty.xls", "")), WorkbookSniff::Other);
  EXPECT_EQ(sniff_workbook(path("missing.xls")), WorkbookSniff::Unreadable);

  TextSink sink;
  EXPECT_FALSE(extract_xls(xls, fs::file_size(xls) - 1, sink));
  EXPECT_TRUE(extract_xls(xls, fs::file_size(xls), sink));
  EXPECT_FALSE(extract_xls(write("a.csv", "a,b\n1,2\n"), UINT64_MAX, sink));
  std::string damaged = cfb_bytes({{"Workbook", book.stream()}});
  damaged[0x1E] = 20;  // no such sector size
  EXPECT_FALSE(extract_xls(write("damaged.xls", damaged), UINT64_MAX, sink));
}

TEST_F(LegacyWorkbookTest, PicksTheWorkbookStream) {
  XlsBook a;
  a.sheets = {{"From Workbook", ""}};
  XlsBook b;
  b.sheets = {{"From Book", ""}};
  TextSink sink;
  ASSERT_TRUE(extract_xls(write("both.xls", cfb_bytes({{"Book", b.stream()}, {"Workbook", a.stream()}})), UINT64_MAX,
                          sink));
  EXPECT_EQ(sink.text, "From Workbook\n");
  EXPECT_EQ(text_of(b.stream(), "BOOK"), "From Book\n");
  EXPECT_EQ(text_of(b.stream(), "Other"), std::nullopt);
}

TEST_F(LegacyWorkbookTest, EndsDamagedPartsAndKeepsTheRest) {
  XlsBook book;
  book.globals = sst_records({"a", "b"}, 100);
  std::vector<XlsSheet> sheets;
  for (int i = 0; i < 10; ++i) sheets.push_back({"S" + std::to_string(i), rk_cell(0, 0, i)});
  sheets[9].bad_position = true;
  // An index past the table writes nothing, but its row still starts a line.
  sheets[0].cells = label_sst(0, 0, 0) + label_sst(1, 0, 9) + label_sst(1, 1, 1);
  book.sheets = sheets;
  EXPECT_EQ(text_of(book.stream()), "S0\na\nb\nS1\n1\nS2\n2\nS3\n3\nS4\n4\nS5\n5\nS6\n6\nS7\n7\nS8\n8\nS9\n");
}

// A worksheet with a chart in it: the chart's own cells are not the
// sheet's, but its text box has a line of its own.
TEST_F(LegacyWorkbookTest, KeepsTextBoxesOfEmbeddedCharts) {
  XlsBook book;
  const std::string box = "Box text";
  const std::string chart = rec(0x0809, u16(0x0600) + u16(0x0020) + std::string(12, '\0')) + rk_cell(7, 0, 99) +
                            rec(0x01B6, std::string(10, '\0') + u16(static_cast<unsigned>(box.size())) + std::string(6, '\0')) +
                            rec(0x003C, u8(0) + box) + rec(0x000A, "");
  book.sheets = {{"Data", rk_cell(0, 0, 1) + chart + rk_cell(0, 1, 2)}};
  EXPECT_EQ(text_of(book.stream()), "Data\n1\nBox text\n2");
}

TEST_F(LegacyWorkbookTest, OpensTheDefaultPasswordAndNothingElse) {
  const std::string salt = "saltsaltsaltsalt";
  const std::string h1 = default_password_hash(salt);
  XlsBook book = every_kind(400);
  book.filepass = rc4_filepass(salt, h1);
  EXPECT_EQ(text_of(encrypt_stream(book.stream(), h1)), text_of(every_kind(400).stream()));
  // The same in the mini stream.
  XlsBook small = every_kind();
  small.filepass = rc4_filepass(salt, h1);
  EXPECT_EQ(text_of(encrypt_stream(small.stream(), h1)), kEveryKindText);

  // A password of its own: the verifier does not match the default one.
  XlsBook own = every_kind();
  const std::string other = std::string(16, 'k');
  own.filepass = rc4_filepass(salt, other);
  EXPECT_EQ(text_of(encrypt_stream(own.stream(), other)), std::nullopt);
  // XOR obfuscation and the CryptoAPI form are not undone.
  XlsBook xored = every_kind();
  xored.filepass = u16(0) + u16(0x1234) + u16(0x5678);
  EXPECT_EQ(text_of(xored.stream()), std::nullopt);
  XlsBook cryptoapi = every_kind();
  cryptoapi.filepass = u16(1) + u16(2) + u16(2) + std::string(200, '\x01');
  EXPECT_EQ(text_of(cryptoapi.stream()), std::nullopt);
}

// The published example of the RC4 verifier: password1 with its salt,
// encrypted verifier and verifier hash.
TEST(XlsEncryptionTest, VerifiesThePublishedExample) {
  const std::string salt("\xe8w,\x1d\x91\xc5j7\x96Ga\xb2\x80\x18\x32\x17", 16);
  const std::string verifier("\xc9\xe9\x97\xd4T\x97=1\x0b\xb1\xbap\x14&\x83~", 16);
  const std::string hash("\xb1\xde\x17\x8f\x07\xe9\x89\xc4M\xae^L\xf9j\xc4\x07", 16);
  const std::string filepass = u16(1) + u16(1) + u16(1) + salt + verifier + hash;
  EXPECT_TRUE(xls_rc4_key(filepass, u"password1"));
  EXPECT_FALSE(xls_rc4_key(filepass, u"password2"));
  EXPECT_FALSE(xls_default_password_key(filepass));
}

// msoffcrypto-tool decrypts the workbooks written here with the default
// password: they are encrypted as the published format says.
TEST_F(LegacyWorkbookTest, EncryptedFixturesOpenWithMsoffcryptoTool) {
  if (!fs::exists("/usr/bin/msoffcrypto-tool")) GTEST_SKIP() << "msoffcrypto-tool is not installed";
  const std::string salt = "0123456789ABCDEF";
  const std::string h1 = default_password_hash(salt);
  XlsBook book = every_kind(400);
  book.filepass = rc4_filepass(salt, h1);
  const std::string encrypted = write("encrypted.xls", cfb_bytes({{"Workbook", encrypt_stream(book.stream(), h1)}}));
  const std::string decrypted = path("decrypted.xls");
  ProcessCommand command("/usr/bin/msoffcrypto-tool");
  command.args = {"-p", "VelvetSweatshop", encrypted, decrypted};
  Result<CapturedOutput> run = spawn_with_pipes(command, 60, 65536);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->success()) << run->err;
  TextSink sink;
  ASSERT_TRUE(extract_xls(decrypted, UINT64_MAX, sink));
  EXPECT_EQ(sink.text, text_of(every_kind(400).stream()));
}

TEST(SharedStringTableTest, ContinuesStringsAcrossPiecesInEitherWidth) {
  // "abcdef": three 8-bit characters in the SST record, three UTF-16 ones
  // in the CONTINUE; then a string with rich-text runs and extended data
  // that run over into the next piece.
  const std::vector<std::string> pieces = {
      u32(2) + u32(2) + u16(6) + u8(0) + "abc",
      u8(1) + u16('d') + u16('e') + u16('f') + u16(2) + u8(0x0C) + u16(1) + u32(3) + "xy" + "1234",
      "567789",
  };
  const std::vector<std::string> strings = decode_shared_string_table(pieces);
  EXPECT_EQ(strings, (std::vector<std::string>{"abcdef", "xy"}));
  // A field split over a boundary ends the table.
  EXPECT_EQ(decode_shared_string_table({u32(2) + u32(2) + u16(1) + u8(0) + "a" + u8(1), u8(0) + u8(0) + "b"}),
            (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace quendral
