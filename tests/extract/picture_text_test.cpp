/*
 * Checks how pictures and scanned PDFs become text, from the small decisions up to whole runs. The
 * first tests cover the pure steps: telling a camera photo by its Exif, judging whether output
 * reads as words, and choosing the recognition languages. StandInTesseractTest then puts a shell
 * script in place of tesseract, so that which pictures are passed on, and in what order, can be
 * checked exactly. OcrTest runs the real programs on pages drawn with Ghostscript and is skipped
 * where one of them is missing. Both fixtures steer program lookup through PATH in a scoped
 * environment.
 */
#include "core/extract/picture_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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
  // Tag 0x010F becomes 0F 01 in little-endian order and 01 0F in big-endian order.
  auto u16 = [&](unsigned v) {
    return little ? std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}
                  : std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  };
  auto u32 = [&](unsigned v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
  // The header is 2 + 2 + 4 = 8 bytes long, so the offset 8 it carries points right behind it, at
  // the directory's entry count.
  std::string tiff = (little ? "II" : "MM") + u16(42) + u32(8) + u16(static_cast<unsigned>(tags.size()));
  // Each entry takes twelve bytes: tag, type 2 for ASCII, a count and a value. The value is left
  // zero, because the tag's presence is what the tests turn on.
  for (unsigned tag : tags) tiff += u16(tag) + u16(2) + u32(4) + u32(0);
  // The "xx" fills the place of the block's length. Padding goes before it and so pushes the Exif
  // mark further into the file. The lengths are given explicitly where a NUL would otherwise end
  // the literal.
  return std::string("\xFF\xD8\xFF\xE1", 4) + std::string(padding, 'x') + "xxExif" + std::string(2, '\0') + tiff;
}

TEST(PictureText, CameraPhotosAreToldByTheMakerTagOfTheirExif) {
  struct Case {
    const char* what;
    std::string head;
    bool camera;
  };
  // Tag 0x010F is Make, while 0x0110 is Model, which does not count by itself. The PNG carries a
  // full Exif block with Make, so its start alone decides. Twenty bytes keep 12 up to the end of
  // the Exif mark and the 8 of the TIFF header, so the directory's count is missing and must not
  // be read.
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
  // The padding alone is as long as the part kept, so this head holds the JPEG start and filler,
  // and the Exif mark lies behind the cut.
  EXPECT_FALSE(is_camera_photo(std::string_view(late).substr(0, CAMERA_CHECK_BYTES)));
}

// Letters are counted, not characters: "ab1" has three characters but two letters. Six short words
// do not make up for three long enough ones, and letters outside ASCII count as letters.
TEST(PictureText, OnlyThreeWordsOfThreeLettersReadAsText) {
  EXPECT_TRUE(looks_like_words("The old mill\n"));
  EXPECT_TRUE(looks_like_words("  Größe über Äpfel  "));
  EXPECT_FALSE(looks_like_words("Hello"));
  EXPECT_FALSE(looks_like_words("a b c dd ee ff"));
  EXPECT_FALSE(looks_like_words("123 4567 89012 ---- ...."));
  EXPECT_FALSE(looks_like_words("ab1 cd2 ef3"));
}

// The heading line is skipped, and its "(3)" need not match the number of names after it. English
// comes first, joined by the interface language if that is listed. Without either, the first real
// language listed is taken, as "deu" for a French interface. "osd" is not a language to read with,
// so a list of nothing else falls back to "eng".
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

  // The region is dropped after "-" or "_", and case does not matter. An empty code means that
  // nothing is added to English, which holds for English itself, for languages not in the table
  // and for codes that are already three letters long.
  struct Tag {
    const char* tag;
    const char* code;
  };
  for (const Tag& t : std::vector<Tag>{{"pt-BR", "por"}, {"de", "deu"}, {"nb_NO", "nor"}, {"IW", "heb"},
                                       {"en-GB", ""}, {"ja", ""}, {"deu", ""}, {"", ""}})
    EXPECT_EQ(ocr_code_for_language(t.tag), t.code) << t.tag;
}

