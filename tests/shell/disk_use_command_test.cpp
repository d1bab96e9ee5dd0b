// `quendral --disk` run as the built program: the report of an empty cache,
// the refused forms, and clearing with its question, its rules for the
// store, the log and folders outside the program's own.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/owned_fd.h"
#include "core/store/open_store.h"
#include "core/store/store_connection.h"
#include "tests/support/end_helpers.h"
#include "tests/support/file_io.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Gives each test a home folder of its own inside a scratch folder and runs the program with HOME
// pointing there. Tests lay out files below cache_, call disk() and then compare exit status,
// output and what is left on disk. Changes to env_ count for the runs that follow them.
class DiskCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() / "h";
    cache_ = home_ / ".cache" / "quendral";
    fs::create_directories(cache_);
    env_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
    // The environment is put together from nothing, so sanitizer options have to be carried over
    // by hand to reach the program.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;
  }
  // Runs before scratch_ is destroyed, so helpers started for this home are ended while its
  // folders still exist.
  void TearDown() override { testing::end_helpers_of(home_); }

  // Takes what follows --disk on the command line, so an empty list asks for the report. The input
  // is what the program reads as the answer to its question.
  testing::ProgramOutcome disk(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "--disk");
    return testing::run_program(args, env_, scratch_.path(), input);
  }

  // Holds index.lock as a running helper does, for as long as it lives.
  OwnedFd hold_helper_lock() {
    // A flock belongs to the open file, so the program, opening index.lock itself, meets it as a
    // lock held by someone else. O_CLOEXEC keeps programs started later from inheriting the
    // descriptor and with it the lock. LOCK_NB makes a lock that is already taken fail the test
    // instead of hanging it.
    const int fd = ::open((cache_ / "index.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return OwnedFd(fd);
  }

  // A store with one file's text and one transcript.
  void make_store() {
    auto store = open_store(cache_ / "search.db");
    // A failed ASSERT leaves just this function; the calling test goes on, and its later counts
    // fail as well.
    ASSERT_TRUE(store.ok());
    auto connection = lock_store(**store);
    ASSERT_TRUE(connection->exec("INSERT INTO files(path, size, modified, has_text) VALUES('/x/a.txt', 5, 1, 1);"
                                 "INSERT INTO transcripts(path, size, modified, text, finished, asked) "
                                 "VALUES('/x/talk.ogg', 9, 1, 'hello there', 1, 1);")
                    .ok());
  }
  std::optional<std::int64_t> store_count(const std::string& table) {
    auto store = open_store(cache_ / "search.db");
    // No value differs from a count of 0, so a store that can't be opened fails a comparison with
    // 0 instead of passing as empty.
    if (!store.ok()) return std::nullopt;
    auto connection = lock_store(**store);
    return query_int(*connection, "SELECT count(*) FROM " + table);
  }

  testing::ScratchDir scratch_;
  fs::path home_;
  fs::path cache_;
  std::map<std::string, std::string> env_;
};

TEST_F(DiskCommandTest, EmptyCacheReportListsEveryOwnPlaceAtZero) {
  const auto r = disk({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("In Quendral's cache folder\n")) << r.out;
  // Sizes end at column 28 and names start at column 30: 2 blanks, "store", 18 blanks and "0 B"
  // make 28, then two more blanks. The path below is indented by the same 30.
  EXPECT_NE(r.out.find("\n  store" + std::string(18, ' ') + "0 B  search.db\n" + std::string(30, ' ') +
                       (cache_ / "search.db").string() + "\n"),
            std::string::npos)
      << r.out;
  for (const char* label : {"  index.bin\n", "  previews/\n", "  peek/\n", "  libreoffice-profile/\n", "  helper.log\n",
                            "  clamav/\n"})
    EXPECT_NE(r.out.find(std::string(" 0 B") + label), std::string::npos) << label << r.out;
  // Folders of the inside kind and models get no row while there are none, unlike the fixed places
  // above, which are listed even at zero.
  EXPECT_EQ(r.out.find("\n  inside "), std::string::npos);
  EXPECT_EQ(r.out.find("Built-in models"), std::string::npos);
  EXPECT_NE(r.out.find(std::string(30, ' ') + "Clearing it: made again the next time each file is shown\n"),
            std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n\nBuilt again on their own: 0 B, quendral --disk clear rebuildable\n")) << r.out;
}

TEST_F(DiskCommandTest, SizesAndInsideFoldersAreCounted) {
  fs::create_directories(cache_ / "previews" / "a");
  // 10240 bytes are 10 times 1024, shown as 10.0 KB.
  write_file(cache_ / "previews" / "a" / "page.pdf", std::string(10240, 'p'));
  fs::create_directories(cache_ / "inside-77");
  fs::create_directories(cache_ / "inside-123");
  write_file(cache_ / "helper.log", "started\n");
  const auto r = disk({});
  ASSERT_EQ(r.status, 0) << r.err;
  // The inside folders share one row. Below it inside-123 comes first although 77 is the smaller
  // number and was made first: the names are ordered as text.
  EXPECT_NE(r.out.find("  previews         " + std::string("  10.0 KB  previews/\n")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  inside                 0 B  inside-\u2026/\n" + std::string(30, ' ') +
                       (cache_ / "inside-123").string() + "\n"),
            std::string::npos)
      << r.out;
  // The log is not built again on its own, so it is left out of the sum.
  EXPECT_TRUE(r.out.ends_with("Built again on their own: 10.0 KB, quendral --disk clear rebuildable\n")) << r.out;
}

TEST_F(DiskCommandTest, ModelsAreListedAndHandedToTheModelsCommand) {
  fs::create_directories(cache_ / "models" / "whisper");
  write_file(cache_ / "models" / "whisper" / "ggml-base.bin", std::string(10, 'w'));
  const auto r = disk({});
  ASSERT_EQ(r.status, 0) << r.err;
  // A model has one line more than other places, with its purpose and state. The columns are the
  // same: 2 blanks, "whisper", 15 blanks and "10 B" end at 28.
  EXPECT_NE(r.out.find("\n\nBuilt-in models\n  whisper" + std::string(15, ' ') + "10 B  Whisper\n" + std::string(30, ' ') +
                       (cache_ / "models" / "whisper").string() + "\n" + std::string(30, ' ') +
                       "for transcripts of speech \u00b7 10 B \u00b7 not in use \u00b7 not loaded \u00b7 not used yet\n"),
            std::string::npos)
      << r.out;
  // The models command deletes it, as it would have been asked itself.
  const auto cleared = disk({"clear", "whisper"});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  // The whole output is compared, so this also shows that no question is printed before the model
  // goes.
  EXPECT_EQ(cleared.out, "Deleted Whisper: 10 B freed.\n");
  EXPECT_FALSE(fs::exists(cache_ / "models" / "whisper"));
}

// Every image is asked of the runtime, all of them at once; the report
// lists the ones it has, each with its size, and leaves out the others.
TEST_F(DiskCommandTest, ImagesTheRuntimeHasAreListedWithTheirSizes) {
  const fs::path bin = scratch_.path() / "bin";
  fs::create_directories(bin);
  // A fake docker that answers one form of call, with the image reference as fifth argument, and
  // prints a size in bytes. Any other call fails, so a change to the program's command line shows
  // up here as missing images.
  write_file(bin / "docker",
             "#!/bin/sh\n"
             "[ \"$1 $2 $3 $4\" = 'image inspect --format {{.Size}}' ] || exit 1\n"
             "case \"$5\" in\n"
             "  docker.io/linuxserver/calibre:*) echo 2097152 ;;\n"
             "  docker.io/apache/tika:*) echo 3072 ;;\n"
             "  *) echo \"Error: No such image: $5\" >&2; exit 1 ;;\n"
             "esac\n");
  fs::permissions(bin / "docker", fs::perms::owner_all);
  // The fake has to come first in PATH, or a docker installed on the machine would answer instead.
  env_["PATH"] = bin.string() + ":/usr/bin:/bin";
  // The images the user named; a built-in one counts only once it is named.
  fs::create_directories(home_ / ".config" / "quendral");
  // Three images are named, but the script knows no ffmpeg image, so two rows are expected.
  write_file(home_ / ".config" / "quendral" / "config.toml",
             "[preview.images]\ntika = \"docker.io/apache/tika:4.1.0\"\n"
             "calibre = \"docker.io/linuxserver/calibre:9.16.0\"\nffmpeg = \"docker.io/mwader/static-ffmpeg:latest\"\n");
  const auto r = disk({});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each image the runtime has is one line: its reference, then its size.
  std::vector<std::string> images;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  docker.io/") || line.starts_with("  ghcr.io/")) images.push_back(line);
  ASSERT_EQ(images.size(), 2u) << r.out;
  // Sorting makes the checks independent of the order in the report: apache comes before
  // linuxserver.
  std::sort(images.begin(), images.end());
  EXPECT_TRUE(images[0].starts_with("  docker.io/apache/tika:4.")) << images[0];
  // 3072 bytes are still shown in bytes, while 10240 in another test become 10.0 KB. The 2097152
  // of the other image are 2 times 1024 times 1024, so 2.0 MB. Nothing follows the size but the
  // two blanks before the empty name column.
  EXPECT_TRUE(images[0].ends_with(" 3072 B  ")) << images[0];
  EXPECT_TRUE(images[1].starts_with("  docker.io/linuxserver/calibre:9.")) << images[1];
  EXPECT_TRUE(images[1].ends_with(" 2.0 MB  ")) << images[1];
}

TEST_F(DiskCommandTest, RefusedFormsAndNames) {
  // The names offered for an empty cache. Names such as inside, whisper and tectonic, which other
  // tests clear once their folders exist, are not among them.
  const std::string names = "store, index, previews, peek, libreoffice, log, clamav, images, rebuildable";
  // A wrong form is quoted with all its words and answered with the forms; a right form with an
  // unknown name is quoted by that name and answered with the names. The texts here lack the
  // program's prefix and the line end, which the loop adds.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"foo"}, "unknown value foo for --disk: it takes clear NAME, clear rebuildable"},
      {{"clear"}, "unknown value clear for --disk: it takes clear NAME, clear rebuildable"},
      {{"clear", "a", "b"}, "unknown value clear a b for --disk: it takes clear NAME, clear rebuildable"},
      {{"clear", "nope"}, "unknown value nope for --disk clear: it takes " + names},
      {{"clear", "images"}, "unknown value images for --disk clear: it takes " + names},
  };
  for (const auto& c : cases) {
    const auto r = disk(c.args);
    // A refusal is status 2 with nothing on standard output, so the message can't be mistaken for
    // a report.
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_EQ(r.err, "quendral: " + c.err + "\n");
  }
}

TEST_F(DiskCommandTest, OutsideFolderGoesOnlyAfterASingleYesLetter) {
  const fs::path tex = scratch_.path() / "tectonic";
  const fs::path other = scratch_.path() / "other-cache";
  fs::create_directories(tex / "pkgs");
  fs::create_directories(other);
  // 20000 bytes divided by 1024 are 19.53, shown as 19.5 KB.
  write_file(tex / "pkgs" / "latex.fmt", std::string(20000, 'x'));
  write_file(scratch_.path() / "a-file", "x");
  // Only the two folders may be listed: never the home folder, the root,
  // what lies above the cache folder, a relative path or a plain file.
  write_file(cache_ / "made-outside.txt", tex.string() + "\r\n" + home_.string() + "\n/\n" +
                                              (home_ / ".cache").string() + "\nrelative/x\n" +
                                              (scratch_.path() / "a-file").string() + "\n" + other.string() + "\n");
  const auto report = disk({});
  ASSERT_EQ(report.status, 0);
  // The tectonic line in the list ends in "\r\n", yet the path is expected without the "\r": both
  // kinds of line end are read.
  EXPECT_NE(report.out.find("Outside Quendral's folder, caused by it\n  tectonic           19.5 KB  Tectonic\n" +
                            std::string(30, ' ') + tex.string() + "\n"),
            std::string::npos)
      << report.out;
  EXPECT_EQ(report.out.find(std::string(30, ' ') + home_.string() + "\n"), std::string::npos) << report.out;

  // "yes" begins with the right letter but is longer than one, so it counts as a no. Declining is
  // no error: the status is 0 and the output stops after the question.
  const auto refused = disk({"clear", "tectonic"}, "yes\n");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, "This goes:\n  " + tex.string() + "  19.5 KB\n[y/N] ");
  EXPECT_TRUE(fs::exists(tex / "pkgs" / "latex.fmt"));

  // Blanks around the letter are ignored, and a capital J is a yes just as y is.
  const auto cleared = disk({"clear", "tectonic"}, " J \n");
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_TRUE(cleared.out.ends_with("[y/N] Tectonic cleared: 19.5 KB freed.\n")) << cleared.out;
  EXPECT_FALSE(fs::exists(tex));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(home_));
  // Just the line of the cleared folder is taken out of the list. The others stay in their order,
  // even those that the report refuses to show.
  EXPECT_EQ(read_file(cache_ / "made-outside.txt"), home_.string() + "\n/\n" + (home_ / ".cache").string() +
                                                        "\nrelative/x\n" + (scratch_.path() / "a-file").string() +
                                                        "\n" + other.string() + "\n");
}

TEST_F(DiskCommandTest, ClearingNeverFollowsALink) {
  const fs::path mine = scratch_.path() / "mine";
  fs::create_directories(mine);
  write_file(mine / "thesis.tex", "keep me");
  // Two cases of a link: here the place to clear is itself a link, further down a link lies inside
  // the folder to clear. In both the link has to go and its target has to stay.
  fs::create_directory_symlink(mine, cache_ / "previews");
  const fs::path tex = scratch_.path() / "tectonic";
  fs::create_directories(tex);
  fs::create_directory_symlink(mine, tex / "linked");
  write_file(cache_ / "made-outside.txt", tex.string() + "\n");

  EXPECT_EQ(disk({"clear", "previews"}).status, 0);
  EXPECT_EQ(disk({"clear", "tectonic"}, "y\n").status, 0);
  // Looks at the link itself. fs::exists would follow it and also say no for a link left behind
  // whose target is gone.
  EXPECT_FALSE(testing::exists_nofollow(cache_ / "previews"));
  EXPECT_FALSE(fs::exists(tex));
  EXPECT_EQ(read_file(mine / "thesis.tex"), "keep me");
}

TEST_F(DiskCommandTest, LogIsEmptiedInPlaceAndRebuildableLeavesIt) {
  write_file(cache_ / "helper.log", std::string(300, 'l'));
  fs::create_directories(cache_ / "peek" / "123");
  write_file(cache_ / "peek" / "123" / "a.txt", std::string(1000, 'a'));
  write_file(cache_ / "index.bin", std::string(2000, 'i'));

  const auto log = disk({"clear", "log"});
  EXPECT_EQ(log.status, 0) << log.err;
  EXPECT_EQ(log.out, "helper.log cleared: 300 B freed.\n");
  ASSERT_TRUE(fs::exists(cache_ / "helper.log"));
  // The log is cut to zero length where other places are removed, so the file has to be there
  // still.
  EXPECT_EQ(fs::file_size(cache_ / "helper.log"), 0u);

  // New content for the second half: it shows that clearing everything rebuildable leaves the log
  // alone.
  write_file(cache_ / "helper.log", "kept");
  const auto all = disk({"clear", "rebuildable"});
  EXPECT_EQ(all.status, 0) << all.err;
  // 1000 bytes from peek and 2000 from index.bin; with the 4 bytes of the log it would be 3004.
  EXPECT_EQ(all.out, "Cleared: 3000 B freed.\n");
  EXPECT_FALSE(fs::exists(cache_ / "peek"));
  EXPECT_FALSE(fs::exists(cache_ / "index.bin"));
  EXPECT_EQ(read_file(cache_ / "helper.log"), "kept");
}

