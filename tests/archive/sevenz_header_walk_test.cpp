// The one walk through 7z headers serves three readers: the listing (with
// its size guard), the listing's check of what the name index may open, and
// the text index's probe. Headers made here byte by byte show what each
// reader makes of the same header.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/archive_listing.h"
#include "core/archive/sevenz_listing.h"
#include "core/i18n/render.h"
#include "core/indexer/seven_zip_probe.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// A 7z number: one byte below 0x80, else 0xFF and eight bytes.
std::string number(std::uint64_t value) {
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  std::string out(1, '\xFF');
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// An archive of the start header and `next` right behind it (checksums left
// zero: no reader here checks them).
std::string archive_with(const std::string& next) {
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  out += std::string(4, '\0');
  for (int i = 0; i < 8; ++i) out += '\0';  // the next header right after
  for (int i = 0; i < 8; ++i) out += static_cast<char>((next.size() >> (8 * i)) & 0xFF);
  out += std::string(4, '\0');
  return out + next;
}

// An encoded header: one packed stream of 5 bytes, then `folders`.
std::string encoded(const std::string& folders) { return "\x17\x06" + number(0) + "\x01\x09\x05" + std::string(1, '\0') + folders; }

// One folder of one copy coder unpacking to `size`, closed with the streams.
std::string copy_folder(std::uint64_t size) {
  return std::string("\x07\x0B\x01\x00\x01\x01\x00\x0C", 8) + number(size) + std::string(2, '\0');
}

TEST(SevenzHeaderWalkTest, EveryReaderTakesAHeaderAlike) {
  struct Case {
    const char* what;
    std::string next;
    std::string listing;  // the listing's error, or "" when it lists (nothing)
    bool probed;          // the index's probe reads the header
    bool index_skips;     // the text index leaves the archive alone
    bool unfit;           // the name index does not open it
  };
  const std::string broken = "a broken 7z header";
  const std::vector<Case> cases = {
      {"a plain header of no files", std::string("\x01\x00", 2), "", true, false, false},
      {"a list that unpacks to 100 MB", encoded(copy_folder(100u << 20)),
       "This 7z's list of contents unpacks to 100 MB, more than the 64 MB Quendral opens: it may be made to fill the "
       "memory",
       true, true, true},
      {"a list of 20 MB", encoded(copy_folder(20u << 20)), "unexpected end of file", true, true, true},
      {"an encoded header without folders", encoded(std::string(1, '\0')), broken, true, false, true},
      {"a bind pair to a coder that is not there",
       encoded(std::string("\x07\x0B\x01\x00\x01\x11\x00\x01\x02\x05\x00\x0C\x05\x05\x00\x00", 16)), broken, false,
       true, true},
      {"a header cut inside a folder", encoded(std::string("\x07\x0B\x01\x00\x01", 5)), "unexpected end of file", false,
       true, true},
  };
  testing::ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path archive = dir / ("case" + std::to_string(n++) + ".7z");
    testing::write_file(archive, archive_with(c.next));
    const auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
    EXPECT_EQ(listing ? std::string() : render(listing.error()), c.listing);
    if (listing) {
      EXPECT_TRUE(listing->empty());
    }
    EXPECT_EQ(probe_7z_file(archive.string()).has_value(), c.probed);
    EXPECT_EQ(skip_7z_for_index(archive.string()), c.index_skips);
    EXPECT_EQ(sevenz_unfit_for_index(archive), c.unfit);
  }
}

}  // namespace
}  // namespace quendral
