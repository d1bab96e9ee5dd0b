// E-books reach search the way a user gets them there: `ebooks` switched on,
// calibre installed (a stand-in ebook-convert first on PATH) or only its
// image known to a stand-in podman, the search helper
// (`quendral --index-helper`) indexes a .mobi, and a find request finds a
// word of the book's text inside it. A missing image is pulled by the
// helper at its start, once, before any book is converted with it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/helper_process.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string book_as_epub() {
  return zip_bytes({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
      {"content.opf",
       "<?xml version=\"1.0\"?><package><manifest><item id=\"c1\" href=\"ch1.xhtml\" "
       "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c1\"/></spine></package>"},
      {"ch1.xhtml", "<html><body><p>The albatross followed the ship.</p></body></html>"},
  });
}

// A user with one book in the searched folder and the settings given.
struct BookReader {
  HelperHome home;
  fs::path bin = home.dir / "bin";
  fs::path books = home.dir / "books";
  fs::path epub = home.dir / "made.epub";

  explicit BookReader(const std::string& preview) {
    fs::create_directories(bin);
    fs::create_directories(books);
    write_file(books / "Mariner.mobi", "a mobipocket book");
    write_file(epub, book_as_epub());
    home.more_environment.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
    home.write_config("[search]\ntext = true\ntext_roots = [\"" + books.string() + "\"]\nname_roots = [\"" +
                      books.string() + "\"]\n[preview]\nebooks = true\n" + preview);
  }
  bool finds_the_book(HelperLine& line) const {
    for (const auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end;) {
      if (found_inside(line, "albatross", (books / "Mariner.mobi").string())) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
};

// A Mobipocket book whose first record says it is encrypted.
std::string locked_book() {
  std::string book(120, '\0');
  book.replace(60, 8, "BOOKMOBI");
  book[81] = 96;
  book[96 + 13] = 2;
  return book;
}

// Once the pass has nothing more to read.
bool pass_ended(HelperLine& line) {
  for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    const auto status = line.ask(R"({"op":"status"})");
    if (status && status->find(R"("pending":0)") != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TEST(HelperEbooks, AnInstalledCalibreGivesTheBooksWordsToSearchButNeverSeesALockedOrHugeBook) {
  BookReader user("");
  write_file(user.books / "Locked.mobi", locked_book());
  write_file(user.books / "Huge.mobi", "");
  fs::resize_file(user.books / "Huge.mobi", 300ull << 20);
  const fs::path script = user.bin / "ebook-convert";
  write_file(script, "#!/bin/sh\necho \"$1\" >> '" + (user.bin / "calls").string() + "'\ncp '" +
                         user.epub.string() + "' \"$2\"\n");
  ::chmod(script.c_str(), 0755);
  HelperProcess process(user.home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(user.home, process, line));
  EXPECT_TRUE(user.finds_the_book(line)) << read_file(user.home.log());
  ASSERT_TRUE(pass_ended(line));
  EXPECT_EQ(read_file(user.bin / "calls"), (user.books / "Mariner.mobi").string() + "\n");
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

TEST(HelperEbooks, AMissingImageIsPulledOnceAndThenTheBookIsConvertedInIt) {
  BookReader user("container = \"podman\"\ntools = { calibre = \"container\" }\n"
                  "images = { calibre = \"example.org/calibre:7\" }\n");
  // The image is there only after a pull, which ends after the first pass
  // has listed the book; calibre's run hands back a tar
  // stream holding out.epub.
  const std::string pulled = "'" + (user.bin / "pulled").string() + "'";
  write_file(user.home.dir / "out.epub", book_as_epub());
  FakeRuntime podman(user.bin, "podman",
                     {{"pull", "sleep 1; touch " + pulled},
                      {"image", "[ -e " + pulled + " ] && echo 1000 || exit 1"},
                      {"run", "cat > /dev/null; cd '" + user.home.dir.path().string() + "' && tar -cf - out.epub"}});
  HelperProcess process(user.home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(user.home, process, line));
  EXPECT_TRUE(user.finds_the_book(line)) << read_file(user.home.log());
  EXPECT_EQ(podman.calls_of("pull").size(), 1u);
  ASSERT_FALSE(podman.calls_of("run").empty());
  const auto run = podman.calls_of("run").back();
  EXPECT_NE(std::find(run.begin(), run.end(), "--network=none"), run.end());
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing
