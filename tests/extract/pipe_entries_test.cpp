// Every reader of document text, handed a named pipe with its kind's name,
// comes back at once with nothing: it never waits for a writer that may
// never come (the indexer would wait with it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/extract/extractor_choice.h"
#include "core/indexer/file_text_reading.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs `read` on the pipe at `path` and gives how long it took. A pipe
// still waited on after ten seconds is given a writer, so that a reader
// that waits fails the test instead of hanging it.
template <class Read>
Clock::duration time_on_pipe(const fs::path& path, Read read) {
  std::atomic<bool> returned{false};
  std::thread rescue([&] {
    for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!returned) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto began = Clock::now();
  read();
  const auto took = Clock::now() - began;
  returned = true;
  rescue.join();
  return took;
}

TEST(PipeEntries, EveryEntryOnAPipeOfItsNameReturnsAtOnce) {
  // One name for each extension and game ending the entries are chosen by.
  const char* const kNames[] = {
      "a.gv",      "a.pu",       "a.md",     "a.ps",     "a.pdf",      "a.odt",    "a.ott",     "a.xls",
      "a.ods",     "a.odp",      "a.htm",    "a.dio",    "a.eml",      "a.msg",    "a.dbf",     "a.sgf",
      "a.rtf",     "a.mmd",      "a.dot",    "a.wsd",    "a.mdx",      "a.png",    "a.jpg",     "a.jpe",
      "a.tif",     "a.bmp",      "a.doc",    "a.ppt",    "a.vsd",      "a.one",    "a.xps",     "a.eps",
      "a.azw",     "a.fb2",      "a.docx",   "a.docm",   "a.xlsx",     "a.xlsb",   "a.pptx",    "a.epub",
      "a.html",    "a.mbox",     "a.puml",   "a.jpeg",   "a.tiff",     "a.webp",   "a.vsdx",    "a.oxps",
      "a.mobi",    "a.azw3",     "a.xhtml",  "a.ipynb",  "a.pages",    "a.mhtml",  "a.drawio",  "a.mermaid",
      "a.numbers", "a.plantuml", "a.pgn",    "a.pgn.gz", "a.pgn.zst",  "a.si4",    "a.cbh",     "a.epd",
      "a.fen",     "a.pdn",      "a.pbn",    "a.kif",    "a.kifu",     "a.csa",    "a.cbtt",    "a.sg4",
  };
  testing::ScratchDir dir;
  std::size_t entries = 0;
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const fs::path pipe = dir / name;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::optional<ExtractorFn> entry = extractor_for(pipe.string());
    if (!entry) continue;
    ++entries;
    std::optional<std::string> text;
    EXPECT_LT(time_on_pipe(pipe, [&] { text = (*entry)(pipe.string(), NO_READ_LIMIT); }), std::chrono::seconds(2));
    EXPECT_FALSE(text);
  }
  EXPECT_GT(entries, 60u);

  // A plain text file is read by the indexer itself.
  const fs::path notes = dir / "notes.txt";
  ASSERT_EQ(::mkfifo(notes.c_str(), 0600), 0);
  bool read = true;
  EXPECT_LT(time_on_pipe(notes, [&] { read = read_plain_text_pieces(notes.string(), 1 << 20, [](std::string_view) { return true; }); }),
            std::chrono::seconds(2));
  EXPECT_FALSE(read);
}

}  // namespace
}  // namespace quendral
