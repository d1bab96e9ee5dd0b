/*
 * Reads the facts of a music module out of its raw header bytes. A path passes the extension
 * check, at most 64 MiB are read into memory, and the signature found in those bytes, not the
 * extension, picks one of four readers. Each reader fills a ModuleFacts from fixed offsets or
 * gives none when the bytes don't hold what it needs. The readers share the little-endian, range
 * and text helpers and rely on the minimum sizes the dispatcher has checked before calling them.
 * The finished facts are turned into labelled rows in a separate step.
 */
#include "core/pictures/tracker_module.h"

#include <algorithm>
#include <limits>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// 64 × 2^20 = 67,108,864 bytes. A longer file is read up to here, and the readers treat the cut
// like a file that ends there.
constexpr std::size_t kModuleReadCap = 64u << 20;
constexpr std::size_t kMaxNames = 256;

// Builds the value from the highest byte down, so the bytes 34 12 (hex) give 0x1234. The index is
// unchecked: the caller must know that `width` bytes exist at `at`, and `width` must not exceed 8.
std::uint64_t le_at(std::string_view b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Subtracts instead of adding `at` and `width`, since a huge offset taken from the file could wrap
// the sum round and pass. The first test keeps the subtraction from going below zero.
bool has(std::string_view b, std::size_t at, std::size_t width) { return at <= b.size() && width <= b.size() - at; }

// a + b, or none when it overflows.
std::optional<std::uint64_t> added(std::uint64_t a, std::uint64_t b) {
  if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::nullopt;
  return a + b;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Expects exactly four characters, because it indexes up to s[3]. Beyond the fixed names, the
// digits give the count: "6CHN" is 6, "16CH" is 16, "TDZ3" is 3.
std::optional<std::uint64_t> mod_channels(std::string_view s) {
  for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4"})
    if (s == four) return 4;
  for (const char* eight : {"FLT8", "OCTA", "OKTA", "CD81"})
    if (s == eight) return 8;
  if (is_digit(s[0]) && s.substr(1) == "CHN") return static_cast<std::uint64_t>(s[0] - '0');
  if (is_digit(s[0]) && is_digit(s[1]) && (s.substr(2) == "CH" || s.substr(2) == "CN"))
    return static_cast<std::uint64_t>(10 * (s[0] - '0') + (s[1] - '0'));
  if (s.substr(0, 3) == "TDZ" && is_digit(s[3])) return static_cast<std::uint64_t>(s[3] - '0');
  return std::nullopt;
}

// Needs at least 1084 bytes, which tracker_module_facts_of checks; all offsets here are fixed and
// lie below that.
std::optional<ModuleFacts> read_mod(std::string_view b) {
  const std::string_view signature = b.substr(1080, 4);
  const std::optional<std::uint64_t> channels = mod_channels(signature);
  // This format is tried last and on size alone, so an unknown signature is what turns away
  // unrelated files.
  if (!channels) return std::nullopt;
  ModuleFacts f;
  f.format = "ProTracker MOD (" + to_valid_utf8(signature) + ")";
  f.title = module_text(b, 0, 20);
  for (std::size_t i = 0; i < 31; ++i) {
    std::string name = module_text(b, 20 + 30 * i, 22);
    if (!name.empty()) f.sample_names.push_back(std::move(name));
    // The sample's length field is compared with zero and nothing else, so its byte order doesn't
    // matter. A sample without a name still counts.
    if (le_at(b, 42 + 30 * i, 2) != 0) ++f.samples;
  }
  f.channels = *channels;
  unsigned highest = 0;
  // Patterns are numbered from 0 and their count is not stored, so it is one more than the highest
  // number in all 128 slots: a highest of 12 means 13 patterns.
  for (std::size_t i = 0; i < 128; ++i) highest = std::max<unsigned>(highest, static_cast<unsigned char>(b[952 + i]));
  f.patterns = 1 + highest;
  f.length = std::min<std::uint64_t>(static_cast<unsigned char>(b[950]), 128);
  return f;
}

// The caller guarantees 48 bytes, enough for the fixed fields up to offset 41. The channel table
// at 64 and the orders at 96 need the size check below.
std::optional<ModuleFacts> read_s3m(std::string_view b) {
  const std::uint64_t orders = le_at(b, 32, 2);
  const std::uint64_t instruments = le_at(b, 34, 2);
  if (b.size() < 96 || b.size() < 96 + orders) return std::nullopt;
  ModuleFacts f;
  f.format = "Scream Tracker 3 S3M";
  f.title = module_text(b, 0, 28);
  f.made_with = tracker_version_text(static_cast<std::uint16_t>(le_at(b, 40, 2)));
  f.patterns = le_at(b, 36, 2);
  f.samples = instruments;
  for (std::size_t i = 0; i < 32; ++i)
    if (static_cast<unsigned char>(b[64 + i]) <= 15) ++f.channels;
  // Values 254 and 255 are not positions to play, so the orders 0, 1, 254, 2, 255 give a length of
  // 3.
  for (std::size_t i = 0; i < orders; ++i)
    if (static_cast<unsigned char>(b[96 + i]) < 254) ++f.length;
  for (std::size_t i = 0; i < std::min<std::uint64_t>(instruments, kMaxNames); ++i) {
    const std::size_t at = 96 + orders + 2 * i;
    if (!has(b, at, 2)) continue;
    // The stored pointer counts units of 16 bytes: 0x0010 means byte 256. A pointer outside the
    // bytes loses that name, not the whole result.
    const std::uint64_t start = le_at(b, at, 2) * 16;
    if (!has(b, start, 76)) continue;
    std::string name = module_text(b, start + 48, 28);
    if (!name.empty()) f.sample_names.push_back(std::move(name));
  }
  return f;
}

// The caller guarantees 128 bytes, which covers the header fields and the 64 channel bytes from 64
// on. The order list starts at 192 and is checked here.
std::optional<ModuleFacts> read_it(std::string_view b) {
  const std::uint64_t orders = le_at(b, 32, 2);
  const std::uint64_t instruments = le_at(b, 34, 2);
  const std::uint64_t samples = le_at(b, 36, 2);
  const bool instrument_mode = (le_at(b, 44, 2) & 4) != 0;
  if (b.size() < 192 + orders) return std::nullopt;
  ModuleFacts f;
  f.format = "Impulse Tracker IT";
  f.title = module_text(b, 4, 26);
  f.made_with = tracker_version_text(static_cast<std::uint16_t>(le_at(b, 40, 2)));
  f.patterns = le_at(b, 38, 2);
  f.instruments = instrument_mode ? instruments : 0;
  f.samples = samples;
  for (std::size_t i = 0; i < 64; ++i)
    if (static_cast<unsigned char>(b[64 + i]) < 128) ++f.channels;
  for (std::size_t i = 0; i < orders; ++i)
    if (static_cast<unsigned char>(b[192 + i]) < 254) ++f.length;
  // Names come from the instruments when the file uses them, otherwise from the samples.
  const bool by_instrument = instrument_mode && instruments != 0;
  const std::uint64_t count = std::min<std::uint64_t>(by_instrument ? instruments : samples, kMaxNames);
  for (std::uint64_t i = 0; i < count && f.sample_names.size() < kMaxNames; ++i) {
    // The instrument offsets lie before the sample offsets, 4 bytes each, and must be skipped even
    // when instruments are not in use. With 10 orders and 3 instruments the first sample offset is
    // at 192 + 10 + 12 = 214.
    const std::uint64_t at = 192 + orders + 4 * ((by_instrument ? 0 : instruments) + i);
    if (!has(b, at, 4)) continue;
    const std::uint64_t offset = le_at(b, at, 4);
    // The sizes are where the 26-byte name ends: 32 + 26 = 58 for an instrument, 20 + 26 = 46 for
    // a sample.
    if (!has(b, offset, by_instrument ? 58 : 46)) continue;
    std::string name = module_text(b, offset + (by_instrument ? 32 : 20), 26);
    if (!name.empty()) f.sample_names.push_back(std::move(name));
  }
  return f;
}

std::optional<ModuleFacts> read_xm(std::string_view b) {
  if (b.size() < 74) return std::nullopt;
  const std::uint64_t n = b.size();
  // The header size is counted from its own field at 60, so a size of 276 puts the first pattern
  // at 336.
  std::optional<std::uint64_t> p = added(60, le_at(b, 60, 4));
  if (!p) return std::nullopt;
  const std::uint64_t patterns = le_at(b, 70, 2);
  const std::uint64_t instruments = le_at(b, 72, 2);
  // Patterns vary in length and no table points to the instruments, so each pattern has to be
  // stepped over: its header length plus the packed size at +7. A pattern running past the end
  // gives none, as the instruments can't be found then.
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(patterns, kMaxNames); ++i) {
    if (*p > n || n - *p < 9) return std::nullopt;
    const std::optional<std::uint64_t> header_end = added(*p, le_at(b, *p, 4));
    p = header_end ? added(*header_end, le_at(b, *p + 7, 2)) : std::nullopt;
    if (!p) return std::nullopt;
  }
  std::vector<std::string> names;
  std::uint64_t sample_total = 0;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(instruments, kMaxNames); ++i) {
    // Unlike a broken pattern, a cut-off instrument list keeps the names found so far.
    if (*p > n || n - *p < 26) break;
    // At least 29, so that a size of 0 in the file still moves the position forward.
    const std::uint64_t hs = std::max<std::uint64_t>(le_at(b, *p, 4), 29);
    names.push_back(module_text(b, *p + 4, 22));
    const std::uint64_t ns = has(b, *p, 29) ? le_at(b, *p + 27, 2) : 0;
    const std::uint64_t shs = ns != 0 && has(b, *p, 33) ? le_at(b, *p + 29, 4) : 40;
    std::optional<std::uint64_t> q = added(*p, hs);
    if (!q) return std::nullopt;
    std::uint64_t data = 0;
    // At most 16 sample headers are walked per instrument, while the total below adds the full
    // stored count.
    const std::uint64_t read = std::min<std::uint64_t>(ns, 16);
    for (std::uint64_t k = 0; k < read && q; ++k) {
      // An overflowing sum sticks at the maximum, which then makes the addition to `next` overflow
      // and the file be refused.
      if (has(b, *q, 4)) data = added(data, le_at(b, *q, 4)).value_or(std::numeric_limits<std::uint64_t>::max());
      if (has(b, *q, 40)) names.push_back(module_text(b, *q + 18, 22));
      q = added(*q, shs);
    }
    // p + hs + read x shs + data, each step checked.
    std::optional<std::uint64_t> next = added(*p, hs);
    if (next && shs != 0 && read > std::numeric_limits<std::uint64_t>::max() / shs) next = std::nullopt;
    if (next) next = added(*next, read * shs);
    if (next) next = added(*next, data);
    if (!next) return std::nullopt;
    p = next;
    sample_total = added(sample_total, ns).value_or(std::numeric_limits<std::uint64_t>::max());
  }
  ModuleFacts f;
  f.format = "FastTracker 2 XM";
  f.title = module_text(b, 17, 20);
  f.made_with = module_text(b, 38, 20);
  for (std::string& name : names)
    if (!name.empty() && f.sample_names.size() < kMaxNames) f.sample_names.push_back(std::move(name));
  f.channels = le_at(b, 68, 2);
  f.patterns = patterns;
  f.instruments = instruments;
  f.samples = sample_total;
  f.length = le_at(b, 64, 2);
  return f;
}

}  // namespace

