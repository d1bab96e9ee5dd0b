#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenz_reader.h"
#include "core/zip/zip_directory.h"
#include "core/archive/zip_member_stream.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The catalog key of an error, or of the first of its causes that has one.
std::string member_error_key(const Error& error) {
  for (const Error* e = &error; e; e = e->cause())
    if (!e->msg().key.empty()) return e->msg().key;
  return {};
}

int run_in(const fs::path& dir, const std::string& command) {
  return std::system(("cd '" + dir.string() + "' && " + command).c_str());
}

// Text that packs well, so a deflated member is much smaller than itself.
std::string numbered_lines(const std::string& word, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += word + " " + std::to_string(i) + "\n";
  return out;
}

std::map<std::string, std::string> zip_member_bytes(const fs::path& zip) {
  std::map<std::string, std::string> out;
  auto members = read_zip_directory(zip, 100);
  EXPECT_TRUE(members) << members.error().debug_text();
  if (!members) return out;
  const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
  for (const ZipMember& m : *members) {
    auto stream = open_zip_member(fd, m);
    if (!stream) {
      out[m.name] = "error: " + member_error_key(stream.error());
      continue;
    }
    std::string bytes;
    std::uint8_t chunk[1000];  // smaller than a member: several reads each
    for (;;) {
      auto n = (*stream)->read(chunk);
      if (!n) {
        bytes = "error: " + member_error_key(n.error());
        break;
      }
      if (*n == 0) break;
      bytes.append(reinterpret_cast<const char*>(chunk), *n);
    }
    out[m.name] = bytes;
  }
  ::close(fd);
  return out;
}

// Stored and deflated members read back as they went in; an enciphered one
// is refused; a deflated member whose packed bytes were damaged is an
// error, never a crash or bytes made up.
TEST(ZipMemberBytes, StoredAndDeflatedMembersReadBackWhole) {
  ScratchDir dir;
  const std::string text = numbered_lines("words", 5000);
  std::ofstream(dir / "a.txt") << text;
  std::ofstream(dir / "empty.txt") << "";
  ASSERT_EQ(run_in(dir.path(), "zip -q -0 stored.zip a.txt empty.txt && zip -q deflated.zip a.txt empty.txt"
                               " && zip -q -P pw locked.zip a.txt"),
            0);
  for (const char* zip : {"stored.zip", "deflated.zip"}) {
    SCOPED_TRACE(zip);
    auto bytes = zip_member_bytes(dir / zip);
    EXPECT_EQ(bytes["a.txt"], text);
    EXPECT_EQ(bytes["empty.txt"], "");
  }
  EXPECT_EQ(zip_member_bytes(dir / "locked.zip")["a.txt"], "error: archive.zip_method");

  // Damage the middle of the deflated data.
  auto members = read_zip_directory(dir / "deflated.zip", 10);
  ASSERT_TRUE(members);
  const ZipMember& a = members->front();
  ASSERT_LT(a.packed, a.size);
  std::fstream f(dir / "deflated.zip", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(a.data_at + a.packed / 3));
  f.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
  f.close();
  const std::string damaged = zip_member_bytes(dir / "deflated.zip")["a.txt"];
  EXPECT_EQ(damaged.rfind("error: ", 0), 0u) << damaged.substr(0, 40);
}

std::map<std::string, std::string> sevenz_member_bytes(const fs::path& archive, std::uint64_t block_limit) {
  std::map<std::string, std::string> out;
  auto volumes = open_split_7z_volumes(archive);
  EXPECT_TRUE(volumes) << volumes.error().debug_text();
  if (!volumes) return out;
  auto walked = read_7z_member_bytes(*volumes, std::nullopt, block_limit,
                                     [&](const SevenzEntry& e, std::span<const std::uint8_t> bytes) {
                                       out[e.name].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                       return true;
                                     });
  EXPECT_TRUE(walked) << walked.error().debug_text();
  return out;
}

// Several members in one solid block come out split where they belong;
// members of other methods and empty files are handed over as well; a
// block above the limit is passed over whole.
TEST(SevenzMemberBytes, MembersOfASolidBlockComeOutSplitInOrder) {
  ScratchDir dir;
  const std::string one = numbered_lines("first", 3000), two = numbered_lines("second", 2000);
  fs::create_directories(dir / "src/sub");
  std::ofstream(dir / "src/one.txt") << one;
  std::ofstream(dir / "src/sub/two.txt") << two;
  std::ofstream(dir / "src/three.txt") << "x";
  ASSERT_EQ(run_in(dir / "src", "7zz a -bso0 -bsp0 -ms=on ../solid.7z one.txt sub three.txt"
                                " && 7zz a -bso0 -bsp0 -m0=bzip2 ../bz.7z one.txt sub"),
            0);
  for (const char* archive : {"solid.7z", "bz.7z"}) {
    SCOPED_TRACE(archive);
    auto bytes = sevenz_member_bytes(dir / archive, 64u << 20);
    EXPECT_EQ(bytes["one.txt"], one);
    EXPECT_EQ(bytes["sub/two.txt"], two);
  }
  EXPECT_EQ(sevenz_member_bytes(dir / "solid.7z", 64u << 20)["three.txt"], "x");
  EXPECT_TRUE(sevenz_member_bytes(dir / "solid.7z", one.size()).empty()) << "the block is larger than the limit";
}

}  // namespace
}  // namespace quendral