// The interface language as the configuration or, when it says "auto" or
// nothing, the system's first locale gives it; only that first entry counts.
TEST(OcrLanguages, TheInterfaceLanguageIsTheSettingElseTheSystemsFirstLocale) {
  struct Case {
    const char* config;
    const char* language;  // LANGUAGE
    const char* lc_all;
    const char* lang;
    const char* code;
  };
  // In order: the first entry of "nb:de" wins; LANG is used when nothing else is set; LC_ALL goes
  // before LANG; a configured language goes before LANGUAGE. A configured "en-GB" gives an empty
  // code and does not fall through to the German of the environment, whereas an empty setting does
  // fall through.
  const std::vector<Case> cases{
      {nullptr, "nb:de", "", "", "nor"},
      {"language = \"auto\"\n", "", "", "ja_JP.UTF-8", ""},
      {"language = \"auto\"\n", "", "fr_FR.UTF-8", "de_DE.UTF-8", "fra"},
      {"language = \"pt-BR\"\n", "de", "", "", "por"},
      {"language = \"en-GB\"\n", "de", "", "", ""},
      {"language = \"\"\n", "sv_SE", "", "", "swe"},
  };
  // A fresh home and environment for each case keep one case's configuration file from deciding
  // the next.
  for (const Case& c : cases) {
    testing::ScratchDir home;
    testing::ScopedEnv env;
    // LC_MESSAGES is cleared because the cases do not set it, and a value from the machine running
    // the test could change the answer.
    env.set("XDG_CONFIG_HOME", home.path().string()).unset("LC_MESSAGES");
    for (const auto& [name, value] : {std::pair{"LANGUAGE", c.language}, {"LC_ALL", c.lc_all}, {"LANG", c.lang}}) {
      // An empty string in the table stands for a variable that is not set at all.
      if (*value != '\0')
        env.set(name, value);
      else
        env.unset(name);
    }
    if (c.config != nullptr) {
      fs::create_directories(home / "quendral");
      testing::write_file(home / "quendral/config.toml", c.config);
    }
    EXPECT_EQ(ocr_language_for_ui(), c.code) << (c.config ? c.config : "no configuration") << c.language << c.lc_all
                                             << c.lang;
  }

  // The container image carries six languages: a Danish interface reads English only.
  const std::vector<std::string> german{"eng", "deu"}, danish{"eng", "dan"}, none{"eng", ""};
  EXPECT_EQ(container_ocr_languages(german), german);
  EXPECT_EQ(container_ocr_languages(danish), std::vector<std::string>{"eng"});
  // An empty code, as ocr_code_for_language gives for English, is left out rather than kept as a
  // language without a name.
  EXPECT_EQ(container_ocr_languages(none), std::vector<std::string>{"eng"});
}

// A stand-in tesseract on PATH that notes each picture it is given and
// "reads" the picture's file name, so that what reached it, and in which
// order, shows in the text.
class StandInTesseractTest : public ::testing::Test {
 protected:
  // The script answers --list-langs in tesseract's own form. For anything else it appends its
  // first argument to a log in `dir` and prints the file's base name. The sentence it prints has
  // at least three words of three letters, as looks_like_words demands.
  void SetUp() override {
    fs::create_directories(bin.path());
    const fs::path tesseract = bin / "tesseract";
    testing::write_file(tesseract, "#!/bin/sh\n"
                                   "if [ \"$1\" = --list-langs ]; then printf 'List of available languages (2):\\neng\\nosd\\n'; exit 0; fi\n"
                                   "echo \"$1\" >> '" + (dir / "tesseract-ran").string() + "'\n"
                                   "echo \"Picture named ${1##*/}\"\n");
    ::chmod(tesseract.c_str(), 0755);
    // The script's directory comes first, so it hides an installed tesseract, while the system
    // directories still supply the shell, pdftoppm and gs.
    env.set("PATH", bin.path().string() + ":/usr/bin:/bin");
  }
  // Gives the logged paths in the order of the runs. No log means that the script was not run on a
  // picture, which gives an empty list.
  std::vector<std::string> pictures_read() const {
    std::vector<std::string> lines;
    const std::string ran = fs::exists(dir / "tesseract-ran") ? testing::read_file(dir / "tesseract-ran") : "";
    for (std::size_t at = 0; at < ran.size();) {
      const std::size_t nl = ran.find('\n', at);
      lines.push_back(ran.substr(at, nl - at));
      // A last line without a line break ends the loop here; the substr above has then already
      // taken all that was left.
      at = nl == std::string::npos ? ran.size() : nl + 1;
    }
    return lines;
  }
  // The program lives apart from the pictures and the log. Members are destroyed in reverse order,
  // so `env` goes before the directories its PATH names.
  testing::ScratchDir bin;
  testing::ScratchDir dir;
  testing::ScopedEnv env;
};

