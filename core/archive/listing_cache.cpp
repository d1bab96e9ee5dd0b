/*
 * Keeps archive listings as JSON files in a cache folder, each named by a hash of the archive's
 * path, size, device, inode and modification time. An archive that changes in one of these gets
 * another name, so its old listing is no longer found and stays until pruning removes it. Reading
 * accepts only text that the strict parser takes to its last byte, and every failure gives none.
 * Writing prunes old listings, fills a temporary file and renames it into place; it reports no
 * failure, so callers cannot count on a listing being stored.
 */
#include "core/archive/listing_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/blake3/blake3.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"
#include "core/platform/kept_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Writes the lowest byte first whatever the machine's own order: 258 in 8 bytes is 02 01 and six
// zeros. At most 16 bytes may be asked for, the width of the value.
void put_le(std::string& out, unsigned __int128 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i))));
}

void put_json_string(std::string& out, std::string_view s) {
  out += '"';
  // Read as unsigned, so bytes from 0x80 up are not taken for control characters. They are written
  // unchanged, which lets a name that is not UTF-8 come back byte for byte.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// A reader of exactly the listing file's shape.
class ListingParser {
 public:
  explicit ListingParser(std::string_view t) : t_(t) {}

  std::optional<std::vector<Listed>> parse() {
    std::vector<Listed> out;
    // Every record opens with a brace: their count bounds the records.
    out.reserve(static_cast<std::size_t>(std::count(t_.begin(), t_.end(), '{')));
    if (!eat('[')) return std::nullopt;
    if (peek() == ']') {
      ++i_;
    } else {
      for (;;) {
        auto one = record();
        if (!one) return std::nullopt;
        out.push_back(std::move(*one));
        // After a comma another record must follow, so a list with a trailing comma is refused.
        if (eat(',')) continue;
        if (eat(']')) break;
        return std::nullopt;
      }
    }
    space();
    if (i_ != t_.size()) return std::nullopt;
    return out;
  }

 private:
  void space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  // Gives the next byte after white space without taking it, or -1 at the end. The cast to
  // unsigned keeps a 0xFF byte from looking like that -1.
  int peek() {
    space();
    return i_ < t_.size() ? static_cast<unsigned char>(t_[i_]) : -1;
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  std::optional<std::uint32_t> hex4() {
    if (t_.size() - i_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit_value(t_[i_++]);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
  }
  std::optional<std::string> string() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (i_ < t_.size()) {
      // A run of plain characters goes over at once.
      std::size_t end = i_;
      while (end < t_.size() && t_[end] != '"' && t_[end] != '\\' && static_cast<unsigned char>(t_[end]) >= 0x20) ++end;
      out.append(t_.data() + i_, end - i_);
      i_ = end;
      if (i_ >= t_.size()) break;
      const char c = t_[i_++];
      if (c == '"') return out;
      if (c != '\\') return std::nullopt;  // a control character
      if (i_ >= t_.size()) return std::nullopt;
      const char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00 && t_.substr(i_, 2) == "\\u") {
            i_ += 2;
            auto lo = hex4();
            if (!lo || *lo < 0xDC00 || *lo >= 0xE000) return std::nullopt;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*lo - 0xDC00);
          } else if (*cp >= 0xD800 && *cp < 0xE000) {
            *cp = 0xFFFD;
          }
          append_utf8(out, static_cast<char32_t>(*cp));
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }
  // A key: a view of the text itself when it holds no escape (every key
  // the listing writes), else the string read into `key_`.
  std::optional<std::string_view> key() {
    if (peek() != '"') return std::nullopt;
    std::size_t end = i_ + 1;
    while (end < t_.size() && t_[end] != '"' && t_[end] != '\\' && static_cast<unsigned char>(t_[end]) >= 0x20) ++end;
    if (end < t_.size() && t_[end] == '"') {
      const std::string_view plain = t_.substr(i_ + 1, end - i_ - 1);
      i_ = end + 1;
      return plain;
    }
    // The position has not moved yet, so string() starts again from the opening quote.
    auto read = string();
    if (!read) return std::nullopt;
    // The view returned here lasts until the next escaped key is read. Reading a value does not
    // touch key_, so record() can still compare the key after it.
    key_ = std::move(*read);
    return std::string_view(key_);
  }
  std::optional<std::uint64_t> number() {
    space();
    std::uint64_t v = 0;
    const std::size_t start = i_;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') {
      const unsigned d = t_[i_++] - '0';
      // Tests for overflow before it happens. With v at 1844674407370955161, a digit 5 gives
      // exactly UINT64_MAX and passes, while a 6 is refused.
      if (v > (UINT64_MAX - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    if (i_ == start) return std::nullopt;
    // A fraction or exponent is refused rather than cut off, which would leave a wrong number.
    if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E')) return std::nullopt;
    return v;
  }
  std::optional<bool> boolean() {
    space();
    if (t_.substr(i_, 4) == "true") {
      i_ += 4;
      return true;
    }
    if (t_.substr(i_, 5) == "false") {
      i_ += 5;
      return false;
    }
    return std::nullopt;
  }
  // A value of a key we do not read: a string, a number, true, false or null.
  bool skip_value() {
    const int c = peek();
    if (c == '"') return string().has_value();
    if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') ++i_;
      while (i_ < t_.size() && std::string_view("0123456789.eE+-").find(t_[i_]) != std::string_view::npos) ++i_;
      return true;
    }
    // Tests whether a boolean was read, not its value, so false is skipped as well as true.
    if (boolean()) return true;
    if (t_.substr(i_, 4) == "null") {
      i_ += 4;
      return true;
    }
    // Arrays and objects are not skipped: a record that holds one is refused, and with it the
    // whole listing.
    return false;
  }
  std::optional<Listed> record() {
    if (!eat('{')) return std::nullopt;
    Listed r;
    unsigned seen = 0;
    if (eat('}')) return std::nullopt;
    for (;;) {
      auto found_key = key();
      if (!found_key || !eat(':')) return std::nullopt;
      const std::string_view key = *found_key;
      unsigned bit = 0;
      if (key == "name") {
        auto v = string();
        if (!v) return std::nullopt;
        r.name = std::move(*v);
        bit = 1;
      } else if (key == "size" || key == "modified" || key == "at") {
        auto v = number();
        if (!v) return std::nullopt;
        if (key == "size") r.size = *v, bit = 2;
        else if (key == "modified") r.modified = *v, bit = 4;
        else r.at = *v, bit = 8;
      } else if (key == "dir") {
        auto v = boolean();
        if (!v) return std::nullopt;
        r.dir = *v;
        bit = 16;
      } else if (!skip_value()) {
        return std::nullopt;
      }
      // A known key that comes twice is refused. Unknown keys have bit 0, so they may repeat.
      if (seen & bit) return std::nullopt;
      seen |= bit;
      if (eat(',')) continue;
      if (eat('}')) break;
      return std::nullopt;
    }
    // 31 is 1 + 2 + 4 + 8 + 16: all five fields must be there, in whatever order.
    if (seen != 31) return std::nullopt;
    return r;
  }

  std::string_view t_;
  // Stays at or below t_.size(): substr throws beyond it, and hex4 subtracts it from the size
  // without a check.
  std::size_t i_ = 0;
  std::string key_;
};

// A listing holds its archive's names and a few numbers a member.
constexpr std::uint64_t kListingCacheFileCap = 1ull << 30;

bool can_open(const fs::path& path) { return open_regular_file(path.string()).has_value(); }

std::atomic<std::uint64_t> g_temp_counter{0};

// Removes the oldest listings (and their seek files) so that the one about
// to be written makes at most kListingCacheFiles.
void prune(const fs::path& folder) {
  std::error_code ec;
  struct Found {
    std::int64_t sec, nsec;
    fs::path path;
  };
  std::vector<Found> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    // Only listings are counted; seek files and temporary files are passed over here. A file
    // called just ".json" is left alone.
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    struct stat st {};
    // Another process may have removed the file since the folder was read, so a failed stat only
    // skips it.
    if (::stat(it->path().c_str(), &st) != 0) continue;
    found.push_back({st.st_mtim.tv_sec, st.st_mtim.tv_nsec, it->path()});
  }
  if (found.size() < kListingCacheFiles) return;
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // The path settles equal times, so the order does not depend on how the folder was read.
    return std::tie(a.sec, a.nsec, a.path) < std::tie(b.sec, b.nsec, b.path);
  });
  // Leaves one place free for the new listing. If the limit were 3 and 5 were found, indexes 0 to
  // 2 would go and two would stay.
  for (std::size_t i = 0; i + (kListingCacheFiles - 1) < found.size(); ++i) {
    fs::remove(found[i].path, ec);
    fs::path seek = found[i].path;
    seek.replace_extension(".seek");
    fs::remove(seek, ec);
  }
}

}  // namespace