TEST_F(DiskCommandTest, StoreKeepsItsTranscriptsWithoutAHelper) {
  make_store();
  const auto r = disk({"clear", "store"});
  EXPECT_EQ(r.status, 0) << r.err;
  // How many bytes are freed depends on how SQLite lays out the file, so just the start of the
  // line is compared.
  EXPECT_TRUE(r.out.starts_with("search.db cleared: ")) << r.out;
  EXPECT_EQ(store_count("files"), 0);
  // Clearing the store drops the rows about files but keeps the transcripts, so the database file
  // itself can't simply be deleted.
  EXPECT_EQ(store_count("transcripts"), 1);
}

TEST_F(DiskCommandTest, UnderARunningHelperNothingItUsesIsRemoved) {
  // Even with search inside files off, the store stays the helper's.
  fs::create_directories(home_ / ".config" / "quendral");
  write_file(home_ / ".config" / "quendral" / "config.toml", "[search]\ntext = false\n");
  make_store();
  const fs::path fresh = cache_ / "inside-1";
  const fs::path old = cache_ / "inside-2";
  fs::create_directories(fresh);
  fs::create_directories(old);
  const std::time_t two_days_ago = std::time(nullptr) - 2 * 86400;
  // Access and modification time are both set back. This has to come after the folder is made, and
  // a file put into it later would make it look new again.
  const struct timespec times[2] = {{two_days_ago, 0}, {two_days_ago, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  // Has to be held before the first run and until the last one: without it the program would clear
  // the store itself, as in the test before.
  const OwnedFd lock = hold_helper_lock();

  const auto cleared = disk({"clear", "store"});
  // Leaving the store to the helper is not an error, so the status alone says nothing; the row
  // count below shows that the data is still there.
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_TRUE(fs::exists(cache_ / "search.db"));
  EXPECT_EQ(store_count("files"), 1);
  // With the lock held, age decides: the folder of two days ago goes, the one just made stays, as
  // a helper may still be working in it.
  EXPECT_EQ(disk({"clear", "inside"}).status, 0);
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(old));
}

}  // namespace
}  // namespace quendral
