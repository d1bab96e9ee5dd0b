// Words that only outside programs can read, found the way the program finds
// them: a PostScript file (printed to text by Ghostscript) and a scanned PDF
// (rendered by pdftoppm, read by tesseract) lie in a text root, the search
// helper (`quendral --index-helper`) stores their words in search.db, and a
// find request over loopback finds each word inside its file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "core/platform/find_program.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One line of text on a page of its own, in PostScript.
std::string postscript_line(const std::string& line) {
  return "%!PS\n<< /PageSize [420 60] >> setpagedevice\n"
         "/Helvetica findfont 20 scalefont setfont 10 25 moveto (" + line + ") show showpage\n";
}

TEST(HelperToolText, APostScriptFileAndAScannedPdfHaveTheirWordsStored) {
  for (const char* program : {"gs", "pdftoppm", "tesseract"})
    if (!find_program(program)) GTEST_SKIP() << program << " is missing (scripts/packages.txt installs it)";
  HelperHome home;
  home.more_environment.push_back("OMP_THREAD_LIMIT=1");
  const fs::path root = home.dir / "texts";
  const fs::path work = home.dir / "work";
  fs::create_directories(root);
  fs::create_directories(work);
  write_file(root / "memo.ps", postscript_line("The ocelot prowls at dusk"));
  // Text drawn as outlines: a PDF without a text layer, like a scan.
  write_file(work / "scan.ps", postscript_line("The pangolin curls into a ball"));
  ASSERT_EQ(std::system(("gs -q -dSAFER -sDEVICE=pdfwrite -dNoOutputFonts -o '" + (root / "scan.pdf").string() +
                         "' '" + (work / "scan.ps").string() + "'")
                            .c_str()),
            0);
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");

  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  struct Case {
    const char* word;
    fs::path file;
  };
  for (const Case& c : {Case{"ocelot", root / "memo.ps"}, Case{"pangolin", root / "scan.pdf"}}) {
    SCOPED_TRACE(c.file.string());
    std::optional<std::vector<std::string>> found;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
      found = files_holding(line, c.word);
      if (found && std::count(found->begin(), found->end(), c.file.string()) == 1) break;
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(found) << "no answer to find";
    EXPECT_EQ(std::count(found->begin(), found->end(), c.file.string()), 1) << c.word << " is not found in the file";
  }
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing
