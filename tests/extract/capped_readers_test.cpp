#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include "core/extract/capped_file.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/zip_package.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class CappedReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quendral-capped-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// A source that hands out its bytes in pieces of at most `step`.
class PieceReader final : public ByteReader {
 public:
  explicit PieceReader(std::string data, std::size_t step = 3) : data_(std::move(data)), step_(step) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, step_, data_.size() - at_});
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::string read_all(CheckedTextReader& reader) {
  std::string text;
  for (;;) {
    Result<std::string_view> piece = reader.fill();
    if (!piece || piece->empty()) break;
    text.append(*piece);
    reader.consume(piece->size());
  }
  return text;
}

TEST_F(CappedReadersTest, BudgetIsEightTimesTheSizeAndOneMebibyte) {
  EXPECT_EQ(capped_file_budget(1000), 1056576u);
  EXPECT_EQ(capped_file_budget(UINT64_MAX / 4), UINT64_MAX);

  write_file(path("f"), std::string(100, 'x'));
  CappedFile file{*open_regular_file(path("f")), 10};
  char buffer[64];
  EXPECT_EQ(*capped_file_read(file, buffer, sizeof buffer), 10u);
  Result<std::size_t> spent = capped_file_read(file, buffer, sizeof buffer);
  ASSERT_FALSE(spent.ok());
  EXPECT_EQ(spent.error().detail(), kReadPastBudget);

  CappedFile shorter{*open_regular_file(path("f")), 1000};
  std::string big(200, '\0');
  Status short_read = capped_file_read_exact(shorter, big.data(), big.size());
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error().detail(), kShortRead);
}

TEST_F(CappedReadersTest, LimitedReaderCountsWhatItTakes) {
  struct Case {
    std::string member;
    std::uint64_t limit;
    std::uint64_t total_after_drain;
  };
  for (const Case& c : {Case{std::string(10, 'a'), 11, 10}, Case{std::string(20, 'a'), 11, 11}}) {
    PieceReader inner(c.member);
    LimitedReader reader(inner, c.limit);
    Result<std::string_view> first = reader.fill();
    ASSERT_TRUE(first.ok());
    limited_reader_drain(reader);
    EXPECT_EQ(reader.total_read, c.total_after_drain) << c.member.size();
    EXPECT_FALSE(reader.invalid || reader.has_nul || reader.failed);
  }
}

TEST_F(CappedReadersTest, OnlyWholeCharactersAreHandedOut) {
  {
    // "é€" arrives a few bytes at a time: never a partial character.
    PieceReader inner("a\xC3\xA9\xE2\x82\xAC" "b", 1);
    StreamTextReader reader(inner);
    EXPECT_EQ(read_all(reader), "a\xC3\xA9\xE2\x82\xAC" "b");
    EXPECT_FALSE(reader.invalid);
  }
  {
    PieceReader inner("ok\xE2\x82");  // cut inside a three-byte character
    LimitedReader reader(inner, 100);
    EXPECT_EQ(read_all(reader), "ok");
    EXPECT_TRUE(reader.invalid);
  }
  {
    PieceReader inner("ab\xFF" "cd");  // not UTF-8 at all
    LimitedReader reader(inner, 100);
    EXPECT_EQ(read_all(reader), "ab");
    EXPECT_TRUE(reader.invalid);
  }
  {
    SliceTextReader reader(std::string_view("a\0b", 3));
    EXPECT_EQ(read_all(reader), std::string("a\0b", 3));
    EXPECT_TRUE(reader.has_nul);
    EXPECT_FALSE(reader.invalid);
  }
  {
    // The limit falls inside a character.
    PieceReader inner("\xE2\x82\xAC\xE2\x82\xAC");
    LimitedReader reader(inner, 4);
    EXPECT_EQ(read_all(reader), "\xE2\x82\xAC");
    EXPECT_TRUE(reader.invalid);
  }
}

TEST_F(CappedReadersTest, ZipMembersAreReadByPlaceWithinTheBudget) {
  const std::string text = "<p>" + std::string(5000, 'w') + "</p>";
  write_file(path("doc.zip"), testing::zip_bytes({{"mimetype", "application/test"},
                                                  {"content.xml", text, true},
                                                  {"bad.xml", "damaged", false, 1}}));
  std::unique_ptr<ZipPackage> zip = open_zip_capped(path("doc.zip"), UINT64_MAX);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip->entries().size(), 3u);
  EXPECT_EQ(zip->entries()[1].name, "content.xml");
  EXPECT_EQ(zip->entries()[1].size, text.size());
  EXPECT_TRUE(zip->entries()[1].utf8_name);

  Result<std::unique_ptr<ByteReader>> member = zip->open_member(*zip->find("content.xml"));
  ASSERT_TRUE(member.ok());
  LimitedReader reader(**member, 1 << 20);
  EXPECT_EQ(read_all(reader), text);
  EXPECT_FALSE(reader.failed);

  // A CRC that does not match fails the member at its end.
  Result<std::unique_ptr<ByteReader>> bad = zip->open_member(*zip->find("bad.xml"));
  ASSERT_TRUE(bad.ok());
  LimitedReader damaged(**bad, 1 << 20);
  read_all(damaged);
  EXPECT_TRUE(damaged.failed);

  const std::uint64_t size = fs::file_size(path("doc.zip"));
  EXPECT_LT(zip->remaining(), capped_file_budget(size));
}

