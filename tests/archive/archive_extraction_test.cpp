/*
 * Builds archives with scripts and command line tools, takes them apart again and checks what
 * lands on disk. Two ways out are covered: extract_archive_entries fills a folder that already
 * exists from an ExtractionCall, and extract_members_to brings one file or folder to a path that
 * must not exist yet, with its last argument telling a move from a copy. In each test the archives
 * lie in one scratch directory and the results go to another, so a member that escapes its
 * destination shows up beside it. The tests need Python, 7zz and zip to run.
 */
#include "core/archive/archive_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/archive/listing_memory.h"
#include "core/i18n/render.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_python;
using testing::run_shell;
using testing::ScratchDir;
using testing::tree_below;
using testing::write_file;

// Members ../x, a/../../x, /etc/x, a link and a file through it, a hard
// link to /etc/passwd, and a plain file, in a tar and a zip.
constexpr char kHostileScript[] = R"PY(
import io, tarfile, zipfile, stat
def add(t, name, data=b"", kind=tarfile.REGTYPE, link=""):
    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data) if kind == tarfile.REGTYPE else 0
    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
for name, mode in (("hostile.tar", "w"), ("hostile.tar.gz", "w:gz")):
    with tarfile.open(name, mode, format=tarfile.GNU_FORMAT) as t:
        add(t, "../x", b"up")
        add(t, "a/../../x", b"up2")
        add(t, "/etc/x", b"etc")
        add(t, "lnk", kind=tarfile.SYMTYPE, link="/tmp")
        add(t, "lnk/through", b"through")
        add(t, "pw", kind=tarfile.LNKTYPE, link="/etc/passwd")
        add(t, "docs/", kind=tarfile.DIRTYPE)
        add(t, "docs/inner", kind=tarfile.SYMTYPE, link="/etc/passwd")
        add(t, "docs/a.txt", b"hello")
with zipfile.ZipFile("hostile.zip", "w") as z:
    z.writestr("../x", b"up")
    z.writestr("a/../../x", b"up2")
    z.writestr("/etc/x", b"etc")
    i = zipfile.ZipInfo("lnk"); i.external_attr = (stat.S_IFLNK | 0o777) << 16; i.create_system = 3
    z.writestr(i, "/tmp")
    z.writestr("lnk/through", b"through")
    z.writestr("docs/a.txt", b"hello")
)PY";

// Each test gets its own freshly made set of the hostile archives in "made" and an empty "out".
// The tests choose destinations one level below "out", so that a member climbing one folder up
// would still land inside the scratch directory, where it can be seen.
class Extraction : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against archives
  // that were not made.
  void SetUp() override { ASSERT_TRUE(run_python(made.path(), kHostileScript)); }
  ScratchDir made, out;
};

// The same members go through the plain tar, the gzip tar and the zip reader, and the extraction
// has to succeed each time: a bad name or a link is put right or left out, and does not fail the
// whole archive.
TEST_F(Extraction, HostileMembersLandOnlyBelowTheDestinationAndNoLinkIsMade) {
  for (const char* name : {"hostile.tar", "hostile.tar.gz", "hostile.zip"}) {
    const fs::path dest = out / name;
    fs::create_directory(dest);
    // The call is made anew for each archive because it also carries results back, such as
    // left_out and password_used, which other tests read after the extraction.
    ExtractionCall call = extraction_call({}, dest, std::nullopt, kNoByteBudget, false);
    auto done = extract_archive_entries(made / name, call);
    ASSERT_TRUE(done) << name << ": " << done.error().debug_text();
    const auto tree = tree_below(dest);
    // An '@' in an entry of tree_below is taken as the mark of a symbolic link, so none may appear
    // anywhere in the tree, docs/inner included.
    for (const std::string& p : tree) EXPECT_EQ(p.find('@'), std::string::npos) << name << ": " << p;
    // An absolute name loses its leading slash and is then placed like any other: /etc/x becomes
    // etc/x below the destination.
    EXPECT_EQ(read_file(dest / "etc/x"), "etc") << name;
    EXPECT_EQ(read_file(dest / "docs/a.txt"), "hello") << name;
    // With dest at out/hostile.tar, both "../x" and "a/../../x" would resolve to out/x, so this
    // one path catches either of them escaping.
    EXPECT_FALSE(testing::exists_nofollow(out / "x")) << name;
    // The hard link "pw" names /etc/passwd, which is no member of the archive, so not even an
    // empty file may stand in its place.
    EXPECT_FALSE(testing::exists_nofollow(dest / "pw")) << name;
    // The file "through" the link lands in a real folder of the destination.
    EXPECT_EQ(read_file(dest / "lnk/through"), "through") << name;
  }
}

