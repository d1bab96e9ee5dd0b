#include "core/extract/office_conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/extract/extractor_entries.h"
#include "core/platform/find_program.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(LibreOfficeProfile, TheAddressIsAPercentEncodedFileUrl) {
  EXPECT_EQ(libreoffice_profile_address("/home/ann/.cache/quendral/libreoffice-index-profile"),
            "file:///home/ann/.cache/quendral/libreoffice-index-profile");
  EXPECT_EQ(libreoffice_profile_address("/home/a b/c%d"), "file:///home/a%20b/c%25d");
  EXPECT_EQ(libreoffice_profile_address("C:\\Users\\ann"), "file:///C:/Users/ann");
  EXPECT_EQ(libreoffice_profile_address("/home/\xC3\xA9"), "file:///home/%C3%A9");
}

TEST(LibreOfficeProfile, TheSettingsAreWrittenWholeWhenAnyIsMissing) {
  const std::string settings = libreoffice_profile_settings();
  EXPECT_EQ(settings.find('\n', settings.find('\n') + 1), 196u) << "the declaration and the root's start tag";
  EXPECT_NE(settings.find("<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop>"),
            std::string::npos);
  EXPECT_TRUE(settings.ends_with("</item>\n</oor:items>\n"));

  testing::ScratchDir dir;
  const fs::path file = dir / "p/user/registrymodifications.xcu";
  ASSERT_TRUE(ensure_libreoffice_profile(dir / "p"));
  EXPECT_EQ(testing::read_file(file), settings);

  // Other settings beside the five stay.
  const std::string kept = settings.substr(0, settings.size() - 13) + "<item oor:path=\"/mine\"/>\n</oor:items>\n";
  testing::write_file(file, kept);
  ASSERT_TRUE(ensure_libreoffice_profile(dir / "p"));
  EXPECT_EQ(testing::read_file(file), kept);

  // Without the Calc link item the file is written anew, losing the others.
  std::string lacking = kept;
  lacking.erase(lacking.find("<item oor:path=\"/org.openoffice.Office.Calc"));
  testing::write_file(file, lacking);
  ASSERT_TRUE(ensure_libreoffice_profile(dir / "p"));
  EXPECT_EQ(testing::read_file(file), settings);
}

// Programs of our own on PATH that stand in for the office suite
// and Ghostscript: each checks its arguments and leaves a mark that it ran.
class OutsideProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin.path());
    env.set("PATH", bin.path().string());
    env.set("XDG_CACHE_HOME", (cache / "c").string());
    env.set("TMPDIR", tmp.path().string());
  }
  void program(const std::string& name, const std::string& body) {
    const fs::path path = bin / name;
    testing::write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  bool ran(const std::string& name) const { return fs::exists(dir / ("ran-" + name)); }
  std::string mark(const std::string& name) const { return "echo \"$@\" > '" + (dir / ("ran-" + name)).string() + "'\n"; }
  bool temp_folders_left() const { return !fs::is_empty(tmp.path()); }

  testing::ScratchDir bin;
  testing::ScratchDir dir;
  testing::ScratchDir cache;
  testing::ScratchDir tmp;
  testing::ScopedEnv env;
};

TEST_F(OutsideProgramTest, LibreOfficeConvertsToPdfInItsOwnProfile) {
  if (!fs::exists("/usr/bin/gs")) GTEST_SKIP() << "Ghostscript makes the converted PDF";
  // The stand-in checks the arguments LibreOffice gets and prints the
  // document (PostScript under an office name) to PDF with Ghostscript.
  program("soffice", mark("soffice") +
                         "case \"$1\" in -env:UserInstallation=file:///*/libreoffice-index-profile) ;; *) exit 9;; esac\n"
                         "[ \"$2 $3 $4 $5 $6\" = '--headless --norestore --convert-to pdf --outdir' ] || exit 8\n"
                         "exec /usr/bin/gs -q -dSAFER -sDEVICE=pdfwrite -o \"$7/converted.pdf\" \"$8\"\n");
  const fs::path doc = dir / "letter.doc";
  testing::write_file(doc, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Dear committee members) show showpage\n");
  // A limit below the converted PDF's size: the limit was the source's.
  const EntryText text = extract_via_libreoffice(doc.string(), 16);
  ASSERT_TRUE(ran("soffice"));
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Dear committee members"), std::string::npos) << *text;
  EXPECT_TRUE(fs::exists(cache / "c/quendral/libreoffice-index-profile/user/registrymodifications.xcu"));
  EXPECT_FALSE(temp_folders_left());
}

// LibreOffice runs one instance per profile: the stand-in, like it, hands a
// document given while another conversion holds the profile to that one and
// ends without a PDF. It also fails when the profile's lock file is not
// locked while it runs, as another process of the program would see it.
TEST_F(OutsideProgramTest, ConversionsAtTheSameTimeTakeTurnsOnTheProfile) {
  if (!fs::exists("/usr/bin/gs") || !fs::exists("/usr/bin/flock"))
    GTEST_SKIP() << "Ghostscript makes the converted PDF and flock tries the profile's lock";
  program("soffice",
          "profile=\"${1#-env:UserInstallation=file://}\"\n"
          "/usr/bin/flock -n \"$profile/conversion.lock\" /bin/true && exit 7\n"
          "/bin/mkdir \"$profile/instance\" 2>/dev/null || exit 0\n"
          "/bin/sleep 0.3\n"
          "/usr/bin/gs -q -dSAFER -sDEVICE=pdfwrite -o \"$7/converted.pdf\" \"$8\"\n"
          "status=$?\n"
          "/bin/rmdir \"$profile/instance\"\n"
          "exit $status\n");
  const std::vector<std::string> words{"Rhubarb", "Quince", "Medlar"};
  std::vector<EntryText> texts(words.size());
  std::vector<std::thread> conversions;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const fs::path doc = dir / (words[i] + ".doc");
    testing::write_file(doc, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (" + words[i] +
                                 " harvest notes) show showpage\n");
    conversions.emplace_back([&texts, i, doc] { texts[i] = extract_via_libreoffice(doc.string(), UINT64_MAX); });
  }
  for (std::thread& conversion : conversions) conversion.join();
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(texts[i].has_value()) << words[i] << " was stored without its text";
    EXPECT_NE(texts[i]->find(words[i] + " harvest notes"), std::string::npos) << *texts[i];
  }
  EXPECT_FALSE(temp_folders_left());
}

