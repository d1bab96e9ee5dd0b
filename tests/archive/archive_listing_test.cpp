/*
 * Checks how archives are recognised, listed and remembered. The first tests feed small values
 * straight to the parsers of names, seek files, cached listings, zip directories and mailboxes;
 * the later ones build real archives with shell tools and list them through list_archive_members
 * or archive_entries_cached. Listing a compressed tar also writes files to a cache folder, so the
 * fixtures point the environment at a scratch home. CompressedRestarts then shows that decoding
 * can resume at recorded points with the same bytes. The tests need tar, zip, pbzip2, zstd and
 * b3sum.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/archive/access_points.h"
#include "core/archive/archive_listing.h"
#include "core/archive/archive_reader.h"
#include "core/archive/listing_cache.h"
#include "core/archive/listing_memory.h"
#include "core/archive/mailbox_member_names.h"
#include "core/archive/seek_file.h"
#include "core/archive/sevenz_listing.h"
#include "core/zip/zip_directory.h"
#include "core/i18n/render.h"
#include "core/places/archive_places.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

// Replaces the whole file. The stream closes when the function returns, so a reader or a shell
// command started afterwards sees all the bytes.
void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, without an error.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the status of the shell, 0 when the command succeeded. The callers put paths in unquoted,
// so these must not contain spaces or shell characters.
int run(const std::string& command) { return std::system(command.c_str()); }

// The kind comes from the end of the name alone, in any letter case, and none of these files
// exists. Of a split 7z only part .001 stands for the archive, and a name that is nothing but
// ".iso" is a hidden file, not a disk image.
TEST(ArchiveKinds, NamesTellTheKind) {
  EXPECT_EQ(archive_kind_of("/x/Backup.TAR.GZ"), ArchiveKind::TarGz);
  EXPECT_EQ(archive_kind_of("notes.Zip"), ArchiveKind::Zip);
  EXPECT_EQ(archive_kind_of("comic.CBZ"), ArchiveKind::Zip);
  EXPECT_EQ(archive_kind_of("mail.mbox"), ArchiveKind::Mailbox);
  EXPECT_EQ(archive_kind_of("mail.mbx"), std::nullopt);
  EXPECT_EQ(archive_kind_of("set.7z.001"), ArchiveKind::SevenZ);
  EXPECT_EQ(archive_kind_of("set.7z.002"), std::nullopt);
  EXPECT_TRUE(is_split_7z_first_part("/x/SET.7Z.001"));
  EXPECT_FALSE(disk_image_suffix_of_name(".iso"));
  EXPECT_TRUE(disk_image_suffix_of_name("x.ISO"));
}

// The file's name and its being a regular file decide, not its content: a.zip holds a single
// letter and is still split off, with "x/y.txt" as the member. A folder named b.zip is a folder,
// an existing file of another kind ends the search, and a path with no archive in it gives
// nothing.
TEST(ArchiveKinds, SplitStopsAtTheFirstThingThatExists) {
  ScratchDir dir;
  write_bytes(dir / "a.zip", "x");
  write_bytes(dir / "a.txt", "x");
  fs::create_directories(dir / "b.zip" / "c");
  auto services = std::make_shared<ArchivePlaces>();
  auto whole = services->split_archive_path(dir / "a.zip" / "x" / "y.txt");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->archive, dir / "a.zip");
  EXPECT_EQ(whole->member, "x/y.txt");
  EXPECT_EQ(services->split_archive_path(dir / "a.zip")->member, "");
  EXPECT_FALSE(services->split_archive_path(dir / "a.txt" / "x"));
  EXPECT_FALSE(services->split_archive_path(dir / "b.zip" / "c"));
  EXPECT_FALSE(services->split_archive_path(dir / "missing" / "x"));
}

// Two calls in a row must give two different folders, each open to its owner only, since unpacked
// files may be private.
TEST(ArchiveTemp, FoldersAreNewAndNumbered) {
  ScratchDir dir;
  ScopedEnv env;
  // Keeps the new folders inside the scratch directory, which the test removes.
  env.set("TMPDIR", dir.path().string());
  auto a = archive_temp_dir();
  auto b = archive_temp_dir();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(testing::mode_of(*a), 0700u);
}

// The recorder holds at most 1024 points. The 1025 offered here lie 4 MiB apart and are numbered
// by their compressed position; once the list is full the odd ones go, leaving 2, 4, up to 1024,
// which is 512 points, and the spacing doubles to 8 MiB. A text of any length thus keeps a
// bounded, evenly spread list.
TEST(AccessPoints, ThinningKeepsEverySecondPoint) {
  AccessPointRecorder r;
  r.spacing = r.next_due = 4u << 20;
  r.limit = 1024;
  for (std::uint64_t i = 1; i <= 1025; ++i) add_access_point(r, AccessPoint{{}, i, i * (4u << 20), 0, 0});
  ASSERT_EQ(r.points->size(), 512u);
  EXPECT_EQ(r.spacing, 8u << 20);
  EXPECT_EQ((*r.points)[0].compressed, 2u);
  EXPECT_EQ(r.points->back().compressed, 1024u);
}

// A seek file is either taken whole or not at all, because one wrong point would make a restart
// produce wrong bytes. The two points have rising positions, one with a window and one without,
// and must read back unchanged.
TEST(SeekFile, DamagedFilesAreIgnoredWhole) {
  std::vector<AccessPoint> points{{std::vector<std::uint8_t>(100, 'a'), 10, 5000, 3, 5},
                                  {{}, 20, 9000, 0, 0}};
  const std::string good = seek_file_bytes(points);
  auto back = parse_seek_file(good);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].window, points[0].window);
  EXPECT_EQ((*back)[0].bits, 3);

  std::string three = good;
  // The count follows the 8 bytes of the magic, lowest byte first, so setting byte 8 is enough to
  // change it.
  three[8] = 3;  // a count of 3 over two records
  std::string bits8 = good;
  // Records start at byte 12, after the magic and the count, and the bit count comes after two
  // 8-byte positions. It tells how far into a byte a point lies, so 7 is the largest valid value
  // and 8 must be refused.
  bits8[12 + 16] = 8;
  auto falling = points;
  // The second point now lies at 100, before the first at 5000; positions have to rise for the
  // search in choose_access_point to work.
  falling[1].decompressed = 100;
  for (const std::string& bad : {three, bits8, seek_file_bytes(falling), std::string("QNSEEK1\n")})
    EXPECT_FALSE(parse_seek_file(bad)) << bad.size();
  // The length is given because the literal contains zero bytes. A count of 0 is a valid file
  // without points, unlike the bare magic in the list above, which lacks the count.
  EXPECT_TRUE(parse_seek_file(std::string("QNSEEK1\n\0\0\0\0", 12)));

  // The choice is the last point at or before the wanted position: 9000 is met exactly, 8999 falls
  // back to 5000, and before the first point there is none, so reading has to start at the
  // beginning.
  EXPECT_EQ(choose_access_point(*back, 9000)->decompressed, 9000u);
  EXPECT_EQ(choose_access_point(*back, 8999)->decompressed, 5000u);
  EXPECT_FALSE(choose_access_point(*back, 4999));
}

// The reader is strict about what it needs and lenient about the rest: an unknown key is passed
// over, but a missing or repeated key, a number out of range or text after the list makes the
// whole cache count as absent.
TEST(ListingCacheFile, EscapesReadBackAndDamageGivesNone) {
  std::vector<Listed> records{{"a \"q\" \\ b\nc", 5, false, 7, 512}, {"dir", 0, true, 0, 0}};
  const std::string text = listing_cache_text(records);
  // The search begins at the first "size" key because the name before it contains spaces of its
  // own. From there on the text must be compact, with no space after a colon or comma.
  EXPECT_EQ(text.find(' ', text.find("\"size\"")), std::string::npos);
  auto back = parse_listing_cache(text);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].name, records[0].name);
  EXPECT_EQ((*back)[1].dir, true);
  EXPECT_TRUE(parse_listing_cache("[]")->empty());
  EXPECT_TRUE(parse_listing_cache(R"([{"name":"a","size":1,"dir":false,"modified":0,"at":0,"x":"y"}])"));
  // A key written with an escape is the same key.
  auto escaped = parse_listing_cache(R"([{"n\u0061me":"a\tb","size":1,"dir":false,"modified":0,"at":0}])");
  ASSERT_TRUE(escaped);
  EXPECT_EQ((*escaped)[0].name, "a\tb");
  // In order: the key "at" is missing, "name" comes twice, the size is 2 to the power of 64 and so
  // one more than 64 unsigned bits can hold, and something follows the closing bracket.
  for (const char* bad : {R"([{"name":"a","size":1,"dir":false,"modified":0}])",
                          R"([{"name":"a","name":"b","size":1,"dir":false,"modified":0,"at":0}])",
                          R"([{"name":"a","size":18446744073709551616,"dir":false,"modified":0,"at":0}])",
                          R"([] x)"})
    EXPECT_FALSE(parse_listing_cache(bad)) << bad;
}

// A date that does not exist gives 0, the value for an unknown time, and is not rolled over to 1
// March. The first number packs the years since 1980, the month and the day, the second has the
// hour in its top five bits.
TEST(ZipDirectory, NamesAndTimes) {
  EXPECT_EQ(cp437_to_utf8("\x81"), "ü");
  // 30 February 2020, 12:00.
  EXPECT_EQ(dos_time_to_unix(std::pair<std::uint16_t, std::uint16_t>(((2020 - 1980) << 9) | (2 << 5) | 30, 12 << 11)), 0u);
  EXPECT_EQ(dos_time_to_unix(std::nullopt), 0u);
  EXPECT_FALSE(read_zip_directory_bytes("", 10));
}

// A member's name is made of its number, date, sender and subject, so that the files sort in the
// order of the box. Splitting comes first, and the names are then built from the headers found.
TEST(MailboxFolder, MembersAreNamedFromTheirHeaders) {
  ScratchDir dir;
  const std::string box =
      "From a@b Tue Mar  5 10:00:00 2024\nFrom: Ann <ann@x>\nSubject: Hi: you?\nDate: Tue, 05 Mar 2024 10:00:00 "
      "+0000\n\nbody\nFrom b@c Wed Mar  6 11:00:00 2024\nSubject:\n\n";
  write_bytes(dir / "mail.mbox", box);
  auto messages = split_mbox_messages((dir / "mail.mbox").string());
  ASSERT_TRUE(messages) << render(messages.error());
  ASSERT_EQ((*messages)->size(), 2u);
  // The index counts from 0 and the name from 1, padded to the given width. The colon and the
  // question mark of the subject become underscores.
  EXPECT_EQ(mailbox_member_name(0, 3, (**messages)[0]), "001 2024-03-05 - Ann - Hi_ you_.eml");
  // With no sender, no date and an empty subject only the number is left; the separators between
  // the parts go with them.
  EXPECT_EQ(mailbox_member_name(6, 3, (**messages)[1]), "007 .eml");
  // 1500 messages need four digits. The box of two messages listed below still gets three, so the
  // width does not drop to what the count alone would need.
  EXPECT_EQ(mailbox_number_width(1500), 4u);
  // The offset points past the separator line "From a@b ..." to the first real header, so the
  // separator is not part of the extracted message.
  EXPECT_EQ(box.substr((**messages)[0].offset, 5), "From:");

  // The folder the panel shows: the same names, each message's size.
  auto listed = list_archive_members(dir / "mail.mbox", std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listed) << render(listed.error());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].path, "001 2024-03-05 - Ann - Hi_ you_.eml");
  EXPECT_EQ((*listed)[0].size, (**messages)[0].size);
}

// A plain path is relative and has no empty, "." or ".." part. A trailing slash counts as an empty
// part, so folders have to be named without one.
TEST(MemberPaths, PlainPaths) {
  for (const char* ok : {"a", "a/b", "a b/c"}) EXPECT_TRUE(is_plain_member_path(ok)) << ok;
  for (const char* bad : {"", "/a", "a//b", "a/", "./a", "a/../b"}) EXPECT_FALSE(is_plain_member_path(bad)) << bad;
}

// Gives each test a small source tree, a folder for its archives and a home of its own. The
// environment member is declared last and so destroyed first, while the scratch directories still
// exist.
class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.only_home(home_.path().string());
    // The listing cache goes below this folder, so a test neither reads nor leaves files in the
    // cache of the user who runs it.
    env_.set("XDG_CACHE_HOME", (home_ / "cache").string());
    fs::create_directories(src_.path() / "docs");
    write_bytes(src_ / "docs/a.txt", "hello");
    write_bytes(src_ / "b.txt", std::string(3000, 'b'));
  }
  ScratchDir home_, src_, out_;
  ScopedEnv env_;
};

// Listing one more archive brings the folder to 301 listings, of which the newest 256 stay. The 45
// oldest, numbers 0 to 44, go together with their seek files, which leaves 300 - 45 = 255 of
// those.
TEST_F(ArchiveFiles, ListingCacheFolderKeepsTheNewest) {
  const fs::path folder = home_ / "cache/quendral/archive-index";
  fs::create_directories(folder);
  // 300 listings with their seek files, the oldest first.
  for (int i = 0; i < 300; ++i) {
    char key[40];
    // Padded to 32 digits, the number has the length of a real cache key, so the files look like
    // genuine entries.
    std::snprintf(key, sizeof key, "%032d", i);
    write_bytes(folder / (std::string(key) + ".json"), "[]");
    write_bytes(folder / (std::string(key) + ".seek"), "QNSEEK1\n");
    // Number 0 is 1000 hours old and number 299 only 701, so age follows the number. Only the
    // listings are dated: the seek files are all fresh, and they have to go with their listing,
    // not by their own age.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1000 - i);
    fs::last_write_time(folder / (std::string(key) + ".json"), when);
  }
  const fs::path archive = out_ / "x.tar.gz";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -czf " + archive.string() + " b.txt"), 0);
  ASSERT_TRUE(list_archive_members(archive, std::nullopt, kNoListingLimit));
  std::size_t listings = 0, seeks = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    // The comparison adds 1 for a match and 0 otherwise.
    listings += e.path().extension() == ".json";
    seeks += e.path().extension() == ".seek";
  }
  EXPECT_EQ(listings, 256u);
  EXPECT_EQ(seeks, 255u);  // the new archive is too small for restart points
  EXPECT_FALSE(fs::exists(folder / "00000000000000000000000000000044.json"));
  EXPECT_TRUE(fs::exists(folder / "00000000000000000000000000000045.json"));
  EXPECT_FALSE(fs::exists(folder / "00000000000000000000000000000044.seek"));
}

// The same tree is packed with each compressor, which tar picks by the suffix because of -a, and
// the listing must be the same each time. The members keep the order of the archive.
TEST_F(ArchiveFiles, EveryTarKindListsTheSameMembers) {
  for (const char* name : {"x.tar", "x.tar.gz", "x.tar.bz2", "x.tar.xz", "x.tar.zst"}) {
    const fs::path archive = out_ / name;
    ASSERT_EQ(run("tar -C " + src_.path().string() + " -caf " + archive.string() + " ./docs b.txt"), 0) << name;
    auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
    ASSERT_TRUE(listing) << name << ": " << listing.error().debug_text();
    std::vector<std::string> paths;
    for (const auto& e : *listing) paths.push_back(e.path + (e.is_folder ? "/" : ""));
    // The folder was packed as "./docs", so this also shows that a leading "./" is removed from
    // the names.
    EXPECT_EQ(paths, (std::vector<std::string>{"docs/", "docs/a.txt", "b.txt"})) << name;
  }
}

// The cache file is found by a key made from the path and the facts of the file, so a changed or
// replaced archive gets a new key and its old listing is no longer used. The test works the key
// out independently and compares.
TEST_F(ArchiveFiles, CompressedTarLeavesItsCacheUnderTheArchiveKey) {
  const fs::path archive = out_ / "x.tar.gz";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -czf " + archive.string() + " docs b.txt"), 0);
  ASSERT_TRUE(list_archive_members(archive, std::nullopt, kNoListingLimit));
  auto file = listing_cache_file(archive);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), home_ / "cache/quendral/archive-index");
  const std::string text = read_bytes(*file);
  EXPECT_EQ(text.substr(0, 10), "[{\"name\":\"");
  EXPECT_NE(text.find("\"at\":"), std::string::npos);

  // The key is BLAKE3 of "1", the path and the file facts, cut to 16 bytes.
  struct stat st {};
  ASSERT_EQ(::stat(archive.c_str(), &st), 0);
  std::string key = "1" + archive.string();
  // Appends the lowest n bytes of the value, lowest first: a size of 300 with n = 8 gives 2C 01
  // and six zero bytes. The order of the calls below is part of the key, and so are their widths.
  auto put = [&](unsigned __int128 v, int n) {
    for (int i = 0; i < n; ++i) key.push_back(static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i))));
  };
  put(st.st_size, 8);
  put(st.st_dev, 8);
  put(st.st_ino, 8);
  // The time counts in nanoseconds as one 16-byte number; widening before the multiplication keeps
  // it from overflowing.
  put(static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u + st.st_mtim.tv_nsec, 16);
  write_bytes(out_ / "key.bin", key);
  FILE* b3 = ::popen(("b3sum --no-names -l 16 " + (out_ / "key.bin").string()).c_str(), "r");
  ASSERT_NE(b3, nullptr);
  char hex[64] = {};
  ASSERT_NE(std::fgets(hex, sizeof hex, b3), nullptr);
  ::pclose(b3);
  // 16 bytes of hash are 32 hexadecimal digits; the cut removes the line break that b3sum prints
  // after them.
  EXPECT_EQ(file->stem().string(), std::string(hex).substr(0, 32));

  // A listing limited below the member count writes nothing.
  const fs::path other = out_ / "y.tar.gz";
  fs::copy_file(archive, other);
  // The archive has three members, docs, docs/a.txt and b.txt, so a limit of 2 stops early. Such a
  // partial listing must not be stored, or it would later pass for the complete one.
  ASSERT_TRUE(list_archive_members(other, std::nullopt, 2));
  EXPECT_FALSE(fs::exists(*listing_cache_file(other)));
}

// Reads a stream to its end.
std::string drain(ByteStream& stream) {
  std::string out;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    auto n = stream.read(buf);
    EXPECT_TRUE(n) << n.error().debug_text();
    // A read of 0 bytes is the end. A failed read also ends the loop, after the check above has
    // marked the test as failed, and returns what was read up to then.
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<char*>(buf.data()), *n);
  }
}

// Adds a file large enough for several restart points and a helper that tries each of them. The
// tests differ in the compressor and in how many points they expect at least.
class CompressedRestarts : public ArchiveFiles {
 protected:
  void SetUp() override {
    // Must come first: it sets up the scratch home and the small files.
    ArchiveFiles::SetUp();
    // About 20 MiB of varied text, so that the compressors cut many blocks.
    std::ofstream big(src_ / "big.txt");
    // The widening matters, since 900,000 times 7919 is about 7.1 billion and does not fit an int.
    for (int i = 0; i < 900000; ++i) big << "line " << static_cast<long long>(i) * 7919 % 100003 << " of the big file\n";
  }
  // Every point recorded while the whole archive is read restarts to the
  // bytes a full decode gives there.
  void expect_restarts_match(const fs::path& archive, ArchiveKind kind, std::size_t at_least) {
    // The reader fills this recorder while it is read, so the points are complete only after the
    // stream has been drained to its end.
    auto recorder = recorder_for(kind);
    auto stream = open_archive_reader(archive, kind, recorder);
    ASSERT_TRUE(stream);
    const std::string whole = drain(**stream);
    ASSERT_GT(whole.size(), 20u << 20);
    // Without a lower bound the loop below could pass by having no point to try.
    ASSERT_GE(recorder->points->size(), at_least);
    // The points take the way through the seek file format and back, so the restarts use what a
    // stored file would give, windows and bit positions included.
    auto saved = parse_seek_file(seek_file_bytes(*recorder->points));
    ASSERT_TRUE(saved);
    for (const AccessPoint& p : *saved) {
      auto restarted = restart_archive_reader(archive, kind, p);
      ASSERT_TRUE(restarted) << restarted.error().debug_text();
      const std::string rest = drain(**restarted);
      ASSERT_EQ(rest.size(), whole.size() - p.decompressed) << p.decompressed;
      // The texts are compared as a truth value, because comparing them with EXPECT_EQ would print
      // megabytes on a mismatch. The sizes are checked first to give a readable failure.
      EXPECT_TRUE(rest == whole.substr(p.decompressed)) << p.decompressed;
    }
  }
};

// Gzip has no independent blocks, so a point needs the window of text before it to go on. The
// second half shows which checks still apply after a restart.
TEST_F(CompressedRestarts, GzipPointsRestartToTheSameBytes) {
  const fs::path archive = out_ / "big.tar.gz";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -czf " + archive.string() + " big.txt"), 0);
  expect_restarts_match(archive, ArchiveKind::TarGz, 3);

  // A restart inside a member whose trailer is damaged does not fail there.
  std::string bytes = read_bytes(archive);
  // The last 8 bytes of a gzip file are the checksum and the length of the text, so this damages
  // the checksum and leaves all the packed data intact.
  bytes[bytes.size() - 8] ^= 0x55;
  write_bytes(out_ / "bad.tar.gz", bytes);
  auto recorder = recorder_for(ArchiveKind::TarGz);
  auto full = open_archive_reader(out_ / "bad.tar.gz", ArchiveKind::TarGz, recorder);
  ASSERT_TRUE(full);
  std::vector<std::uint8_t> buf(1 << 16);
  // Starts at 1 only so that the loop is entered; it runs until the end of the stream or an error.
  Result<std::size_t> n = std::size_t{1};
  while (n && *n > 0) n = (*full)->read(buf);
  EXPECT_FALSE(n);  // the whole read checks the trailer
  ASSERT_FALSE(recorder->points->empty());
  // The points gathered before the failure stay usable. A decoder that starts in the middle has
  // not seen the earlier text and cannot verify a checksum over all of it, so drain must reach the
  // end without an error.
  auto restarted = restart_archive_reader(out_ / "bad.tar.gz", ArchiveKind::TarGz, recorder->points->back());
  ASSERT_TRUE(restarted);
  drain(**restarted);
}

// pbzip2 packs pieces independently of each other, so a point needs no earlier text. The command
// replaces big.tar with big.tar.bz2.
TEST_F(CompressedRestarts, Pbzip2PointsRestartToTheSameBytes) {
  const fs::path tar = out_ / "big.tar";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -cf " + tar.string() + " big.txt && pbzip2 -q " + tar.string()), 0);
  const fs::path archive = out_ / "big.tar.bz2";
  expect_restarts_match(archive, ArchiveKind::TarBz2, 3);
  auto recorder = recorder_for(ArchiveKind::TarBz2);
  auto stream = open_archive_reader(archive, ArchiveKind::TarBz2, recorder);
  ASSERT_TRUE(stream);
  drain(**stream);
  EXPECT_EQ(recorder->points->front().decompressed, 0u);  // the first block of the file
  // The first point lies at the very start, and the next one only after at least 4 MiB of text:
  // not every block becomes a point.
  EXPECT_GE((*recorder->points)[1].decompressed, 4u << 20);
}

TEST_F(CompressedRestarts, ZstdFramesAreRestartPoints) {
  const fs::path tar = out_ / "big.tar";
  // Frames of 4 MiB each, one after another.
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -cf " + tar.string() + " big.txt && cd " + out_.path().string() +
                " && split -b 4194304 big.tar part. && for f in part.*; do zstd -q \"$f\"; done && cat part.*.zst > "
                "big.tar.zst"),
            0);
  // The tar of about 24 million bytes splits into six parts, each packed as a frame of its own.
  // The shell expands part.* in sorted order, so the joined frames give back the original tar.
  expect_restarts_match(out_ / "big.tar.zst", ArchiveKind::TarZst, 2);
}

// The folder entry loses its trailing slash and is marked as a folder instead. A zip of 0 bytes is
// an error, not an archive without members, because even an empty zip has an end record.
TEST_F(ArchiveFiles, ZipListsItsDirectory) {
  const fs::path archive = out_ / "x.zip";
  ASSERT_EQ(run("cd " + src_.path().string() + " && zip -qr " + archive.string() + " docs b.txt"), 0);
  auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  ASSERT_EQ(listing->size(), 3u);
  EXPECT_EQ((*listing)[0].path, "docs");
  EXPECT_TRUE((*listing)[0].is_folder);
  EXPECT_EQ((*listing)[2].size, 3000u);
  EXPECT_GT((*listing)[2].mtime, 0);
  write_bytes(out_ / "empty.zip", "");
  EXPECT_FALSE(list_archive_members(out_ / "empty.zip", std::nullopt, kNoListingLimit));
}

// The pax header announces a name of 70,000 bytes for the next member. Listing must fail with a
// clear message instead of cutting the name or reading on. The header is put together by hand to
// control each field.
TEST_F(ArchiveFiles, PaxNameOfSeventyThousandBytesIsRefused) {
  const std::string record_body = " path=" + std::string(70000, 'n') + "\n";
  std::string len = std::to_string(record_body.size() + 6);
  const std::string pax = len + record_body;
  std::string header(512, '\0');
  std::memcpy(header.data(), "././@PaxHeader", 14);
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  std::snprintf(header.data() + 124, 12, "%011zo", pax.size());
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  // Marks the block as an extended header, whose data describes the member after it.
  header[156] = 'x';
  // The literal is split in two so that the zeros of the version are not read as part of the octal
  // escape before them.
  std::memcpy(header.data() + 257, "ustar\0" "00", 8);
  // A tar checksum is taken with its own field filled with spaces, so this must come before the
  // sum, and the sum after every other field is set.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  write_bytes(out_ / "long.tar", header + pax + std::string(1024, '\0'));
  auto listing = list_archive_members(out_ / "long.tar", std::nullopt, kNoListingLimit);
  ASSERT_FALSE(listing);
  EXPECT_EQ(render(listing.error()), "a name in this tar is too long");
}

// The start header places the list of contents at 32 + 100 and gives it 10 bytes, so 142 bytes are
// needed. Parts 1 and 2 hold only 52. Part 4 exists and would be large enough, but the parts count
// only up to the first gap, so part 3 is the one to name.
TEST_F(ArchiveFiles, SplitSevenZipNamesItsMissingPart) {
  std::string head(32, '\0');
  const unsigned char sig[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  std::memcpy(head.data(), sig, 6);
  head[12] = 100;  // the next header lies past the parts found
  head[20] = 10;
  write_bytes(out_ / "x.7z.001", head);
  write_bytes(out_ / "x.7z.002", std::string(20, '\0'));
  write_bytes(out_ / "x.7z.004", std::string(200, '\0'));
  auto message = check_split_7z_parts(out_ / "x.7z.001");
  ASSERT_TRUE(message);
  EXPECT_EQ(render(*message),
            "x.7z.003 is missing: a 7z split into parts opens only with all its parts, numbered without a gap");

  // An archive without members declares an empty next header: it lists as empty.
  std::string empty(32, '\0');
  std::memcpy(empty.data(), sig, 6);
  write_bytes(out_ / "empty.7z", empty);
  auto listing = list_archive_members(out_ / "empty.7z", std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_TRUE(listing->empty());
}

// The unpacked size of the contents list is only a claim of the file and is checked against the
// limit. Exactly 64 MiB is still allowed: that archive also fails, as its data is not real, but
// for another reason.
TEST_F(ArchiveFiles, SevenZipHeaderGuard) {
  // An encoded header with one LZMA folder whose unpack size is 64 MiB + 1.
  auto number = [](std::uint64_t v) {
    // The first byte says that a full 8-byte number follows, lowest byte first. 64 MiB is then FF
    // 00 00 00 04 00 00 00 00.
    std::string out(1, static_cast<char>(0xFF));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  for (std::uint64_t size : {std::uint64_t(64) << 20, (std::uint64_t(64) << 20) + 1}) {
    // Zero bytes are added through the string constructor, as a literal would end at the first
    // one.
    std::string next = "\x17\x06" + std::string(1, 0) + std::string(1, 1) + "\x09" + std::string(1, 5) +
                       std::string(1, 0) + "\x07\x0B" + std::string(1, 1) + std::string(1, 0) + std::string(1, 1) +
                       "\x23\x03\x01\x01\x05" + std::string(5, 0) + "\x0C" + number(size) + std::string(1, 0);
    std::string head(32, '\0');
    const unsigned char sig[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    std::memcpy(head.data(), sig, 6);
    // The contents list comes right after the 32-byte start header, so its offset stays 0. Its
    // size is 33 and fits the single byte set here.
    head[20] = static_cast<char>(next.size());
    write_bytes(out_ / "big.7z", head + next);
    auto listing = list_archive_members(out_ / "big.7z", std::nullopt, kNoListingLimit);
    ASSERT_FALSE(listing);
    if (size > (64u << 20))
      EXPECT_EQ(render(listing.error()),
                "This 7z's list of contents unpacks to 64 MB, more than the 64 MB Quendral opens: it may be made to "
                "fill the memory");
    else
      EXPECT_EQ(render(listing.error()).find("64 MB"), std::string::npos);
  }
}

// Different spellings of a path, with "." or a doubled slash, lead to the same entry, and a second
// request returns the very same listing object rather than an equal one.
TEST_F(ArchiveFiles, MemoryCacheAndPasswords) {
  const fs::path archive = out_ / "m.tar";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -cf " + archive.string() + " b.txt"), 0);
  auto first = archive_entries_cached(archive);
  auto again = archive_entries_cached(out_.path() / "." / "m.tar");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->get(), again->get());
  remember_archive_password(archive, "");
  EXPECT_EQ(archive_password_for(out_.path().string() + "//m.tar", std::nullopt), "");
  // A password typed for an operation is the one tried for it.
  EXPECT_EQ(archive_password_for(archive, "x"), "x");
  auto after = archive_entries_cached(archive);
  ASSERT_TRUE(after);
  // Remembering a password drops the kept listing, since the archive may read differently with it.
  // The first listing is still held here, so the new one cannot have its address by chance.
  EXPECT_NE(first->get(), after->get());
}

// A listing kept in memory is not handed to a user who can no longer read the
// archive: a child that gives up root keeps the parent's memory, cache and all.
TEST_F(ArchiveFiles, AKeptListingIsNotServedToAUserWhoCannotReadTheArchive) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const fs::path archive = out_ / "private.tar";
  ASSERT_EQ(run("tar -C " + src_.path().string() + " -cf " + archive.string() + " b.txt"), 0);
  // Fills the memory cache while the archive is readable. It must happen before the fork, so that
  // the child starts with the listing already kept.
  ASSERT_TRUE(archive_entries_cached(archive));
  ASSERT_EQ(::chmod(archive.c_str(), 0600), 0);
  // Opens the folder to everyone, so that the child can reach the archive and only the mode of the
  // file itself keeps it out.
  ASSERT_EQ(::chmod(out_.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path: a normal return would run the rest of the test
  // and the destructors, which belong to the parent along with the scratch directories.
  if (child == 0) {
    // The group has to change first, because after giving up root the process may no longer change
    // it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(archive_entries_cached(archive) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the kept listing was served; 3: could not become another user";
}

}  // namespace
}  // namespace quendral