std::optional<fs::path> archive_index_dir() {
  auto cache = platform_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "quendral" / "archive-index";
}

// The path is hashed as given, so one archive reached by two spellings has two keys. A time before
// 1970 gives no key, since it would turn into a huge unsigned number.
std::optional<std::string> archive_key(const fs::path& archive) {
  struct stat st {};
  if (::stat(archive.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  std::string bytes = "1";
  bytes += archive.native();
  // The numbers after the path always take 40 bytes, so where the path ends is never in doubt and
  // two different archives cannot yield the same input.
  put_le(bytes, static_cast<std::uint64_t>(st.st_size), 8);
  put_le(bytes, static_cast<std::uint64_t>(st.st_dev), 8);
  put_le(bytes, static_cast<std::uint64_t>(st.st_ino), 8);
  const unsigned __int128 ns =
      static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u + static_cast<unsigned>(st.st_mtim.tv_nsec);
  put_le(bytes, ns, 16);
  const auto digest = blake3_hash(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // The first 16 bytes of the digest make a key of 32 hex digits.
  for (std::size_t i = 0; i < 16; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 15];
  }
  return key;
}

std::optional<fs::path> listing_cache_file(const fs::path& archive) {
  auto key = archive_key(archive);
  if (!key) return std::nullopt;
  auto dir = archive_index_dir();
  if (!dir) return std::nullopt;
  return *dir / (*key + ".json");
}

// Writes the five fields that the parser's record() demands. A further field would be skipped
// there if its value is simple, but leaving one out would make every listing unreadable.
std::string listing_cache_text(const std::vector<Listed>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Listed& r = records[i];
    if (i) out += ',';
    out += "{\"name\":";
    put_json_string(out, r.name);
    out += ",\"size\":" + std::to_string(r.size);
    out += r.dir ? ",\"dir\":true" : ",\"dir\":false";
    out += ",\"modified\":" + std::to_string(r.modified);
    out += ",\"at\":" + std::to_string(r.at) + "}";
  }
  out += ']';
  return out;
}

std::optional<std::vector<Listed>> parse_listing_cache(std::string_view text) { return ListingParser(text).parse(); }

std::optional<std::vector<Listed>> read_listing_cache(const fs::path& archive) {
  // The key needs only stat, which works without the right to read the archive. Opening it first
  // keeps names from a caller who may no longer read the archive itself.
  if (!can_open(archive)) return std::nullopt;
  auto file = listing_cache_file(archive);
  if (!file) return std::nullopt;
  auto text = read_kept_file(*file, kListingCacheFileCap, KeptFileLinks::Refuse);
  if (!text || !*text) return std::nullopt;
  return parse_listing_cache(**text);
}

void write_listing_cache(const fs::path& archive, const std::vector<Listed>& records) {
  std::uint64_t names = 0;
  for (const Listed& r : records) names += r.name.size();
  // Only the bytes of the names are added up, before escaping; a listing with more than 64 MiB of
  // them is not stored.
  if (names > 64ull * 1024 * 1024) return;
  auto file = listing_cache_file(archive);
  auto dir = archive_index_dir();
  if (!file || !dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  // Set on every write, so a folder that already existed with wider rights is narrowed to its
  // owner too.
  if (ec || ::chmod(dir->c_str(), 0700) != 0) return;
  prune(*dir);
  // The temporary name carries the process and a counter, so that two
  // listings of one archive never write the same file.
  fs::path tmp = *file;
  tmp += "." + std::to_string(::getpid()) + "-" + std::to_string(g_temp_counter++) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string text = listing_cache_text(records);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream buffers what it is given, so without the flush a full disk might show only after
    // the check below, and a cut file would be renamed into place.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  // The block above has closed the file by now. Both names are in one folder, so the rename
  // replaces an older listing in one step and a reader finds either the old text or the new one.
  if (::rename(tmp.c_str(), file->c_str()) != 0) fs::remove(tmp, ec);
}

}  // namespace quendral
