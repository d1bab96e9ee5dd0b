/*
 * Checks that a path leading through zip files inside zip files resolves to an archive copied out
 * to disk plus the member still inside it, and that a single member can be copied out for a look.
 * A Python script builds the sample archives once for the suite, and the tests resolve paths into
 * them. The copies are tracked outside the fixture, so every test starts and ends by removing them
 * and works with a cache directory of its own.
 */
#include "core/archive/nested_archives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/i18n/render.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_python;
using testing::ScopedEnv;
using testing::ScratchDir;

// l0.zip holds l1.zip … which holds l9.zip, which holds c.txt; box.zip holds
// n0.zip … n8.zip and chain.zip (holding mid.zip, holding in.zip); big.zip
// lists a member of 300 MiB.
constexpr char kNestedScript[] = R"PY(
import io, zipfile, struct
def zip_of(files):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        for name, data in files: z.writestr(name, data)
    return b.getvalue()
inner = zip_of([("c.txt", b"deep")])
for level in range(9, 0, -1):
    inner = zip_of([("l%d.zip" % level, inner)])
open("l0.zip", "wb").write(inner)
chain = zip_of([("mid.zip", zip_of([("in.zip", zip_of([("x.txt", b"in")]))]))])
open("box.zip", "wb").write(zip_of([("n%d.zip" % k, zip_of([("x.txt", b"n%d" % k)])) for k in range(9)] + [("chain.zip", chain), ("plain.txt", b"plain")]))
with zipfile.ZipFile("big.zip", "w") as z:
    i = zipfile.ZipInfo("huge.bin"); i.date_time = (2020, 5, 1, 12, 0, 0); z.writestr(i, b"small")
    i = zipfile.ZipInfo("dated.txt"); i.date_time = (2020, 5, 1, 12, 0, 0); z.writestr(i, b"dated")
    z.writestr("docs/", b"")
data = bytearray(open("big.zip", "rb").read())
cd = data.find(b"PK\x01\x02")
struct.pack_into("<I", data, cd + 24, 300 << 20)
open("big.zip", "wb").write(bytes(data))
)PY";

std::string deep_path(int levels) {
  std::string p;
  // Each level ends in a slash, so deep_path(2) gives "l1.zip/l2.zip/" and a member name can be
  // added straight behind it.
  for (int k = 1; k <= levels; ++k) p += "l" + std::to_string(k) + ".zip/";
  return p;
}

class Nested : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new ScratchDir();
    ASSERT_TRUE(run_python(made_->path(), kNestedScript));
  }
  static void TearDownTestSuite() { delete made_; }
  void SetUp() override {
    env_.set("XDG_CACHE_HOME", (cache_ / "c").string());
    // Copies left by an earlier test would be counted too, and the tests below rely on
    // nested_copies_kept() starting from zero.
    remove_nested_copies();
  }
  void TearDown() override { remove_nested_copies(); }
  static fs::path at(const std::string& name) { return made_->path() / name; }

  static ScratchDir* made_;
  ScratchDir cache_;
  ScopedEnv env_;
};
ScratchDir* Nested::made_ = nullptr;

// The limit counts archives below the one on disk: l8.zip is the eighth and opens, with an empty
// member as the path ends there. Reaching c.txt would need l9.zip as well, the ninth.
TEST_F(Nested, EightLevelsOpenAndANinthIsRefused) {
  // l0.zip holds l1.zip … l9.zip: nine archives below the one on disk.
  auto eight = resolve_nested_archive_path(at("l0.zip"), deep_path(8), true);
  ASSERT_TRUE(eight) << eight.error().debug_text();
  EXPECT_EQ(eight->member, "");
  EXPECT_EQ(eight->archive.filename(), "l8.zip");

  auto nine = resolve_nested_archive_path(at("l0.zip"), deep_path(9) + "c.txt", false);
  ASSERT_FALSE(nine);
  EXPECT_EQ(render(nine.error()),
            "Archives inside archives open no deeper than 8 levels: copy this one out with F5 to open it");
}