// Our zip reader under the package: each damage costs only what it touches.
// `damage` changes the bytes of a package of three members (a.txt and c.txt
// stored, b.txt deflated); then what each member gives: its text, "open"
// (opening it fails), "read" (reading it fails), or "gone" (not listed).
TEST_F(CappedReadersTest, DamagedZipPackagesGiveWhatTheyStillHold) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::vector<std::string> gives;
  };
  // The offsets of each member's local header and directory record.
  const auto places = [](const std::string& zip, const char* signature) {
    std::vector<std::size_t> at;
    for (std::size_t i = zip.find(signature); i != std::string::npos; i = zip.find(signature, i + 1)) at.push_back(i);
    return at;
  };
  const auto put16 = [](std::string& zip, std::size_t at, unsigned v) {
    zip[at] = static_cast<char>(v & 0xFF);
    zip[at + 1] = static_cast<char>(v >> 8);
  };
  const std::vector<Case> cases = {
      {"whole", [](std::string&) {}, {"alpha", "bravo", "charlie"}},
      {"a local header of another kind",
       [&](std::string& z) { z[places(z, "PK\x03\x04")[1] + 3] = 9; },
       {"alpha", "open", "charlie"}},
      {"a method we do not read",
       [&](std::string& z) { put16(z, places(z, "PK\x01\x02")[0] + 10, 12); },
       {"open", "bravo", "charlie"}},
      {"an enciphered member",
       [&](std::string& z) { put16(z, places(z, "PK\x01\x02")[2] + 8, 0x0801); },
       {"alpha", "bravo", "open"}},
      {"a data offset past the end",
       [&](std::string& z) { z[places(z, "PK\x01\x02")[1] + 45] = 0x7F; },
       {"alpha", "open", "charlie"}},
      {"a stored size larger than its data",
       [&](std::string& z) { put16(z, places(z, "PK\x01\x02")[0] + 24, 6); },
       {"open", "bravo", "charlie"}},
      {"deflated data cut short",
       [&](std::string& z) {
         const std::size_t record = places(z, "PK\x01\x02")[1];
         put16(z, record + 20, static_cast<unsigned char>(z[record + 20]) - 2);
       },
       {"alpha", "read", "charlie"}},
      {"a damaged last record",
       [&](std::string& z) { z[places(z, "PK\x01\x02")[2] + 2] = 9; },
       {"alpha", "bravo", "gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = testing::zip_bytes({{"a.txt", "alpha"}, {"b.txt", "bravo", true}, {"c.txt", "charlie"}});
    c.damage(zip);
    write_file(path("damaged.zip"), zip);
    std::unique_ptr<ZipPackage> package = open_zip_capped(path("damaged.zip"), UINT64_MAX);
    ASSERT_NE(package, nullptr);
    std::vector<std::string> gives;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      const std::optional<std::size_t> index = package->find(name);
      if (!index) {
        gives.push_back("gone");
        continue;
      }
      Result<std::unique_ptr<ByteReader>> member = package->open_member(*index);
      if (!member) {
        gives.push_back("open");
        continue;
      }
      LimitedReader reader(**member, 1 << 20);
      const std::string text = read_all(reader);
      gives.push_back(reader.failed ? "read" : text);
    }
    EXPECT_EQ(gives, c.gives);
  }
}

TEST_F(CappedReadersTest, ZipOpeningRefusesWhatIsNoPackage) {
  const std::string zip = testing::zip_bytes({{"a.txt", "hello"}});
  write_file(path("ok.zip"), zip);
  EXPECT_NE(open_zip_capped(path("ok.zip"), zip.size()), nullptr);
  EXPECT_EQ(open_zip_capped(path("ok.zip"), zip.size() - 1), nullptr);  // refused before reading
  write_file(path("not.zip"), "plain text, no archive");
  EXPECT_EQ(open_zip_capped(path("not.zip"), UINT64_MAX), nullptr);
  EXPECT_EQ(open_zip_capped(path("missing.zip"), UINT64_MAX), nullptr);
  ASSERT_EQ(::mkfifo(path("pipe.docx").c_str(), 0600), 0);
  EXPECT_EQ(open_zip_capped(path("pipe.docx"), UINT64_MAX), nullptr);
}

}  // namespace
}  // namespace quendral
