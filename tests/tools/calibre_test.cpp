// calibre as the e-book features run it: which files are books, what is
// refused before calibre starts, what its failures say, and what comes back
// from its container (only the five files asked for).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <fstream>
#include <sstream>

#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/tools/calibre.h"
#include "core/tools/calibre_output.h"
#include "core/extract/calibre_output_folder.h"
#include "core/tools/calibre_results.h"
#include "core/tools/ebook_conversion.h"
#include "core/tools/ebook_kind.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A Palm database header: type and creator at 60, the first record's
// offset at 78, and `field` as the two bytes 12 past that record.
std::string palm_book(std::string_view type, char field_high, char field_low, std::size_t record = 96) {
  // Everything not set below stays zero. The length leaves room for the two field bytes at record
  // + 12 and record + 13.
  std::string bytes(record + 16, '\0');
  bytes.replace(60, 8, type);
  // The offset is a big-endian number of four bytes at 78 to 81. Only the lower two are written,
  // so `record` must stay below 65536; the usual 96 gives 0x00 and 0x60.
  bytes[80] = static_cast<char>((record >> 8) & 0xFF);
  bytes[81] = static_cast<char>(record & 0xFF);
  bytes[record + 12] = field_high;
  bytes[record + 13] = field_low;
  return bytes;
}

// One tar entry: a ustar header (name, size, type) and its data padded to
// whole blocks.
std::string tar_entry(const std::string& name, const std::string& data, char type = '0',
                      const std::string& link = "") {
  // Each replace below swaps in as many bytes as it takes out, which keeps the header at 512 bytes
  // and the fields at their fixed offsets. Names and link targets must therefore fit their
  // 100-byte fields.
  std::string header(512, '\0');
  header.replace(0, name.size(), name);
  header.replace(100, 7, "0000644");
  char size[12];
  // The size is written as eleven octal digits: 8 bytes of data become 00000000010.
  std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
  header.replace(124, 11, size);
  header[156] = type;
  header.replace(157, link.size(), link);
  header.replace(257, 5, "ustar");
  // The checksum is taken over the header with its own eight bytes read as spaces, so they are
  // filled before summing.
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  // Summed as unsigned bytes; where char is signed, a byte above 127 would otherwise lower the
  // sum.
  for (char c : header) sum += static_cast<unsigned char>(c);
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  // Six octal digits and a zero byte; the eighth byte keeps the space put there above.
  header.replace(148, 7, std::string(check, 6) + '\0');
  std::string padded = data;
  // Rounds up to whole blocks of 512: 8 bytes take 512, 65537 take 66048, and an empty entry takes
  // none.
  padded.resize((data.size() + 511) / 512 * 512, '\0');
  return header + padded;
}

// Gives each test its own folder with a `bin` that comes first on the PATH. A test puts either a
// fake ebook-convert or a fake podman there, lets the code choose its tool, and then looks at the
// result, the message and the recorded calls.
class CalibreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare rendered messages word for word, so the language is fixed first.
    set_language("en-GB");
    root = scratch.path();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "out");
    // The old PATH is kept behind the test's own folder, as the fake scripts need cat, sleep and
    // the like.
    const char* path = std::getenv("PATH");
    env.set("PATH", (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"))
        .set("XDG_CACHE_HOME", (root / "cache").string());
    config.ebooks = true;
    config.container = "podman";
    config.images["calibre"] = "docker.io/linuxserver/calibre:9.16.0";
  }
  void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // An installed ebook-convert that notes its calls and runs `body`; "$2"
  // is the file it is to write.
  void installed_calibre(const std::string& body) {
    const fs::path script = root / "bin" / "ebook-convert";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable. Opening it again replaces the former script, which lets one test try
    // several bodies.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (root / "calls").string() << "'\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  // One line is written per call. With no call there is no file, the stream yields nothing and the
  // count is 0.
  std::size_t calibre_calls() const {
    std::ifstream in(root / "calls");
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  }
  // Folds the outcome into one string, "ok" or the rendered error, so a test can compare it
  // directly.
  std::string read_book(const fs::path& book, const EbookTool& tool) {
    const StopFlag stop;
    Status read = read_ebook(book, tool, CalibreTask{CalibreUse::Convert, "epub"}, root / "out", stop, 30,
                             [](const Message&) {});
    return read ? std::string("ok") : render(read.error());
  }
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // A folder is listed in no particular order, so the names are sorted before comparing.
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  fs::path root;
  PreviewConfig config;
};

TEST_F(CalibreTest, BooksAreKnownByTheirNameAndAPalmDatabaseByItsType) {
  // Only the .pdb files are written, since the other names in the table are judged without a file.
  // The third is 8 bytes long and ends before the type at offset 60.
  write(root / "palm.pdb", palm_book("BOOKMOBI", 0, 0));
  write(root / "address.pdb", palm_book("DATAaddr", 0, 0));
  write(root / "short.pdb", "BOOKMOBI");
  struct Case {
    const char* name;
    std::optional<std::string> kind;
  };
  // A name that is all extension, or has an empty one, is no book. Neither is an .epub for this
  // check.
  const Case cases[] = {{"Book.MOBI", "mobi"}, {"a.azw3", "azw3"}, {"b.Fb2", "fb2"}, {"c.lit", "lit"},
                        {".mobi", std::nullopt}, {"x.", std::nullopt},  {"x.epub", std::nullopt},
                        {"palm.pdb", "pdb"},     {"address.pdb", std::nullopt}, {"short.pdb", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ebook_kind_of(root / c.name), c.kind) << c.name;
}

TEST_F(CalibreTest, LockedAndOversizedBooksAreRefusedBeforeCalibreStarts) {
  installed_calibre("printf book > \"$2\"");
  const EbookTool tool = choose_ebook_tool(config);
  ASSERT_TRUE(std::holds_alternative<EbookInstalled>(tool));

  // The field value 2 marks the book as locked. It lies at 96 + 12 = 108, found through the
  // record's offset.
  write(root / "locked.mobi", palm_book("BOOKMOBI", 0, 2));
  EXPECT_EQ(read_book(root / "locked.mobi", tool),
            "This book is locked with DRM: Quendral leaves it alone and never removes DRM");
  // 81 bytes cannot tell: calibre is asked.
  write(root / "tiny.mobi", palm_book("BOOKMOBI", 0, 2).substr(0, 81));
  EXPECT_EQ(read_book(root / "tiny.mobi", tool), "ok");
  // Still one call, made for the tiny book: the locked one never reached the program.
  EXPECT_EQ(calibre_calls(), 1u);

  const fs::path big = root / "big.fb2";
  write(big, "");
  // Gives the file its size without writing the content out. The limit itself is still accepted,
  // one byte more is not.
  fs::resize_file(big, kLargestBook);
  EXPECT_EQ(read_book(big, tool), "ok");
  fs::resize_file(big, kLargestBook + 1);
  EXPECT_EQ(read_book(big, tool), "Too large for calibre here");
  // The second call belongs to the book of exactly the largest size.
  EXPECT_EQ(calibre_calls(), 2u);
}

TEST_F(CalibreTest, AFailedRunSaysDrmOrItsLastLinesOrItsExitStatus) {
  write(root / "b.fb2", "<FictionBook/>");
  struct Case {
    const char* body;
    const char* says;
  };
  const Case cases[] = {
      {"echo 'calibre.ebooks.DRMError: locked' >&2; echo 'one more' >&2; exit 1",
       "This book is locked with DRM: Quendral leaves it alone and never removes DRM"},
      {"exit 1", "Failed (exit status: 1)"},
      {"for i in 1 2 3 4 5 6 7 8; do echo \"line $i\" >&2; done; exit 3",
       "line 3\nline 4\nline 5\nline 6\nline 7\nline 8"},
  };
  for (const Case& c : cases) {
    installed_calibre(c.body);
    EXPECT_EQ(read_book(root / "b.fb2", choose_ebook_tool(config)), c.says) << c.body;
  }
}

TEST_F(CalibreTest, InItsContainerTheBookGoesInOnAPipeAndOnlyTheFiveResultsComeBack) {
  write(root / "b.mobi", palm_book("BOOKMOBI", 0, 0));
  // Besides two proper results the archive holds a path leading out of the folder, a symbolic link
  // under a result's name, a result in a subfolder and a file nobody asked for. The link comes
  // before the real out.epub, so a followed link would show. Two zero blocks end the archive, and
  // the bytes after them must do no harm.
  const std::string stream = tar_entry("../x", "escape") + tar_entry("out.epub", "", '2', "/etc/passwd") +
                             tar_entry("sub/out.epub", "nested") + tar_entry("meta.txt", "Title : A Book\n") +
                             tar_entry("out.epub", "the epub") + tar_entry("notes.txt", "other") +
                             std::string(1024, '\0') + "trailing bytes";
  write(root / "stream.tar", stream);
  // The fake run first saves its whole input to `fed` and then prints the prepared archive, so
  // both directions of the pipe can be checked.
  testing::FakeRuntime podman(root / "bin", "podman",
                              {{"image", "echo 1000"},
                               {"run", "cat > '" + (root / "fed").string() + "'; cat '" + (root / "stream.tar").string() + "'"}});
  const EbookTool tool = choose_ebook_tool(config);
  ASSERT_TRUE(std::holds_alternative<EbookContainer>(tool));
  const StopFlag stop;
  Status read = read_ebook(root / "b.mobi", tool, CalibreTask{CalibreUse::Preview, "epub"}, root / "out", stop, 30,
                           [](const Message&) {});
  ASSERT_TRUE(read.ok()) << render(read.error());
  // Of the five possible results only two were in the archive under their plain names.
  EXPECT_EQ(names_in(root / "out"), (std::vector<std::string>{"meta.txt", "out.epub"}));
  // symlink_status looks at the entry itself, so a link would not pass as a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "out" / "out.epub")));
  std::ifstream epub(root / "out" / "out.epub");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(epub), {}), "the epub");
  // `../x`, taken from the `out` folder, would have landed here.
  EXPECT_FALSE(fs::exists(root / "x"));
  std::ifstream fed(root / "fed", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fed), {}), palm_book("BOOKMOBI", 0, 0));

  // The last run is calibre's (a first one may ask what the runtime can limit).
  const std::vector<std::string> run = podman.calls_of("run").back();
  for (const char* arg : {"--network=none", "--pull=never", "--rm"})
    EXPECT_TRUE(std::find(run.begin(), run.end(), arg) != run.end()) << arg;
  const auto user = std::find(run.begin(), run.end(), "--user");
  ASSERT_NE(user, run.end());
  EXPECT_EQ(*(user + 1), "65534:65534");
  // With no mount and no path of the test's folder among the arguments, the pipe is the only way
  // the book gets in.
  for (const std::string& arg : run) {
    EXPECT_NE(arg, "--mount");
    EXPECT_NE(arg, "-v");
    EXPECT_EQ(arg.find(root.string()), std::string::npos) << arg;
  }
  // Standard output carries the archive, so ebook-convert's own output is sent to standard error.
  // The semicolon lets tar run even when a step before it failed, and the cover is packed only if
  // there is one.
  EXPECT_EQ(run.back(),
            "cd /tmp && cat > in.mobi && ebook-convert in.mobi out.epub >&2 && ebook-meta in.mobi "
            "--get-cover=cover.jpg > meta.txt 2>/dev/null; tar -cf - out.epub meta.txt $(ls cover.jpg 2>/dev/null)");
}