// With the flag false, a last name without a slash stays a member, so n1.zip is left inside
// box.zip. Once a name follows it, n1.zip itself has to be copied out and opened.
TEST_F(Nested, TheWholePathFlagDecidesWhetherANamedArchiveOpens) {
  auto named = resolve_nested_archive_path(at("box.zip"), "n1.zip", false);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->archive, at("box.zip"));
  EXPECT_EQ(named->member, "n1.zip");
  auto inside = resolve_nested_archive_path(at("box.zip"), "n1.zip/x.txt", false);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->member, "x.txt");
  EXPECT_EQ(read_file(inside->archive.parent_path() / "n1.zip").size(), fs::file_size(inside->archive));
  // Entered again, the same copy serves.
  auto again = resolve_nested_archive_path(at("box.zip"), "n1.zip/", true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->archive, inside->archive);
  EXPECT_EQ(nested_copies_kept(), 1u);
}

// chain.zip, mid.zip and in.zip make three copies, and n0.zip to n4.zip five more. n5.zip is the
// ninth, so the oldest goes with the two made from it: 9 - 3 = 6 remain, n0.zip to n5.zip.
TEST_F(Nested, ANinthCopyEvictsTheOldestWithTheCopiesMadeFromIt) {
  auto in = resolve_nested_archive_path(at("box.zip"), "chain.zip/mid.zip/in.zip/x.txt", false);
  ASSERT_TRUE(in) << in.error().debug_text();
  EXPECT_EQ(nested_copies_kept(), 3u);
  std::vector<fs::path> copies;
  for (int k = 0; k < 5; ++k) {
    auto r = resolve_nested_archive_path(at("box.zip"), "n" + std::to_string(k) + ".zip/x.txt", false);
    ASSERT_TRUE(r);
    copies.push_back(r->archive);
  }
  ASSERT_EQ(nested_copies_kept(), 8u);
  // Over eight copies: chain.zip, the oldest, goes with mid.zip and in.zip.
  ASSERT_TRUE(resolve_nested_archive_path(at("box.zip"), "n5.zip/x.txt", false));
  EXPECT_EQ(nested_copies_kept(), 6u);
  EXPECT_FALSE(fs::exists(in->archive));
  for (const fs::path& c : copies) EXPECT_TRUE(fs::exists(c));
}

// huge.bin holds only five bytes, but the script sets its size in the central directory to 300
// MiB, so the refusal rests on the recorded size. docs is asked for without the slash it is stored
// with.
TEST_F(Nested, PeekingCopiesOneMemberAndRefusesWhatItCannotShow) {
  auto first = extract_member_to_peek(at("big.zip") / "dated.txt");
  ASSERT_TRUE(first) << first.error().debug_text();
  EXPECT_EQ(read_file(*first), "dated");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_NE(st.st_mtim.tv_sec, 0);
  auto second = extract_member_to_peek(at("box.zip") / "plain.txt");
  ASSERT_TRUE(second);
  // A new peek removes the file of the one before, so a caller must not hold on to an earlier
  // path.
  EXPECT_FALSE(fs::exists(*first));

  struct Case {
    fs::path path;
    std::string text;
  } cases[] = {
      {at("big.zip") / "huge.bin", "huge.bin is too large to look at here: copy it out of the archive to open it"},
      {at("big.zip") / "docs", "docs is a folder"},
      {at("big.zip") / "nope", "nope is not in the archive"},
      {at("big.zip"), "Not inside an archive"},
  };
  for (const Case& c : cases) {
    auto refused = extract_member_to_peek(c.path);
    ASSERT_FALSE(refused) << c.path;
    EXPECT_EQ(render(refused.error()), c.text);
  }
  EXPECT_FALSE(fs::exists(second->parent_path() / "huge.bin"));
}

}  // namespace
}  // namespace quendral