// Cuts at the NUL before replacing bytes, so leftovers behind it never show: "AB", NUL, "CD" gives
// "AB". A field reaching past the end is shortened, and one of nothing but spaces is empty.
std::string module_text(std::string_view bytes, std::size_t at, std::size_t width) {
  if (at > bytes.size()) return {};
  std::string_view field = bytes.substr(at, width);
  field = field.substr(0, field.find('\0'));
  std::string out;
  for (const char c : field) out.push_back(c >= 0x20 && c <= 0x7E ? c : ' ');
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The top four bits name the program, the next four the major version, the last eight two hex
// digits: 0x3214 is "Impulse Tracker 2.14". Programs 4 and 5 are named without a version.
std::string tracker_version_text(std::uint16_t cwtv) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string version = std::to_string((cwtv >> 8) & 0xF) + "." + kHex[(cwtv >> 4) & 0xF] + kHex[cwtv & 0xF];
  switch (cwtv >> 12) {
    case 1: return "Scream Tracker " + version;
    case 2: return "Imago Orpheus " + version;
    case 3: return "Impulse Tracker " + version;
    case 4: return "Schism Tracker";
    case 5: return "OpenMPT";
    default: return {};
  }
}

bool is_tracker_module(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const std::string text = name.native();
  const std::size_t dot = text.rfind('.');
  // A leading dot alone starts a hidden name, not an extension, so ".mod" is refused while
  // "song.XM" is accepted.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = text.substr(dot + 1);
  if (!is_valid_utf8(ext)) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "mod" || ext == "s3m" || ext == "xm" || ext == "it";
}

