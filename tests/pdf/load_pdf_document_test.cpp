/*
 * Builds small PDF files in memory, or has the qpdf program write them, and checks what the loader
 * makes of them: a document, an empty optional or a PdfLoadAbandoned exception. Most tests take a
 * well-formed file from PdfWriter, change its bytes or settings, and read it through load() or
 * load_or_repair(). page_content() then walks from the trailer to the first page's stream, which
 * shows that the objects were really found and not only that a document came back. Offsets in the
 * table are absolute, so each byte edit must leave alone what stands before the parts it relies
 * on, or write a new startxref.
 */
#include "core/pdf/load_pdf_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/pdf/load_budget.h"
#include "core/pdf/repair_pdf.h"
#include "core/pdf/stream_filters.h"
#include "core/platform/child_process.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/pdf/pdf_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfWriter;
using testing::simple_document;
using testing::stream_object;

// The budget grows with the file: a quarter of its size plus 262144, so 400 bytes get 262244. The
// deadline of 60 seconds is there to end a hang, not to shape a result.
std::optional<PdfDocument> load(const std::string& bytes) {
  auto buffer = std::make_shared<std::string>(bytes);
  return load_pdf_document(buffer, bytes.size() / 4 + 262144, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

// The document as the run reads it: loaded, else repaired.
std::optional<PdfDocument> load_or_repair(const std::string& bytes) {
  auto buffer = std::make_shared<std::string>(bytes);
  const std::uint64_t budget = bytes.size() / 4 + 262144;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Repair runs only when the load gives an empty optional; a PdfLoadAbandoned passes straight
  // through. Both attempts share one absolute deadline, so repair has only the time the load left
  // over.
  if (std::optional<PdfDocument> doc = load_pdf_document(buffer, budget, deadline)) return doc;
  return repair_pdf(buffer, budget, deadline);
}

// The decoded content of the first page, found through the catalog, or ""
// when there is none.
std::string page_content(const PdfDocument& doc) {
  // Each link is checked before it is followed, so a broken document gives "" and fails a
  // comparison instead of crashing the test program.
  const PdfObject* root = doc.trailer.get("Root");
  const PdfObject* catalog = root != nullptr ? doc.resolve(*root) : nullptr;
  if (catalog == nullptr || catalog->as_dict() == nullptr) return "";
  const PdfDict* pages = dict_get_dict(doc, *catalog->as_dict(), "Pages");
  const PdfObject* kids = pages != nullptr ? pages->get("Kids") : nullptr;
  // Only the first kid is followed, and it is taken for the page itself. A nested page tree node
  // has no Contents and would give "".
  if (kids == nullptr || kids->as_array() == nullptr || kids->as_array()->empty()) return "";
  const PdfObject* page = doc.resolve(kids->as_array()->front());
  const PdfObject* contents = page != nullptr && page->as_dict() != nullptr ? page->as_dict()->get("Contents") : nullptr;
  const PdfObject* stream = contents != nullptr ? doc.resolve(*contents) : nullptr;
  if (stream == nullptr || stream->as_stream() == nullptr) return "";
  return std::string(decode_stream_limited(*stream->as_stream(), 1 << 20).content());
}

TEST(LoadPdfDocumentTest, ReadsTheStartxrefNumberStrictly) {
  const std::string plain = simple_document().bytes();
  // The line feed and the 0 belong to the table's head, whose first object number is 0. The
  // keyword alone would match inside "startxref" as well.
  const std::size_t xref = plain.find("xref\n0 ");
  const std::string offset = std::to_string(xref);
  struct Case {
    std::string text;
    bool loads;
  };
  // Each text replaces all that stands between "startxref" and "%%EOF", so it brings its own line
  // ends. A plus sign and CR LF are accepted; a minus sign, trailing letters and blanks alone are
  // not.
  const Case cases[] = {
      {"\r\n" + offset + "\r\n", true},
      {"\r\n+" + offset + "\r\n", true},
      {"\n-5\n", false},
      {"\n12a\n", false},
      {"\n   \n", false},
  };
  for (const Case& c : cases) {
    PdfWriter w = simple_document();
    w.startxref_text = c.text;
    std::optional<PdfDocument> doc = load(w.bytes());
    EXPECT_EQ(doc.has_value(), c.loads) << c.text;
    if (doc) {
      // A loaded document alone would not show that the number was read correctly; the content can
      // only be reached through the right table.
      EXPECT_EQ(page_content(*doc), "BT /F1 12 Tf (Hello) Tj ET");
    }
  }
}

// The document with `extra` further sections after it, each an empty table
// whose trailer points to the one before; the last one is the newest.
std::string chained_sections(int extra, bool loop) {
  std::string bytes = simple_document().bytes();
  std::size_t previous = bytes.find("xref\n0 ");
  // Cutting at the last startxref keeps the first table and its trailer in place, so `previous`
  // stays a valid offset for the first Prev.
  bytes = bytes.substr(0, bytes.rfind("startxref"));
  for (int i = 0; i < extra; ++i) {
    const std::size_t here = bytes.size();
    // The new table lists no objects, so they can only be found by following Prev back to the
    // first one. With `loop` set the section names its own offset and the first table is never
    // reached, which is why that test asks for a document but not for its content.
    bytes += "xref\n0 0\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(loop ? here : previous) + " >>\n";
    previous = here;
  }
  return bytes + "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
}

// A Prev that leads back to a section already read must end the walk without failing the load. The
// first table counts towards the limit too, so `extra` is one less than the number of sections.
TEST(LoadPdfDocumentTest, FollowsTheSectionChainWithinItsLimits) {
  EXPECT_TRUE(load(chained_sections(1, true)).has_value());  // Prev points to itself
  EXPECT_TRUE(load(chained_sections(255, false)).has_value());  // 256 sections
  EXPECT_FALSE(load(chained_sections(256, false)).has_value());  // 257 sections
}

// A document whose cross-reference data is a stream with widths `w`.
std::string xref_stream_document(const std::string& w, int widths_total, int rows) {
  PdfWriter base = simple_document();
  std::string bytes = base.bytes();
  bytes = bytes.substr(0, bytes.find("xref\n0 "));
  std::string data;
  for (int n = 0; n < rows; ++n) {
    std::size_t offset = 0;
    // Objects 1 to 4 get their real offsets. The search includes the line feed before the number,
    // and the 1 added steps over it to the digit. Other rows keep offset 0.
    if (n >= 1 && n <= 4) offset = bytes.find("\n" + std::to_string(n) + " 0 obj") + 1;
    // A row is one byte of type (1 in use, 0 free), two bytes of offset with the high byte first,
    // and zeros to the end. Offset 300 is 0x012C and gives 1, 0x01, 0x2C. Two bytes suffice while
    // the objects lie below 65536, and `widths_total` must be at least 3.
    std::string row(static_cast<std::size_t>(widths_total), '\0');
    row[0] = offset != 0 ? 1 : 0;
    row[1] = static_cast<char>((offset >> 8) & 0xFF);
    row[2] = static_cast<char>(offset & 0xFF);
    data += row;
  }
  const std::size_t at = bytes.size();
  // Object 5 is the cross-reference stream itself. It is reached through startxref, and its own
  // row stays marked as free.
  bytes += "5 0 obj\n" + stream_object("/Type /XRef /Size " + std::to_string(rows) + " /W " + w + " /Root 1 0 R", data) +
           "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return bytes;
}

TEST(LoadPdfDocumentTest, ChecksCrossReferenceStreamWidthsFirst) {
  std::optional<PdfDocument> doc = load(xref_stream_document("[1 2 1]", 4, 75));
  ASSERT_TRUE(doc.has_value());
  // Free rows are kept as entries too: all 75 count, though only four of them hold an object.
  EXPECT_EQ(doc->xref.size(), 75u);
  EXPECT_EQ(page_content(*doc), "BT /F1 12 Tf (Hello) Tj ET");
  // The rows really are 1 + 2 + 9 = 12 bytes long, so the data agrees with the widths and only the
  // field of nine bytes can be the reason for the refusal. Widths of 0 0 0 describe rows without
  // any bytes and are refused as well.
  EXPECT_FALSE(load(xref_stream_document("[1 2 9]", 12, 75)).has_value());
  EXPECT_FALSE(load(xref_stream_document("[0 0 0]", 4, 75)).has_value());
}

TEST(LoadPdfDocumentTest, SuppliesAMissingRootFromTheCatalog) {
  PdfWriter w = simple_document();
  // This leaves a trailer with nothing but Size, so the loader has to find object 1 by its Catalog
  // type.
  w.trailer = "";
  std::optional<PdfDocument> doc = load(w.bytes());
  ASSERT_TRUE(doc.has_value());
  ASSERT_NE(doc->trailer.get("Root"), nullptr);
  EXPECT_EQ(*doc->trailer.get("Root")->as_ref(), (ObjectId{1, 0}));
}

TEST(LoadPdfDocumentTest, RepairReadsDamagedCrossReferences) {
  {
    PdfWriter w = simple_document();
    const std::string good = w.bytes();
    // The number is well formed but points three bytes early, into the "endobj" before the table.
    // A plain load must refuse it, so the document that follows can only come from the repair.
    w.startxref_text = "\n" + std::to_string(good.find("xref\n0 ") - 3) + "\n";
    const std::string broken = w.bytes();
    EXPECT_FALSE(load(broken).has_value());
    std::optional<PdfDocument> doc = load_or_repair(broken);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(page_content(*doc), "BT /F1 12 Tf (Hello) Tj ET");
  }
  {
    // An update written without a table: the later copies win.
    std::string bytes = simple_document().bytes();
    // The copy goes in after the first object 4, so the offsets in the table still lead to the old
    // content. Getting "Later" back shows that the repair went by the objects and not by the
    // table.
    bytes.insert(bytes.find("xref\n0 "), "4 0 obj\n" + stream_object("", "BT (Later) Tj ET") + "\nendobj\n");
    bytes = bytes.substr(0, bytes.rfind("startxref"));  // and no end marker
    std::optional<PdfDocument> doc = load_or_repair(bytes);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(page_content(*doc), "BT (Later) Tj ET");
    ASSERT_NE(doc->trailer.get("Root"), nullptr);
  }
  // Text without a single object header gives no table at all, not an empty one.
  EXPECT_FALSE(rebuild_cross_reference("%PDF-1.4 nothing here").has_value());
}

TEST(LoadPdfDocumentTest, RepairTakesOnlyHeadersThatStandApart) {
  // A letter before the number makes it part of a longer word, so object 7 is left out, while "]"
  // and ">" end a token and let 8 and 9 count. "\n8 1\n" is the head of a subsection that starts
  // at 8 and has one entry; Size is the highest number plus one.
  const std::optional<std::string> rebuilt =
      rebuild_cross_reference("%PDF-1.4\nx7 0 obj\n<<>>\nendobj\n]8 0 obj\n<<>>\nendobj\n>9 0 obj 1 endobj");
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_EQ(rebuilt->find("\n7 1\n"), std::string::npos);
  EXPECT_NE(rebuilt->find("\n8 1\n"), std::string::npos);
  EXPECT_NE(rebuilt->find("\n9 1\n"), std::string::npos);
  EXPECT_NE(rebuilt->find("<< /Size 10 >>"), std::string::npos);
}

TEST(LoadBudgetTest, EmptiesImagesAndAbandonsOverlongStreams) {
  PdfWriter w = simple_document();
  w.objects[5] = stream_object("/Type /XObject /Subtype /Image /Width 2 /Height 2 /Filter /FlateDecode",
                               testing::zlib_compress("pixels"));
  std::optional<PdfDocument> doc = load(w.bytes());
  ASSERT_TRUE(doc.has_value());
  const PdfStream* image = doc->find(ObjectId{5, 0})->as_stream();
  ASSERT_NE(image, nullptr);
  // The data becomes a single line feed and Filter goes with it, since a line feed is no zlib
  // stream and would fail to inflate. The other entries, such as Width, stay.
  EXPECT_EQ(image->data(), "\n");
  EXPECT_EQ(image->dict.get("Filter"), nullptr);
  EXPECT_EQ(*image->dict.get("Width")->as_int(), 2);

  // Object 5's data holds object 6 whole: the two lengths add up to more
  // than the file.
  const std::string inner = "6 0 obj\n" + stream_object("", std::string(4000, 'q')) + "\nendobj\n";
  PdfWriter overlap = simple_document();
  overlap.objects[5] = stream_object("", inner);
  std::string bytes = overlap.bytes();
  const std::size_t six = bytes.find("6 0 obj");
  // The table must list object 6 where it stands inside object 5.
  std::string table_entry;
  {
    char line[32];
    // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter, a
    // space and a line feed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", six);
    table_entry = line;
  }
  const std::size_t size_at = bytes.find("xref\n0 6\n");
  ASSERT_NE(size_at, std::string::npos);
  // The new head is as long as the old one and the entry is added behind it, so the table does not
  // move and `size_at` remains the right value for startxref.
  bytes.replace(size_at, 9, "xref\n0 7\n");
  bytes.insert(bytes.find("trailer"), table_entry);
  const std::size_t startxref = bytes.rfind("startxref");
  bytes = bytes.substr(0, startxref) + "startxref\n" + std::to_string(size_at) + "\n%%EOF\n";
  EXPECT_THROW(load(bytes), PdfLoadAbandoned);

  // The deadline stops the load too.
  auto buffer = std::make_shared<std::string>(simple_document().bytes());
  // The budget is far larger than this small file needs, so only the deadline, already past, can
  // stop the load.
  EXPECT_THROW(load_pdf_document(buffer, 1 << 20, std::chrono::steady_clock::now() - std::chrono::seconds(1)),
               PdfLoadAbandoned);
}

// Documents written through qpdf: encrypted ones and object streams.
class QpdfFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("quendral-qpdf-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    PdfWriter w = simple_document();
    // The title gives the tests a string to check after decryption, apart from the page's stream.
    w.objects[5] = "<< /Title (Secret title) >>";
    w.trailer = "/Root 1 0 R /Info 5 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]";
    testing::write_file(dir_ / "plain.pdf", w.bytes());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // plain.pdf through qpdf with `args`; the bytes written.
  std::string qpdf(std::vector<std::string> args) {
    ProcessCommand command("qpdf");
    for (std::string& a : args) command.arg(std::move(a));
    command.arg((dir_ / "plain.pdf").string()).arg((dir_ / "out.pdf").string());
    Result<CapturedOutput> run = spawn_with_pipes(command, 60, 65536);
    // qpdf exits with 2 on errors and with 3 when it only warns and still writes the file, so only
    // 2 counts as failure. EXPECT is used because ASSERT cannot return from a function that gives
    // back a string.
    EXPECT_TRUE(run.ok() && WIFEXITED(run->status) && WEXITSTATUS(run->status) != 2) << (run ? run->err : "");
    return testing::read_file(dir_ / "out.pdf");
  }

  fs::path dir_;
};

TEST_F(QpdfFixtureTest, EmptyUserPasswordsOpenEveryRevision) {
  const std::vector<std::vector<std::string>> settings = {
      {"--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"},
      {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"},
      {"--encrypt", "", "owner", "128", "--use-aes=y", "--"},
      {"--encrypt", "", "owner", "256", "--"},
      {"--object-streams=generate", "--encrypt", "", "owner", "256", "--"},
  };
  for (const std::vector<std::string>& s : settings) {
    const std::string bytes = qpdf(s);
    // Without this check a file that qpdf left unencrypted would pass everything below.
    ASSERT_NE(bytes.find("/Encrypt"), std::string::npos);
    std::optional<PdfDocument> doc = load(bytes);
    ASSERT_TRUE(doc.has_value()) << s[s.size() - 2];
    // The loaded document is in clear, so its trailer must no longer claim to be encrypted.
    EXPECT_EQ(doc->trailer.get("Encrypt"), nullptr);
    EXPECT_EQ(page_content(*doc), "BT /F1 12 Tf (Hello) Tj ET") << s[s.size() - 2];
    const PdfObject* info = doc->resolve(*doc->trailer.get("Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info->as_dict()->get("Title")->as_string(), "Secret title");
  }
}

TEST_F(QpdfFixtureTest, OtherPasswordsAndDisguisedEntriesGiveNone) {
  EXPECT_FALSE(load(qpdf({"--encrypt", "user", "owner", "256", "--"})).has_value());
  EXPECT_FALSE(load(qpdf({"--encrypt", "user", "owner", "128", "--use-aes=y", "--"})).has_value());
  std::string bytes = qpdf({"--encrypt", "", "owner", "128", "--use-aes=y", "--"});
  const std::size_t trailer = bytes.rfind("trailer");
  ASSERT_NE(trailer, std::string::npos);
  const std::size_t key = bytes.find("/Encrypt", trailer);
  ASSERT_NE(key, std::string::npos);
  // In a PDF name "#79" stands for "y", so this is still the Encrypt key, spelled so that a plain
  // text search misses it. The empty user password would open the file otherwise, so the refusal
  // comes from the spelling. The two extra bytes lie behind the table and shift no offset in it.
  bytes.replace(key, 8, "/Encr#79pt");
  EXPECT_FALSE(load(bytes).has_value());
}

TEST_F(QpdfFixtureTest, ObjectStreamsAreExpanded) {
  const std::string bytes = qpdf({"--object-streams=generate"});
  ASSERT_NE(bytes.find("/ObjStm"), std::string::npos);
  std::optional<PdfDocument> doc = load(bytes);
  ASSERT_TRUE(doc.has_value());
  const PdfObject* root = doc->resolve(*doc->trailer.get("Root"));
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->as_dict()->get("Type")->is_name("Catalog"));
  bool compressed = false;
  // Entries keep their Compressed kind after loading, which shows that objects really came out of
  // object streams.
  for (const auto& [number, entry] : doc->xref) compressed |= entry.kind == XrefEntry::Kind::Compressed;
  EXPECT_TRUE(compressed);
}

}  // namespace
}  // namespace quendral::pdf
