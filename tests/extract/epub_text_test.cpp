/*
 * Checks how a book in a zip archive becomes text: the container names the package document, whose
 * manifest maps ids to files and whose spine gives the reading order. The helpers build these XML
 * parts as strings, and the fixture's read() packs the path from bytes on disk to finished text
 * into one call. Other cases call the path and package functions directly, without an archive.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/extract/epub_text.h"
#include "tests/extract/scratch_dir.h"
#include "tests/extract/zlib_fixture.h"

namespace quendral {
namespace {

using testing::ZipMember;

// The folder in full-path matters: manifest links are resolved against OEBPS, so chapters have to
// be stored below it.
const std::string kContainer =
    "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// The title holds an escaped ampersand, so cases that expect "The & Book" also check that entities
// in the metadata are decoded.
std::string package(const std::string& manifest, const std::string& spine) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>The &amp; Book</dc:title>"
         "<dc:creator>Ann Author</dc:creator></metadata><manifest>" +
         manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// The head has a title that must not show up in a book's text, where only the body of a chapter
// counts.
std::string chapter(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>Chapter title</title></head><body>" + body + "</body></html>";
}

class EpubText : public testing::ScratchDirTest {
 protected:
  // Returns the sink's text even when extraction fails; pass `ok` to tell a refused book from an
  // empty one.
  std::string read(const std::string& name, const std::string& bytes, bool* ok = nullptr) {
    TextSink sink;
    const bool read_ok = extract_epub(write(name, bytes), sink);
    if (ok) *ok = read_ok;
    text_sink_finish(sink);
    return sink.text;
  }
};

TEST_F(EpubText, TitleCreatorThenChaptersInSpineOrder) {
  // The manifest lists c2 first, but the spine decides. The second reference to c1 adds nothing,
  // the style sheet is skipped, and linear="no" or a missing media type does not exclude a
  // chapter. The member "TEXT\CH2.XHTML" is found although its case and slash differ from the
  // link.
  const std::string book = testing::zip_bytes({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainer, true},
      {"OEBPS/content.opf",
       package("<item id=\"c2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>"
               "<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
               "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>"
               "<item id=\"bare\" href=\"Text/bare.xhtml\"/>",
               "<itemref idref=\"c1\"/><itemref idref=\"c2\" linear=\"no\"/><itemref idref=\"c1\"/>"
               "<itemref idref=\"css\"/><itemref idref=\"bare\"/>"),
       true},
      {"OEBPS/Text/ch1.xhtml", chapter("<p>First chapter</p>"), true},
      {"OEBPS/TEXT\\CH2.XHTML", chapter("<p>Second chapter</p>")},
      {"OEBPS/style.css", "body { color: red }"},
      {"OEBPS/Text/bare.xhtml", chapter("<p>No media type</p>")},
  });
  bool ok = false;
  const std::string text = read("book.EPUB", book, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "The & Book\nAnn Author\nFirst chapter\n\nSecond chapter\n\nNo media type\n\n");
}

TEST_F(EpubText, ResolvesHrefsAgainstThePackageFolder) {
  // ".." leaves OEBPS, "%20" becomes a blank and the fragment is dropped.
  EXPECT_EQ(resolve_href({"OEBPS"}, "../Text/ch%201.xhtml#p3"), "Text/ch 1.xhtml");
  EXPECT_EQ(resolve_href({"OEBPS"}, "Text/./a.xhtml"), "OEBPS/Text/a.xhtml");
  EXPECT_EQ(resolve_href({"OEBPS"}, "/root.xhtml"), "root.xhtml");
  // "%zz" is not a valid escape and stays as written, while "%41" becomes "A".
  EXPECT_EQ(resolve_href({}, "a%zz%41.xhtml"), "a%zzA.xhtml");
  // Backslashes become slashes, and lower-casing reaches beyond ASCII.
  EXPECT_EQ(normalize_member_name("OEBPS\\Text\\Ä.XHTML"), "oebps/text/ä.xhtml");
}

TEST_F(EpubText, SpineReadsAtMostFiveThousandChapters) {
  std::string manifest, spine;
  for (int i = 0; i < 6000; ++i) {
    if (i < 5000) manifest += "<item id=\"i" + std::to_string(i) + "\" href=\"c" + std::to_string(i) + ".xhtml\"/>";
    // Item ids run from i0 to i4999, so the last 1000 of the 6000 references name earlier items
    // again.
    spine += "<itemref idref=\"i" + std::to_string(i % 5000) + "\"/>";
  }
  TextSink sink;
  const PackageDocument doc = parse_package_document(package(manifest, spine), sink);
  EXPECT_EQ(doc.chapters.size(), EPUB_LIST_LIMIT);
  EXPECT_EQ(doc.title, "The & Book");
  // Title and creator reach the sink while the package is parsed, before a chapter is opened.
  EXPECT_EQ(sink.text, "The & Book\nAnn Author\n");
}

TEST_F(EpubText, BrokenBooksAndPlainPages) {
  bool ok = true;
  read("nobook.epub", testing::zip_bytes({{"mimetype", "application/epub+zip"}}), &ok);
  EXPECT_FALSE(ok);
  const std::string big_container = testing::zip_bytes({{"META-INF/container.xml", kContainer + std::string(1 << 20, ' '), true}});
  read("big.epub", big_container, &ok);
  EXPECT_FALSE(ok);
  // A page (also one named ".epub") is read as HTML with its title.
  EXPECT_EQ(read(".epub", "<title>T</title><p>page</p>", &ok), "T\npage\n");
  EXPECT_TRUE(ok);
  // The length is given because the bytes contain NULs, at which a plain literal would end.
  EXPECT_EQ(read("page.html", std::string("\xFF\xFE\0\0", 4), &ok), "");
  EXPECT_FALSE(ok);
  // Without a title the text starts with an empty line. The lone byte E9 is not valid UTF-8 and is
  // read as windows-1252.
  EXPECT_EQ(read("latin.htm", "<p>caf\xE9</p>", &ok), "\ncaf\xC3\xA9\n");
}

TEST_F(EpubText, LegacyEncodedChapter) {
  // The chapter declares its charset in a meta tag, so the decoding used for web pages has to
  // apply inside books as well.
  const std::string book = testing::zip_bytes({
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf", package("<item id=\"c\" href=\"c.html\"/>", "<itemref idref=\"c\"/>")},
      {"OEBPS/c.html", "<meta charset=windows-1251><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>"},
  });
  EXPECT_NE(read("legacy.epub", book).find("Привет"), std::string::npos);
}

}  // namespace
}  // namespace quendral