// The order matters: the three formats with a distinctive signature go first, and MOD, known by
// four bytes at 1080, takes what remains. An "IMPM" file under 128 bytes ends as none and is not
// tried as MOD.
std::optional<ModuleFacts> tracker_module_facts_of(std::string_view b) {
  if (b.size() >= 17 && b.substr(0, 17) == "Extended Module: ") return read_xm(b);
  if (b.size() >= 48 && b.substr(44, 4) == "SCRM") return read_s3m(b);
  if (b.size() >= 4 && b.substr(0, 4) == "IMPM") return b.size() >= 128 ? read_it(b) : std::nullopt;
  if (b.size() >= 1084) return read_mod(b);
  return std::nullopt;
}

std::optional<ModuleFacts> tracker_module_facts(const std::filesystem::path& path) {
  if (!is_tracker_module(path)) return std::nullopt;
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), kModuleReadCap)), '\0');
  // Shrinks to what was really read, so the zero filling is not parsed as content when the file
  // turns out shorter.
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  return tracker_module_facts_of(bytes);
}

// Title, instruments and program are left out when empty or 0; the other rows appear even with a
// 0.
std::vector<FactRow> module_facts_lines(const ModuleFacts& f) {
  auto number = [](std::uint64_t n) { return Message::as_is(std::to_string(n)); };
  std::vector<FactRow> lines{{Message("facts.format"), Message::as_is(f.format)}};
  if (!f.title.empty()) lines.push_back({Message("facts.title"), Message::as_is(f.title)});
  lines.push_back({Message("facts.channel_count"), number(f.channels)});
  lines.push_back({Message("facts.patterns"), number(f.patterns)});
  if (f.instruments != 0) lines.push_back({Message("facts.instruments"), number(f.instruments)});
  lines.push_back({Message("facts.samples"), number(f.samples)});
  lines.push_back({Message("facts.length"),
                   Message::plural("facts.positions", f.length, {{"n", std::to_string(f.length)}})});
  if (!f.made_with.empty()) lines.push_back({Message("facts.made_with"), Message::as_is(f.made_with)});
  return lines;
}

}  // namespace quendral
