#include "core/extract/picture_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/extract/extractor_entries.h"
#include "core/extract/ocr_languages.h"
#include "core/platform/find_program.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A JPEG start, an APP1 block with Exif and a TIFF header in the byte
// order given, and one directory whose entries carry the tags given.
std::string jpeg_with_exif(bool little, std::vector<unsigned> tags, std::size_t padding = 0) {
  auto u16 = [&](unsigned v) {
    return little ? std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}
                  : std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  };
  auto u32 = [&](unsigned v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
  std::string tiff = (little ? "II" : "MM") + u16(42) + u32(8) + u16(static_cast<unsigned>(tags.size()));
  for (unsigned tag : tags) tiff += u16(tag) + u16(2) + u32(4) + u32(0);
  return std::string("\xFF\xD8\xFF\xE1", 4) + std::string(padding, 'x') + "xxExif" + std::string(2, '\0') + tiff;
}

TEST(PictureText, CameraPhotosAreToldByTheMakerTagOfTheirExif) {
  struct Case {
    const char* what;
    std::string head;
    bool camera;
  };
  const std::vector<Case> cases{
      {"little-endian Exif with Make", jpeg_with_exif(true, {0x0100, 0x010F}), true},
      {"big-endian Exif with Make", jpeg_with_exif(false, {0x010F}), true},
      {"Exif without Make (a screenshot)", jpeg_with_exif(true, {0x0100, 0x0110}), false},
      {"an empty directory", jpeg_with_exif(true, {}), false},
      {"no Exif", std::string("\xFF\xD8\xFF\xE0JFIF", 8) + std::string(100, 'x'), false},
      {"a PNG", "\x89PNG\r\n\x1A\n" + jpeg_with_exif(true, {0x010F}), false},
      {"an unknown byte order", "\xFF\xD8xxExif" + std::string(2, '\0') + "XX" + std::string(20, '\0'), false},
      {"cut after the header", jpeg_with_exif(true, {0x010F}).substr(0, 20), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_camera_photo(c.head), c.camera) << c.what;

  // Only the first 128 KiB are looked at: an Exif block beyond them is not seen.
  const std::string late = jpeg_with_exif(true, {0x010F}, CAMERA_CHECK_BYTES);
  EXPECT_FALSE(is_camera_photo(std::string_view(late).substr(0, CAMERA_CHECK_BYTES)));
}

TEST(PictureText, OnlyThreeWordsOfThreeLettersReadAsText) {
  EXPECT_TRUE(looks_like_words("The old mill\n"));
  EXPECT_TRUE(looks_like_words("  Größe über Äpfel  "));
  EXPECT_FALSE(looks_like_words("Hello"));
  EXPECT_FALSE(looks_like_words("a b c dd ee ff"));
  EXPECT_FALSE(looks_like_words("123 4567 89012 ---- ...."));
  EXPECT_FALSE(looks_like_words("ab1 cd2 ef3"));
}

TEST(OcrLanguages, EnglishAndTheInterfaceLanguageWhenInstalled) {
  const std::string heading = "List of available languages in \"/usr/share/tessdata/\" (3):\n";
  struct Case {
    std::string listed;
    const char* ui;
    const char* languages;
  };
  for (const Case& c : std::vector<Case>{{heading + "eng\nosd\n", "deu", "eng"},
                                         {heading + "deu\neng\nosd\n", "deu", "eng+deu"},
                                         {heading + "deu\nosd\n", "fra", "deu"},
                                         {heading + "fra\nosd\n", "fra", "fra"},
                                         {heading + "osd\n", "", "eng"},
                                         {"", "deu", "eng"},
                                         {heading + "  spa \n\neng\n", "", "eng"}})
    EXPECT_EQ(ocr_languages_from_list(c.listed, c.ui), c.languages) << c.listed;

  struct Tag {
    const char* tag;
    const char* code;
  };
  for (const Tag& t : std::vector<Tag>{{"pt-BR", "por"}, {"de", "deu"}, {"nb_NO", "nor"}, {"IW", "heb"},
                                       {"en-GB", ""}, {"ja", ""}, {"deu", ""}, {"", ""}})
    EXPECT_EQ(ocr_code_for_language(t.tag), t.code) << t.tag;
}

// Pictures and scans made with Ghostscript from PostScript, kept small so
// that tesseract reads them quickly.
class OcrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("tesseract") || !find_program("pdftoppm") || !find_program("gs"))
      GTEST_SKIP() << "tesseract, pdftoppm and Ghostscript are in scripts/packages.txt";
    env.set("OMP_THREAD_LIMIT", "1");
  }
  // One page of 420 by 60 points per line of `pages`.
  fs::path postscript(const std::vector<std::string>& pages) {
    std::string ps = "%!PS\n<< /PageSize [420 60] >> setpagedevice\n";
    for (const std::string& line : pages)
      ps += "/Helvetica findfont 20 scalefont setfont 10 25 moveto (" + line + ") show showpage\n";
    const fs::path path = dir / "pages.ps";
    testing::write_file(path, ps);
    return path;
  }
  // Text drawn as outlines: a PDF without a text layer, like a scan.
  fs::path scanned_pdf(const std::vector<std::string>& pages) {
    const fs::path pdf = dir / "scan.pdf";
    const std::string command = "gs -q -dSAFER -sDEVICE=pdfwrite -dNoOutputFonts -o '" + pdf.string() + "' '" +
                                postscript(pages).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return pdf;
  }
  fs::path png(const std::string& line) {
    const fs::path out = dir / "line.png";
    const std::string command = "gs -q -dSAFER -sDEVICE=pnggray -r200 -o '" + out.string() + "' '" +
                                postscript({line}).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
  testing::ScratchDir dir;
  testing::ScopedEnv env;
};

TEST_F(OcrTest, APictureOfASentenceIsReadAndOneOfAWordIsNot) {
  const EntryText sentence = extract_picture_text(png("Twelve apples were picked today").string(), 0);
  ASSERT_TRUE(sentence.has_value());
  EXPECT_NE(sentence->find("apples were picked"), std::string::npos) << *sentence;
  EXPECT_FALSE(extract_picture_text(png("Hello").string(), 0).has_value());
}

TEST_F(OcrTest, AScannedPdfIsReadPageByPageInPageOrder) {
  std::vector<std::string> pages;
  for (const char* word : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                           "juliet", "kilo"})
    pages.push_back(std::string("This page says ") + word);
  const EntryText text = extract_pdf(scanned_pdf(pages).string(), UINT64_MAX);
  ASSERT_TRUE(text.has_value());
  // Eleven pages: "page-10" and "page-11" come after "page-09".
  std::size_t at = 0;
  for (const char* word : {"alpha", "india", "juliet", "kilo"}) {
    const std::size_t found = text->find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " in " << *text;
    at = found;
  }
}

TEST_F(OcrTest, WithoutTheProgramsAScanHasNoText) {
  const fs::path pdf = scanned_pdf({"Twelve apples were picked today"});
  const fs::path picture = png("Twelve apples were picked today");
  testing::ScratchDir empty;
  env.set("PATH", empty.path().string());
  EXPECT_FALSE(extract_pdf(pdf.string(), UINT64_MAX).has_value());
  EXPECT_FALSE(extract_picture_text(picture.string(), 0).has_value());
}

}  // namespace
}  // namespace quendral