TEST_F(StandInTesseractTest, ACameraPhotoRunsNoTesseractAndAScreenshotDoes) {
  const fs::path photo = dir / "holiday.jpg";
  testing::write_file(photo, jpeg_with_exif(true, {0x0100, 0x010F}) + std::string(5000, '\x55'));
  EXPECT_FALSE(extract_picture_text(photo.string(), UINT64_MAX).has_value());
  EXPECT_TRUE(pictures_read().empty()) << "tesseract ran on a camera photo";

  const fs::path screenshot = dir / "screen.jpg";
  testing::write_file(screenshot, jpeg_with_exif(false, {0x0100, 0x0110}));
  const fs::path late = dir / "late.jpg";
  // This file does carry the Make tag, so its being read shows that the check stops at the head.
  testing::write_file(late, jpeg_with_exif(true, {0x010F}, CAMERA_CHECK_BYTES));
  EXPECT_EQ(extract_picture_text(screenshot.string(), UINT64_MAX), std::optional<std::string>("Picture named screen.jpg\n"));
  EXPECT_EQ(extract_picture_text(late.string(), UINT64_MAX), std::optional<std::string>("Picture named late.jpg\n"))
      << "an Exif block past the first 128 KiB is not looked for";
  EXPECT_EQ(pictures_read(), (std::vector<std::string>{screenshot.string(), late.string()}));
}

// Forty blank pages (no text layer): pdftoppm renders the first thirty, and
// they are read in page order, page 10 after page 9.
TEST_F(StandInTesseractTest, AFortyPageScanIsReadForItsFirstThirtyPagesInOrder) {
  if (!find_program("pdftoppm") || !find_program("gs"))
    GTEST_SKIP() << "pdftoppm and Ghostscript are in scripts/packages.txt";
  // Pages of one inch square keep the rendering quick, and being blank they give no text layer
  // that could be used instead.
  std::string ps = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n";
  for (int page = 0; page < 40; ++page) ps += "showpage\n";
  const fs::path source = dir / "blank.ps";
  const fs::path scan = dir / "scan.pdf";
  testing::write_file(source, ps);
  ASSERT_EQ(std::system(("gs -q -dSAFER -sDEVICE=pdfwrite -o '" + scan.string() + "' '" + source.string() + "'").c_str()),
            0);
  const EntryText text = extract_pdf(scan.string(), UINT64_MAX);
  ASSERT_TRUE(text.has_value());
  std::string expected;
  // The page numbers are padded to two digits, so the order of the names is that of the pages:
  // "page-10" sorts after "page-09", not after "page-1".
  for (int page = 1; page <= 30; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%02d.png", page);
    // Each page's text ends in its own line break and a further one stands between pages, which
    // leaves an empty line between them.
    expected += std::string(page > 1 ? "\n" : "") + "Picture named " + name + "\n";
  }
  EXPECT_EQ(*text, expected);
  EXPECT_EQ(pictures_read().size(), 30u);
}

// Pictures and scans made with Ghostscript from PostScript, kept small so
// that tesseract reads them quickly.
class OcrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("tesseract") || !find_program("pdftoppm") || !find_program("gs"))
      GTEST_SKIP() << "tesseract, pdftoppm and Ghostscript are in scripts/packages.txt";
    // Keeps tesseract to one thread.
    env.set("OMP_THREAD_LIMIT", "1");
  }
  // One page of 420 by 60 points per line of `pages`.
  fs::path postscript(const std::vector<std::string>& pages) {
    std::string ps = "%!PS\n<< /PageSize [420 60] >> setpagedevice\n";
    // The line is placed unescaped in a PostScript string, so it must hold no backslash or
    // unpaired parenthesis.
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
  // At 200 dots per inch the page of 420 by 60 points becomes about 1167 by 167 pixels. Each call
  // overwrites line.png, so a picture has to be read before the next one is made.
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
  // The limit of 0 does not hold back the recognised text. "Hello" is dropped below because one
  // word is too few.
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
    // Searching on from the last match makes a word that stands too early count as missing, which
    // is how the order is checked.
    const std::size_t found = text->find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " in " << *text;
    at = found;
  }
}

// The scan and the picture have to be made before PATH is changed, as making them needs gs. With
// an empty directory on PATH no program is found, and both readers give nothing instead of
// failing.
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
