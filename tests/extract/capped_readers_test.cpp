#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <tuple>
#include <filesystem>
#include <string>

#include "core/extract/capped_file.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/zip_package.h"
#include "core/zip/zip_member_whole.h"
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

// Everything a member gives until it ends or fails: its bytes (or only
// their count and CRC-32, for the large ones) and the key of the failure.
struct WholeMemberRead {
  std::string bytes;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string failure;
  bool operator==(const WholeMemberRead&) const = default;
};

template <class Read>
WholeMemberRead read_member_out(Read read, bool keep_bytes) {
  WholeMemberRead out;
  // Small pieces when the bytes are kept: a fault then comes after some.
  std::string piece(keep_bytes ? 4096 : 1 << 20, '\0');
  for (;;) {
    Result<std::size_t> got = read(piece.data(), piece.size());
    if (!got) {
      for (const Error* e = &got.error(); e != nullptr; e = e->cause())
        if (!e->msg().key.empty()) out.failure = e->msg().key;
      return out;
    }
    if (*got == 0) return out;
    const std::string_view bytes(piece.data(), *got);
    if (keep_bytes) out.bytes += bytes;
    out.size += *got;
    out.crc = static_cast<std::uint32_t>(testing::zlib_writer().crc32(
        out.crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  }
}

std::string with_u32_at(std::string zip, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return zip;
}

std::uint32_t u32_at(const std::string& zip, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
  return v;
}

// Text of numbers in cells, `size` bytes long, that deflates into dynamic
// blocks; its first `period` bytes repeated, when given.
std::string cells_text(std::size_t size, std::size_t period = SIZE_MAX) {
  std::string text;
  std::uint32_t seed = 7;
  while (text.size() < std::min(size, period)) {
    seed = seed * 1103515245u + 12345u;
    text += "<c><v>" + std::to_string(seed >> 12) + "</v></c>";
  }
  text.resize(std::min(size, period));
  text.reserve(size);
  while (text.size() < size) text.append(text.data(), std::min(text.size(), size - text.size()));
  return text;
}

// A deflated member of up to kZipWholeMemberMost bytes is read and inflated
// at its opening (the package's budget pays for its packed bytes then); one
// byte more is inflated in pieces as it is read, and so is a member larger
// than the reader means to read. Each gives the member's bytes.
TEST_F(CappedReadersTest, ZipMembersUpToTheBoundAreInflatedWholeAtTheirOpening) {
  const std::string at_bound = cells_text(kZipWholeMemberMost, 1 << 14);
  const std::string over_bound = at_bound + "x";
  write_file(path("large.zip"), testing::zip_bytes({{"at.xml", at_bound, true}, {"over.xml", over_bound, true}}));
  std::unique_ptr<ZipPackage> zip = open_zip_capped(path("large.zip"), UINT64_MAX);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, text, most, whole] :
       {std::tuple{"at.xml", &at_bound, UINT64_MAX, true}, {"over.xml", &over_bound, UINT64_MAX, false},
        {"at.xml", &at_bound, std::uint64_t{at_bound.size() - 1}, false},
        {"at.xml", &at_bound, std::uint64_t{at_bound.size()}, true}}) {
    SCOPED_TRACE(std::string(name) + " " + std::to_string(most));
    const std::size_t index = *zip->find(name);
    const std::uint64_t before = zip->remaining();
    Result<std::unique_ptr<ByteReader>> member = zip->open_member(index, most);
    ASSERT_TRUE(member.ok());
    const std::uint64_t paid_at_opening = before - zip->remaining();
    EXPECT_EQ(paid_at_opening >= zip->entries()[index].compressed_size, whole) << paid_at_opening;
    const WholeMemberRead read =
        read_member_out([&](char* b, std::size_t n) { return (*member)->read(b, n); }, false);
    EXPECT_EQ(read, (WholeMemberRead{"", text->size(), testing::crc_of(*text), ""}));
  }
}