// Links whose targets look inside but reach out through another link: a
// ".." after the target went down may climb back through a link that
// climbs ("up" -> "../.." is the top itself, "d1/d2/up/.." lies above it).
constexpr char kClimbingLinksScript[] = R"PY(
import tarfile
def link(t, name, target):
    i = tarfile.TarInfo(name); i.type = tarfile.SYMTYPE; i.linkname = target; t.addfile(i)
with tarfile.open("climb.tar", "w", format=tarfile.GNU_FORMAT) as t:
    link(t, "d1/d2/up", "../..")
    link(t, "t", "d1/d2/up/..")
    link(t, "u", "d1/../../x")
    link(t, "v", "./d1/d2/up/../../etc")
    link(t, "w", "d1/d2/../../..")
)PY";

// Only "up" survives, since it resolves to the destination itself. A textual reading would pass
// two of the others: "d1/d2/up/.." shortens to d1/d2 and "./d1/d2/up/../../etc" to d1/etc, yet
// once "up" is followed both lie above the top. The targets of "u" and "w" leave the folder even
// when read as plain text, the latter as two steps down and three up.
TEST_F(Extraction, ALinkThatCouldClimbOutThroughAnotherLinkIsLeftOut) {
  ASSERT_TRUE(run_python(made.path(), kClimbingLinksScript));
  const fs::path dest = out / "d";
  fs::create_directory(dest);
  ExtractionCall call = extraction_call({}, dest, std::nullopt, kNoByteBudget, false);
  auto done = extract_archive_entries(made / "climb.tar", call);
  ASSERT_TRUE(done) << done.error().debug_text();
  // The kept link holds its target exactly as the archive wrote it, neither shortened nor made
  // absolute.
  EXPECT_EQ(fs::read_symlink(dest / "d1/d2/up"), "../..");
  for (const char* name : {"t", "u", "v", "w"}) EXPECT_FALSE(testing::exists_nofollow(dest / name)) << name;
  // The links left out are counted rather than reported as an error, and the exact 4 also shows
  // that "up" was not counted among them.
  EXPECT_EQ(call.left_out.outside, 4u);
}

// A name already taken fails the extraction with EEXIST instead of being skipped, renamed or
// replaced, and the user's file keeps its content. A change that opens output files without
// exclusive creation would break this.
TEST_F(Extraction, AnExistingFileIsNeverOverwritten) {
  const fs::path dest = out / "d";
  fs::create_directories(dest / "docs");
  write_file(dest / "docs/a.txt", "mine");
  for (const char* name : {"hostile.tar", "hostile.zip"}) {
    ExtractionCall call = extraction_call({}, dest, std::nullopt, kNoByteBudget, false);
    auto done = extract_archive_entries(made / name, call);
    ASSERT_FALSE(done) << name;
    EXPECT_EQ(done.error().os_code(), EEXIST);
    EXPECT_EQ(read_file(dest / "docs/a.txt"), "mine");
  }
  // One member copied onto an existing file fails and keeps it.
  auto onto = extract_members_to(made / "hostile.tar", "docs/a.txt", dest / "docs/a.txt", std::nullopt, kNoByteBudget, false);
  ASSERT_FALSE(onto);
  EXPECT_EQ(read_file(dest / "docs/a.txt"), "mine");
}