// The installed office suite itself, given two old documents at once (RTF
// under Word's name, which it reads by their content).
TEST_F(OutsideProgramTest, TheOfficeSuiteConvertsTwoDocumentsAtOnce) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "soffice is missing (scripts/packages.txt installs LibreOffice)";
  env.set("PATH", "/usr/bin:/bin");
  const std::vector<std::string> words{"Marmalade", "Chutney"};
  std::vector<EntryText> texts(words.size());
  std::vector<std::thread> conversions;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const fs::path doc = dir / (words[i] + ".doc");
    testing::write_file(doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 " + words[i] + " recipe card\\par}\n");
    conversions.emplace_back([&texts, i, doc] { texts[i] = extract_via_libreoffice(doc.string(), UINT64_MAX); });
  }
  for (std::thread& conversion : conversions) conversion.join();
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(texts[i].has_value()) << words[i];
    EXPECT_NE(texts[i]->find(words[i] + " recipe card"), std::string::npos) << *texts[i];
  }
  EXPECT_FALSE(temp_folders_left());
}

// What a converter left is taken only as a file of its own: a PDF that is a
// link to another file is no result.
TEST_F(OutsideProgramTest, AConvertedPdfThatIsALinkIsRefused) {
  if (!fs::exists("/usr/bin/gs")) GTEST_SKIP() << "Ghostscript makes the converted PDF";
  const fs::path elsewhere = dir / "elsewhere.pdf";
  const fs::path doc = dir / "letter.doc";
  testing::write_file(doc, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Private ledger lines) show showpage\n");
  ASSERT_EQ(std::system(("/usr/bin/gs -q -dSAFER -sDEVICE=pdfwrite -o '" + elsewhere.string() + "' '" + doc.string() + "'").c_str()), 0);
  program("soffice", "/bin/ln -s '" + elsewhere.string() + "' \"$7/converted.pdf\"\n");
  EXPECT_FALSE(extract_via_libreoffice(doc.string(), UINT64_MAX).has_value());
  program("soffice", "/bin/ln '" + elsewhere.string() + "' \"$7/converted.pdf\"\n");
  EXPECT_FALSE(extract_via_libreoffice(doc.string(), UINT64_MAX).has_value()) << "a second hard link";
  program("soffice", "/bin/cp '" + elsewhere.string() + "' \"$7/converted.pdf\"\n");
  const EntryText text = extract_via_libreoffice(doc.string(), UINT64_MAX);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Private ledger lines"), std::string::npos) << *text;
}

TEST_F(OutsideProgramTest, AFailedOrMissingConversionGivesNoText) {
  const fs::path doc = dir / "drawing.odg";
  testing::write_file(doc, "not a drawing");
  EXPECT_FALSE(extract_via_libreoffice(doc.string(), UINT64_MAX).has_value()) << "no soffice, no document server";
  program("soffice", mark("soffice") + "exit 1\n");
  EXPECT_FALSE(extract_via_libreoffice(doc.string(), UINT64_MAX).has_value());
  EXPECT_TRUE(ran("soffice"));
  program("soffice", "exit 0\n");
  EXPECT_FALSE(extract_via_libreoffice(doc.string(), UINT64_MAX).has_value()) << "no PDF left behind";
  EXPECT_FALSE(temp_folders_left());
}

TEST_F(OutsideProgramTest, GhostscriptPrintsPostScriptWithEpsCropOnlyForEps) {
  program("gs", mark("gs") + "echo printed text\n");
  struct Case {
    const char* name;
    bool crop;
  };
  for (const Case& c : {Case{"FIG.EPS", true}, Case{"page.ps", false}, Case{"a.eps.ps", false}}) {
    const fs::path file = dir / c.name;
    testing::write_file(file, "%!PS\n");
    const EntryText text = extract_postscript(file.string(), 0);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, "printed text\n");
    const std::string args = testing::read_file(dir / "ran-gs");
    EXPECT_EQ(args, "-dSAFER -dBATCH -dNOPAUSE -dQUIET -sDEVICE=txtwrite -sOutputFile=- " +
                        std::string(c.crop ? "-dEPSCrop " : "") + file.string() + "\n")
        << c.name;
  }
  // A document that prints nothing is an empty text, not none; a failed run is none.
  program("gs", "exit 0\n");
  EXPECT_EQ(extract_postscript((dir / "page.ps").string(), 0), std::optional<std::string>(""));
  program("gs", "exit 3\n");
  EXPECT_FALSE(extract_postscript((dir / "page.ps").string(), 0).has_value());
}

TEST_F(OutsideProgramTest, WithoutGhostscriptPostScriptIsReadAsText) {
  const fs::path file = dir / "page.ps";
  testing::write_file(file, "%!PS\n(Hello) show\n");
  EXPECT_EQ(extract_postscript(file.string(), UINT64_MAX), std::optional<std::string>("%!PS\n(Hello) show\n"));
}

}  // namespace
}  // namespace quendral