// What a member inflated whole gives, however it is damaged, is what our
// zip reader gives inflating it in pieces: the same bytes before the fault
// and the same failure.
TEST_F(CappedReadersTest, ZipMembersInflatedWholeFailAsInPieces) {
  const std::string text = cells_text(300000);
  const std::string sound = testing::zip_bytes({{"sheet.xml", text, true}});
  const std::size_t record = sound.find("PK\x01\x02");
  const std::size_t packed_at = 30 + std::string_view("sheet.xml").size();
  const std::uint32_t packed = u32_at(sound, record + 20);
  const std::uint32_t size = u32_at(sound, record + 24);
  const std::uint32_t crc = u32_at(sound, record + 16);
  struct Case {
    const char* what;
    std::string zip;
    std::string failure;  // of the read; "" when the member reads whole
  };
  // A byte changed inflates to other bytes, which the CRC-32 catches.
  std::string changed = sound;
  changed[packed_at + packed / 2] = static_cast<char>(changed[packed_at + packed / 2] ^ 0x5A);
  // A stored block of the text's first 40,000 bytes, then a block of a kind
  // deflate does not have (type 3), stated as the whole text.
  std::string stream = std::string(1, '\0') + "\x40\x9c\xbf\x63" + text.substr(0, 40000) + "\x07";
  std::string broken = testing::zip_bytes({{"sheet.xml", stream}});
  const std::size_t broken_record = broken.find("PK\x01\x02");
  broken[8] = broken[broken_record + 10] = 8;
  broken = with_u32_at(with_u32_at(broken, broken_record + 24, size), broken_record + 16, crc);
  const std::vector<Case> cases = {
      {"sound", sound, ""},
      {"a byte of the stream changed", changed, "archive.zip_check_failed"},
      {"a block of no kind after the first", broken, "archive.zip_damaged"},
      {"the stream cut short", with_u32_at(sound, record + 20, packed - 40), "archive.unexpected_end"},
      {"a stated size one byte larger", with_u32_at(sound, record + 24, size + 1), "archive.unexpected_end"},
      {"a stated size one byte smaller", with_u32_at(sound, record + 24, size - 1), "archive.zip_check_failed"},
      {"a stated size of nothing", with_u32_at(sound, record + 24, 0), "archive.zip_check_failed"},
      // More than deflate ever unpacks that many bytes to: read in pieces at
      // once, it ends where the stream does.
      {"a stated size past what the stream can hold", with_u32_at(sound, record + 24, packed * 1032 + 4096),
       "archive.unexpected_end"},
      {"a CRC-32 that does not match", with_u32_at(sound, record + 16, crc ^ 1), "archive.zip_check_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path("case.zip"), c.zip);
    std::unique_ptr<ZipPackage> package = open_zip_capped(path("case.zip"), UINT64_MAX);
    ASSERT_NE(package, nullptr);
    Result<std::unique_ptr<ByteReader>> member = package->open_member(0);
    ASSERT_TRUE(member.ok());
    const WholeMemberRead whole = read_member_out([&](char* b, std::size_t n) { return (*member)->read(b, n); }, true);

    ZipBytesSource source(c.zip);
    Result<std::vector<quendral::ZipMember>> members = read_zip_directory(source, 1);
    ASSERT_TRUE(members.ok());
    Result<std::unique_ptr<ZipMemberReader>> pieces = open_zip_member_reader(source, (*members)[0], ZipMemberCheck::crc);
    ASSERT_TRUE(pieces.ok());
    const WholeMemberRead in_pieces = read_member_out(
        [&](char* b, std::size_t n) { return (*pieces)->read(std::span(reinterpret_cast<std::uint8_t*>(b), n)); }, true);

    EXPECT_EQ(whole.failure, c.failure);
    EXPECT_EQ(whole, in_pieces);
    if (c.failure.empty()) {
      EXPECT_EQ(whole.bytes, text);
    }
    if (c.failure == "archive.zip_damaged") {
      EXPECT_GT(whole.size, 0u);
      EXPECT_TRUE(text.starts_with(whole.bytes));
    }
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