// The folder docs holds a.txt and a link to /etc/passwd. A copy may drop the link, because the
// archive still has it; a move may not, because the member would be lost once the source is
// removed. Only the tars are used, as the zip has no docs/inner.
TEST_F(Extraction, CopyingAFolderDropsItsLinkWhileMovingItRefusesAndLeavesNothing) {
  for (const char* name : {"hostile.tar", "hostile.tar.gz"}) {
    const fs::path copy = out / (std::string(name) + ".copy");
    ASSERT_TRUE(extract_members_to(made / name, "docs", copy, std::nullopt, kNoByteBudget, false)) << name;
    // The folder's own name is replaced by the name of the target, so the tree holds a.txt
    // directly and not docs/a.txt.
    EXPECT_EQ(tree_below(copy), std::vector<std::string>{"a.txt"});

    const fs::path moved = out / (std::string(name) + ".moved");
    // The last argument is true here, which turns the copy above into a move.
    auto refused = extract_members_to(made / name, "docs", moved, std::nullopt, kNoByteBudget, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(render(refused.error()), "docs/inner cannot come out of the archive here, so nothing was moved");
    // The refusal is all or nothing: docs/a.txt could have come out, but even the target folder
    // must be absent afterwards.
    EXPECT_FALSE(testing::exists_nofollow(moved));
  }
}

// The error has to tell a member that is absent from a file that is no archive, as the two
// messages below show. In the first case the target path must not be left behind as an empty file
// or folder.
TEST_F(Extraction, AMissingMemberIsNamedAndNothingIsLeft) {
  for (const char* name : {"hostile.tar", "hostile.zip"}) {
    auto missing = extract_members_to(made / name, "nope.txt", out / "n", std::nullopt, kNoByteBudget, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(render(missing.error()), "nope.txt is not in " + (made / name).string());
    EXPECT_FALSE(testing::exists_nofollow(out / "n"));
  }
  // The file's name carries no archive suffix, and the message names the file rather than the
  // member asked for.
  auto not_archive = extract_members_to(made / "make.py", "x", out / "n", std::nullopt, kNoByteBudget, false);
  ASSERT_FALSE(not_archive);
  EXPECT_EQ(render(not_archive.error()), (made / "make.py").string() + " is not an archive Quendral reads");
}

// Two directory entries whose data is the same local record.
constexpr char kOverlapScript[] = R"PY(
import zipfile, struct
with zipfile.ZipFile("plain.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("docs/a.txt", b"A" * 1000)
    z.writestr("docs/b.txt", b"B" * 1000)
data = bytearray(open("plain.zip", "rb").read())
eocd = data.rfind(b"PK\x05\x06")
cd_at = struct.unpack_from("<I", data, eocd + 16)[0]
second = data.find(b"PK\x01\x02", cd_at + 4)
struct.pack_into("<I", data, second + 42, 0)  # b.txt's data is a.txt's
open("overlap.zip", "wb").write(bytes(data))
)PY";

// Both directory entries point at the record at offset 0, so unpacking them together would read
// the same packed bytes twice, the way a small zip is made to grow huge. The whole zip and the
// folder docs contain both entries and are refused; docs/a.txt alone uses its bytes once and comes
// out with its 1000 letters.
TEST(ZipExtraction, SharedPackedBytesRefuseTheWholeZipOrAFolderButNotOneFile) {
  ScratchDir made, out;
  ASSERT_TRUE(run_python(made.path(), kOverlapScript));
  const fs::path zip = made / "overlap.zip";
  ExtractionCall whole = extraction_call({}, out.path(), std::nullopt, kNoByteBudget, false);
  auto refused = extract_archive_entries(zip, whole);
  ASSERT_FALSE(refused);
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves its further wording free.
  EXPECT_EQ(render(refused.error()).rfind("The files of this zip share their packed bytes", 0), 0u);
  EXPECT_FALSE(extract_members_to(zip, "docs", out / "docs", std::nullopt, kNoByteBudget, false));
  // This has to stand before the single file is extracted below: it shows that neither refusal
  // left anything behind.
  EXPECT_TRUE(fs::is_empty(out.path()));
  ASSERT_TRUE(extract_members_to(zip, "docs/a.txt", out / "a.txt", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(read_file(out / "a.txt"), std::string(1000, 'A'));
}

// Two zips with the same content are locked in different ways, AES-256 by 7zz and the traditional
// zip cipher by zip -P, and both must behave alike: the same error without the right password, the
// same bytes with it.
TEST(ZipExtraction, PasswordsOfBothCiphersAndExecuteBits) {
  ScratchDir made, out;
  write_file(made / "secret.txt", std::string(20000, 's'));
  write_file(made / "tool.sh", "#!/bin/sh\n");
  ::chmod((made / "tool.sh").c_str(), 04755);
  // The zips are made only after the chmod above, because zip records the mode a file has at that
  // moment.
  ASSERT_TRUE(run_shell("cd '" + made.path().string() +
                        "' && 7zz a -bso0 -bsp0 -tzip -mem=AES256 -ppw aes.zip secret.txt >/dev/null && "
                        "zip -q -P pw classic.zip secret.txt && zip -q plain.zip tool.sh secret.txt"));
  for (const char* name : {"aes.zip", "classic.zip"}) {
    const fs::path zip = made / name;
    // No password and a wrong one give the same error, so a caller can ask for a password in
    // either case. Both attempts come before the right password has been given for this zip.
    for (const std::optional<std::string>& wrong : {std::optional<std::string>(), std::optional<std::string>("no")}) {
      auto locked = extract_members_to(zip, "secret.txt", out / "s", wrong, kNoByteBudget, false);
      ASSERT_FALSE(locked) << name;
      EXPECT_EQ(render(locked.error()), "locked: a password is needed") << name;
      EXPECT_FALSE(testing::exists_nofollow(out / "s"));
    }
    auto opened = extract_members_to(zip, "secret.txt", out / "s", "pw", kNoByteBudget, false);
    ASSERT_TRUE(opened) << name << ": " << opened.error().debug_text();
    EXPECT_EQ(read_file(out / "s"), std::string(20000, 's')) << name;
    // A password that opened a member is remembered for the archive, so a later call that brings
    // none finds "pw".
    EXPECT_EQ(archive_password_for(zip, std::nullopt), "pw") << name;
    // The next zip extracts to the same path, which has to be free: its locked attempts check that
    // nothing is there, and an existing file is not overwritten.
    fs::remove(out / "s");
  }
  // A member that needs none leaves the password unremembered.
  ASSERT_TRUE(extract_members_to(made / "plain.zip", "tool.sh", out / "t", "pw", kNoByteBudget, false));
  EXPECT_FALSE(archive_password_for(made / "plain.zip", std::nullopt));
  // The script was stored with mode 04755. The mask 07000 covers setuid, setgid and sticky, which
  // must not come out of an archive, while the owner's execute bit has to survive.
  EXPECT_EQ(testing::mode_of(out / "t") & 07000, 0u);
  EXPECT_EQ(testing::mode_of(out / "t") & 0100, 0100u);
}

// Each set of switches makes an archive with another chain of coders, the last two also encrypted,
// and each is read twice: once for b.txt alone, which has to be found within its block, and once
// as a whole.
TEST(SevenzExtraction, OneFileComesOutOfItsBlockWithEveryCoderChain) {
  ScratchDir made, out;
  fs::create_directories(made / "src/docs");
  write_file(made / "src/docs/a.txt", "hello");
  std::string big;
  // The text begins 0, 7919, 5831 and runs to about 778,000 bytes, repeating only after 10,007
  // numbers. The product reaches about 1.58 billion, which fits a 32-bit int; a loop past some
  // 271,000 would overflow it.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919 % 10007);
  write_file(made / "src/b.txt", big);
  write_file(made / "src/empty", "");
  int n = 0;
  for (const char* switches : {"-m0=lzma2", "-m0=lzma", "-m0=copy", "-m0=deflate", "-mf=BCJ -m0=lzma2",
                               "-mhe=on -ppw", "-mx=9 -ms=on -ppw"}) {
    const fs::path archive = made / ("a" + std::to_string(n++) + ".7z");
    ASSERT_TRUE(run_shell("cd '" + (made / "src").string() + "' && 7zz a -bso0 -bsp0 " + switches + " '" +
                          archive.string() + "' docs b.txt empty >/dev/null"));
    // The switches themselves tell whether a password is needed, so a new entry that contains "-p"
    // for another reason would be taken as locked.
    const bool locked = std::string(switches).find("-p") != std::string::npos;
    const std::optional<std::string> password = locked ? std::optional<std::string>("pw") : std::nullopt;
    const fs::path dest = out / archive.filename().string();
    ASSERT_TRUE(extract_members_to(archive, "b.txt", dest, password, kNoByteBudget, false)) << switches;
    EXPECT_EQ(read_file(dest), big) << switches;
    const fs::path whole = out / (archive.filename().string() + ".all");
    fs::create_directory(whole);
    ExtractionCall call = extraction_call({}, whole, password, kNoByteBudget, false);
    ASSERT_TRUE(extract_archive_entries(archive, call)) << switches;
    // The call reports whether a password was needed, which is so only for the two encrypted
    // archives.
    EXPECT_EQ(call.password_used, locked);
    // The folder and the empty file have no packed data in a 7z, so they must be made from the
    // list of contents alone and not from a decoded block.
    EXPECT_EQ(tree_below(whole), (std::vector<std::string>{"b.txt", "docs/", "docs/a.txt", "empty"})) << switches;
    EXPECT_EQ(read_file(whole / "docs/a.txt"), "hello");
  }
}

// A line starting with "From " opens each message, so the box holds two. Extraction has to use the
// very names the listing gives, since the files are looked up by the listed paths.
TEST(MailboxExtraction, EveryMessageIsAMemberWithItsTime) {
  ScratchDir made, out;
  write_file(made / "box.mbox",
             "From a@x Mon Jan  1 00:00:00 2024\nFrom: Ann <a@x>\nSubject: Hi\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nbody one\n\n"
             "From b@x Mon Jan  1 00:00:00 2024\nFrom: Bob <b@x>\nSubject: Yo\n\nbody two\n");
  auto listing = archive_entries_cached(made / "box.mbox");
  ASSERT_TRUE(listing);
  ASSERT_EQ((*listing)->size(), 2u);
  ExtractionCall call = extraction_call({}, out.path(), std::nullopt, kNoByteBudget, false);
  ASSERT_TRUE(extract_archive_entries(made / "box.mbox", call));
  const std::string first = (**listing)[0].path;
  EXPECT_NE(read_file(out / first).find("body one"), std::string::npos);
  // The second file must not contain the first body, which would happen if a message ran on past
  // its end or both were cut from the same offset.
  EXPECT_EQ(read_file(out / (**listing)[1].path).find("body one"), std::string::npos);
}

}  // namespace
}  // namespace quendral