TEST_F(CalibreTest, AStopKillsCalibreAndItsContainer) {
  write(root / "b.fb2", "<FictionBook/>");
  const fs::path pid_file = root / "child.pid";
  testing::FakeRuntime podman(root / "bin", "podman",
                              {{"image", "echo 1000"},
                               // calibre's run never ends by itself; the runtime's probe does.
                               {"run", "case \"$*\" in *ebook-convert*) cat > /dev/null; sleep 60 & echo $! > '" +
                                           pid_file.string() + "'; wait;; esac"},
                               {"kill", "true"}});
  const EbookTool tool = choose_ebook_tool(config);
  ASSERT_TRUE(std::holds_alternative<EbookContainer>(tool));
  const StopFlag stop;
  std::thread stopper([&] {
    // Waits at most 30 seconds (600 times 50 ms) for the child's number to be written, not merely
    // for the file to exist, so the stop comes while the run is under way.
    for (int i = 0; i < 600 && !(fs::exists(pid_file) && fs::file_size(pid_file) > 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request();
  });
  // The limit of 120 seconds is longer than the 60 the child sleeps, so a timeout cannot pass for
  // the stop.
  Status read = read_ebook(root / "b.fb2", tool, CalibreTask{CalibreUse::Convert, "pdf"}, root / "out", stop, 120,
                           [](const Message&) {});
  stopper.join();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(render(read.error()), "Stopped: the book it was working on got no copy");
  const auto kills = podman.calls_of("kill");
  ASSERT_EQ(kills.size(), 1u);
  const std::vector<std::string> run = podman.calls_of("run").back();
  const auto name = std::find(run.begin(), run.end(), "--name");
  ASSERT_NE(name, run.end());
  // The container is killed by the name its own run was given, so the two arguments must be the
  // same.
  EXPECT_EQ(kills[0].back(), *(name + 1));
  EXPECT_TRUE(kills[0].back().starts_with("quendral-calibre-")) << kills[0].back();
  // The runtime's whole process group went with it.
  std::ifstream in(pid_file);
  pid_t child = 0;
  in >> child;
  // A failed read leaves 0, and kill with process 0 would ask about the test's own group, so the
  // test must end here.
  ASSERT_GT(child, 0);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // Signal 0 sends nothing and only asks whether the process exists. A killed one may linger
    // until it is collected, hence up to 100 tries of 50 ms.
    gone = ::kill(child, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
}

TEST_F(CalibreTest, AResultOverItsLimitIsRefused) {
  const std::string big_meta = tar_entry("meta.txt", std::string(65537, 'x'));
  std::size_t at = 0;
  // The source behaves like a read call: it gives at most n bytes, moves `at` forward and returns
  // 0 once everything is handed out. The entry alone is 512 + 66048 = 66560 bytes, with no closing
  // blocks behind it.
  Status unpacked = unpack_calibre_stream(
      [&](char* into, std::size_t n) -> long {
        const std::size_t k = std::min(n, big_meta.size() - at);
        std::copy_n(big_meta.data() + at, k, into);
        at += k;
        return static_cast<long>(k);
      },
      root / "out");
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(render(unpacked.error()), "Too large for calibre here");
  EXPECT_EQ(at, big_meta.size());  // read to its end all the same
}

TEST_F(CalibreTest, WithoutCalibreTheMessageSaysWhatIsNeededAndWhyNoContainerServes) {
  // Each step below changes the same config further. std::get throws if a tool was found after
  // all, which fails the test.
  config.tools["ebooks"] = "local";
  std::string said = render(std::get<EbookUnavailable>(choose_ebook_tool(config)).why);
  EXPECT_TRUE(said.starts_with("E-books need calibre. Install it")) << said;
  EXPECT_TRUE(said.ends_with("installed programs only (Settings → Previews).")) << said;
  config.tools["ebooks"] = "container";
  config.images.erase("calibre");
  said = render(std::get<EbookUnavailable>(choose_ebook_tool(config)).why);
  EXPECT_TRUE(said.ends_with("No image for calibre: set [preview.images] calibre in the config")) << said;
  // Being turned off outranks the other reasons: the missing image from the step before is still
  // in place, yet is not mentioned.
  config.ebooks = false;
  EXPECT_EQ(render(std::get<EbookUnavailable>(choose_ebook_tool(config)).why),
            "E-books are turned off: Settings → Previews → E-books with calibre");
}

TEST(CalibreMeta, TheFirstNonEmptyValueWinsWithoutTheSortForm) {
  struct Case {
    const char* listing;
    const char* title;
    const char* author;
  };
  // A bracketed part at the end of the author is dropped, but a value that is nothing but brackets
  // is kept. An empty title does not count as found, so the second one is taken.
  const Case cases[] = {
      {"Title               : A Book\r\nAuthor(s)           : Jane Doe [Doe, Jane]\n", "A Book", "Jane Doe"},
      {"Title :\nTitle : Second\nAuthor(s) : Jane [Editor]\n", "Second", "Jane"},
      {"Author(s) : [Anonymous]\nno colon here\n", "", "[Anonymous]"},
  };
  for (const Case& c : cases) {
    const CalibreMeta meta = parse_calibre_meta(c.listing);
    EXPECT_EQ(meta.title, c.title) << c.listing;
    EXPECT_EQ(meta.author, c.author) << c.listing;
  }
  std::string late;
  for (int i = 0; i < 200; ++i) late += "Line : " + std::to_string(i) + "\n";
  EXPECT_EQ(parse_calibre_meta(late + "Title : Too late\n").title, "");
  // A title is cut to 500 characters.
  EXPECT_EQ(parse_calibre_meta("Title : " + std::string(600, 'a')).title.size(), 500u);
}

TEST(CalibreMeta, WithoutATitleInTheListingTheBooksOwnTitleIsTaken) {
  testing::ScratchDir scratch;
  // The smallest e-book the title can be read from: the container file names the package file, and
  // that holds the title.
  const auto book = [](std::string opf_title) {
    return testing::zip_bytes({
        {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"OPS/book.opf\"/></rootfiles></container>"},
        {"OPS/book.opf", "<package><metadata><dc:title>" + opf_title + "</dc:title></metadata><spine/></package>"},
    });
  };
  // Pushes the listing's title past the last line that is read, so the book's own must step in.
  std::string late;
  for (int i = 0; i < 200; ++i) late += "Line : " + std::to_string(i) + "\n";
  struct Case {
    std::string listing;
    std::string epub;
    std::string want;
  } cases[] = {
      {late + "Title : Too late\n", book("  Moby Dick\nor, The Whale "), "Moby Dick"},
      {"Title : From calibre\n", book("From the book"), "From calibre"},
      {"", book(std::string(600, 'b')), std::string(500, 'b')},
      {"", "not a zip at all", ""},
  };
  // The listing wins if it has a title. The book's own is trimmed, ends at its first line break
  // and is cut to 500 like the other. An unreadable book leaves the title empty but still gives an
  // output.
  for (const Case& c : cases) {
    const std::filesystem::path folder = scratch.path() / "out";
    // Each case starts with an empty folder, so no file of the case before can be picked up.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    testing::write_file(folder / "meta.txt", c.listing);
    testing::write_file(folder / "out.epub", c.epub);
    const std::optional<CalibreOutput> output = read_calibre_output(folder);
    ASSERT_TRUE(output) << c.want;
    EXPECT_EQ(output->meta.title, c.want);
  }
}

TEST_F(CalibreTest, AnAzw3BookIsNotConvertedToAzw3) {
  installed_calibre("printf book > \"$2\"");
  write(root / "k.azw3", "kindle");
  // The book's own format is missing from the targets offered.
  EXPECT_EQ(ebook_target_formats(root / "k.azw3"), (std::vector<std::string>{"epub", "pdf"}));
  const StopFlag stop;
  auto outcomes = convert_ebooks(config, {root / "k.azw3"}, "azw3", stop, {});
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_FALSE(outcomes[0].ok());
  EXPECT_EQ(render(outcomes[0].error()), "The book is in that format already");
  // calibre is installed here, yet never called: the refusal comes before any run.
  EXPECT_EQ(calibre_calls(), 0u);
}

}  // namespace
}  // namespace quendral
