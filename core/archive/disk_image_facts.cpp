/*
 * Recognizes disk images by signatures in the first MiB and the last 512 bytes of a file and
 * reports sizes, variant, label, file system and partitions. disk_image_fact_rows turns the facts
 * into labelled rows; it gets them from disk_image_facts, which answers from a small cache or has
 * examine read the file. examine settles the container format and calls probe_disk_contents where
 * the head holds the disk's own bytes. The cache is shared between threads under one mutex.
 * Numbers come from the file and may be nonsense, so lengths are checked before reading a field
 * and sizes saturate instead of wrapping.
 */
#include "core/archive/disk_image_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian number of n bytes, at most 8: 55 AA reads as 0xAA55. There is no bounds check, so
// callers must first make sure that at + n bytes are there.
std::uint64_t le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(b[at + i]) << (8 * i);
  return v;
}
// The big-endian counterpart, with the same duty on the caller: 00 00 02 00 reads as 512.
std::uint64_t be(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}
// A buffer too short for the text is a mismatch, so this may be asked at offsets beyond the end.
// Text with NUL bytes needs a string_view of explicit length.
bool has(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}
// Stays at the maximum when the product would overflow, so a huge sector count can't turn into a
// small size.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// Reads a padded field up to its first NUL or its full length, then trims it: "DATA" followed by
// seven spaces gives "DATA". A blank field gives none.
std::optional<std::string> fixed_text_field(std::span<const std::uint8_t> b, std::size_t at, std::size_t len) {
  if (b.size() < at + len) return std::nullopt;
  std::size_t n = 0;
  while (n < len && b[at + n] != 0) ++n;
  std::string text(trim(to_valid_utf8(std::string_view(reinterpret_cast<const char*>(b.data() + at), n))));
  if (text.empty()) return std::nullopt;
  return text;
}

// End of file and read errors both just shorten the result, so callers must check its size before
// decoding. pread leaves the descriptor's position alone.
Bytes read_at_most(int fd, std::uint64_t offset, std::size_t count) {
  Bytes out(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

// The comparison is exact, so the keys must be written the way format_guid prints them, in upper
// case. For an unknown type the caller shows the GUID itself.
const char* gpt_kind(const std::string& guid) {
  static const std::pair<const char*, const char*> kKinds[] = {
      {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI"},
      {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
      {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft basic data"},
      {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
      {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery"},
      {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux"},
      {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
      {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
      {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux root (x86-64)"},
      {"83BD6B9D-7F41-11DC-BE0B-001560B84F0F", "FreeBSD boot"},
      {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD"},
      {"516E7CB5-6ECF-11D6-8FF8-00022D09712B", "FreeBSD swap"},
      {"516E7CB6-6ECF-11D6-8FF8-00022D09712B", "FreeBSD UFS"},
      {"516E7CBA-6ECF-11D6-8FF8-00022D09712B", "FreeBSD ZFS"},
      {"824CC7A0-36A8-11E3-890A-952519AD3F61", "OpenBSD"},
      {"49F48D5A-B10E-11DC-B99B-0019D1879648", "NetBSD FFS"},
      {"6A898CC3-1DD2-11B2-99A6-080020736631", "illumos ZFS"},
      {"48465300-0000-11AA-AA11-00306543ECAC", "HFS+"},
      {"7C3457EF-0000-11AA-AA11-00306543ECAC", "APFS"},
  };
  for (const auto& [g, k] : kKinds)
    if (guid == g) return k;
  return nullptr;
}

std::string mbr_kind(std::uint8_t type) {
  switch (type) {
    case 0x01: return "FAT12";
    case 0x04: case 0x06: case 0x0E: return "FAT16";
    case 0x05: case 0x0F: case 0x85: return "extended";
    case 0x07: return "NTFS/exFAT";
    case 0x0B: case 0x0C: return "FAT32";
    case 0x82: return "Linux swap";
    case 0x83: return "Linux";
    case 0x8E: return "Linux LVM";
    case 0xA5: return "FreeBSD";
    case 0xA6: return "OpenBSD";
    case 0xA9: return "NetBSD";
    case 0xAF: return "HFS+";
    case 0xBF: return "Solaris";
    case 0xEE: return "GPT";
    case 0xEF: return "EFI";
    default: {
      char buf[8];
      // An unlisted type is shown by its number, such as "0x42".
      std::snprintf(buf, sizeof buf, "0x%02x", type);
      return buf;
    }
  }
}

// The key must start the line and be followed by "=", with spaces allowed between; a longer key
// that merely begins with it is passed over. The first match wins, loses its quotes and is
// lowercased: createType="monolithicFlat" gives "monolithicflat".
std::optional<std::string> descriptor_value(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view l = trim(line);
    if (!l.starts_with(key)) continue;
    std::string_view rest = trim(l.substr(key.size()));
    if (rest.empty() || rest[0] != '=') continue;
    std::string value(trim(rest.substr(1)));
    while (!value.empty() && value.front() == '"') value.erase(0, 1);
    while (!value.empty() && value.back() == '"') value.pop_back();
    lower_ascii_in_place(value);
    return value;
  }
  return std::nullopt;
}

// An answer holds for a path as long as size and modification time, down to the nanosecond, stay
// the same. Empty facts are kept too, so a file found to be no disk image isn't read again.
struct Cached {
  fs::path path;
  std::int64_t sec;
  long nsec;
  std::uint64_t length;
  std::optional<DiskImageFacts> facts;
};
std::mutex g_facts_mutex;
// Guarded by g_facts_mutex; the oldest entry is in front.
std::vector<Cached> g_facts;

// Follows two tables: the region table at 192 KiB leads to the metadata region, whose entries lead
// to the values. Whatever is missing or cut short leaves the matching fact unset or ends the
// search, and the format found by the caller stands.
void read_vhdx(int fd, DiskImageFacts& f) {
  const Bytes regions = read_at_most(fd, 196608, 65536);
  if (regions.size() < 12 || !has(regions, 0, "regi")) return;
  // 2047 entries are as many as the buffer holds: 16 + 32 * 2047 = 65520 of its 65536 bytes.
  const std::uint64_t count = std::min<std::uint64_t>(le(regions, 8, 4), 2047);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = 16 + 32 * i;
    if (at + 32 > regions.size()) break;
    if (format_guid(std::span<const std::uint8_t, 16>(regions.data() + at, 16)) != "8B7CA206-4790-4B9A-B8FE-575F050F886E")
      continue;
    const std::uint64_t region_at = le(regions, at + 16, 8);
    const Bytes meta = read_at_most(fd, region_at, 65536);
    if (meta.size() < 12 || !has(meta, 0, "metadata")) return;
    const std::uint64_t items = std::min<std::uint64_t>(le(meta, 10, 2), 2047);
    for (std::uint64_t j = 0; j < items; ++j) {
      const std::size_t e = 32 + 32 * j;
      if (e + 32 > meta.size()) break;
      const std::string guid = format_guid(std::span<const std::uint8_t, 16>(meta.data() + e, 16));
      const std::uint64_t off = le(meta, e + 16, 4);
      // Item offsets count from the start of the region: a region at 2097152 and an offset of
      // 65536 give 2162688. A sum that would overflow becomes the maximum, which pread refuses as
      // a negative offset, so the value reads as empty.
      const std::uint64_t where = region_at > UINT64_MAX - off ? UINT64_MAX : region_at + off;
      if (guid == "2FA54224-CD1B-4876-B211-5DBED83BF4B8") {
        const Bytes v = read_at_most(fd, where, 8);
        if (v.size() == 8) f.virtual_size = le(v, 0, 8);
      } else if (guid == "CAA16737-FA36-4D43-B3B6-33F0AA44E76B") {
        const Bytes v = read_at_most(fd, where, 8);
        const std::uint64_t flags = v.size() == 8 ? le(v, 4, 4) : 0;
        // The parent bit is tested first, so flags of 3 mean differencing, not fixed.
        f.variant = (flags & 2) ? "differencing" : (flags & 1) ? "fixed" : "dynamic";
      }
    }
    return;
  }
}

// The branches run from signatures at the start of the file to those at its end, and raw comes
// last. A raw image has no signature of its own, so it is accepted only if the probe recognizes
// something inside; otherwise the file is no disk image.
std::optional<DiskImageFacts> examine(int fd, const struct stat& st) {
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  // The first MiB, or the whole of a smaller file without a zero-filled MiB.
  const Bytes head_bytes = read_at_most(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  // Empty for a file under 512 bytes, which makes the footer checks below fail.
  const Bytes tail_bytes = length >= 512 ? read_at_most(fd, length - 512, 512) : Bytes{};
  std::span<const std::uint8_t> head(head_bytes), tail(tail_bytes);
  const std::size_t h = head.size(), t = tail.size();
  DiskImageFacts f;
  if (h >= 4 && head[0] == 0x51 && head[1] == 0x46 && head[2] == 0x49 && head[3] == 0xFB) {
    f.format = "QCOW2";
    // QCOW2 stores big-endian numbers and the size in bytes. A nonzero backing file offset at byte
    // 8 means the image builds on another one.
    if (h >= 32) f.virtual_size = be(head, 24, 8);
    f.variant = (h >= 16 && be(head, 8, 8) != 0) ? "differencing" : "dynamic";
  } else if (h >= 8 && has(head, 0, "vhdxfile")) {
    f.format = "VHDX";
    read_vhdx(fd, f);
  } else if (h >= 4 && has(head, 0, "KDMV")) {
    f.format = "VMDK";
    if (h >= 20) f.virtual_size = mul_sat(le(head, 12, 8), 512);
    // Position and length of the embedded descriptor are given in sectors: 1 and 20 become byte
    // 512 and 10240 bytes.
    const std::uint64_t at = mul_sat(h >= 36 ? le(head, 28, 8) : 0, 512);
    const std::uint64_t len = mul_sat(h >= 44 ? le(head, 36, 8) : 0, 512);
    std::string text;
    // A descriptor that starts beyond the bytes read leaves the text empty, and the variant falls
    // back to "dynamic"; one that runs past them is cut.
    if (at < h) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, h - at));
      text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(head.data() + at), n));
    }
    f.variant = vmdk_variant(text).value_or("dynamic");
  } else if (h >= 21 && has(head, 0, "# Disk DescriptorFile")) {
    f.format = "VMDK";
    const std::string text =
        to_valid_utf8(std::string_view(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(h, 65536)));
    std::istringstream lines(text);
    std::string line;
    std::uint64_t sectors = 0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string access, count;
      // An extent line begins with an access word and a sector count, as in RW 4192256 SPARSE. The
      // counts of all extents add up to the disk size, here 4192256 * 512 = 2146435072 bytes.
      if (!(words >> access >> count)) continue;
      if (access != "RW" && access != "RDONLY" && access != "NOACCESS") continue;
      if (!count.empty() && count[0] == '+') count.erase(0, 1);
      if (count.empty() || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      std::uint64_t v = 0;
      bool fits = true;
      for (char c : count) {
        // Tested before the multiplication: up to this bound v * 10 + 9 still fits in 64 bits. A
        // count that doesn't fit is left out of the sum.
        if (v > (UINT64_MAX - 9) / 10) fits = false;
        v = v * 10 + (c - '0');
      }
      if (!fits) continue;
      sectors = sectors > UINT64_MAX - v ? UINT64_MAX : sectors + v;
    }
    if (sectors) f.virtual_size = mul_sat(sectors, 512);
    f.variant = vmdk_variant(text);
  } else if (h >= 68 && le(head, 64, 4) == 0xBEDA107F) {
    f.format = "VDI";
    if (h >= 376) f.virtual_size = le(head, 368, 8);
    if (h >= 80) {
      const std::uint64_t type = le(head, 76, 4);
      f.variant = type == 2 ? "fixed" : type == 4 ? "differencing" : "dynamic";
    }
  } else if (h >= 8 && has(head, 0, std::string_view("MSWIM\0\0\0", 8))) {
    f.format = "WIM";
  } else if (h >= 4 && has(head, 0, "ITSF")) {
    f.format = "chm";
  } else if (h >= 6 && has(head, 0, "Rar!") && head[4] == 0x1A && head[5] == 0x07) {
    f.format = "cbr";
  } else if ((t >= 8 && has(tail, 0, "conectix")) || (h >= 8 && has(head, 0, "conectix"))) {
    f.format = "VHD";
    // The footer at the end is preferred, and the one at the start serves when the end has none.
    std::span<const std::uint8_t> footer = (t >= 8 && has(tail, 0, "conectix")) ? tail : head.first(std::min<std::size_t>(h, 512));
    if (footer.size() > 55) {
      f.virtual_size = be(footer, 48, 8);
      if (footer.size() >= 64) {
        const std::uint64_t type = be(footer, 60, 4);
        if (type == 2) {
          f.variant = "fixed";
          // In a fixed image the disk's bytes begin at offset 0, so the head can be probed like a
          // raw disk. The head of the other variants holds the container's own structures.
          probe_disk_contents(head, f);
        } else if (type == 3) {
          f.variant = "dynamic";
        } else if (type == 4) {
          f.variant = "differencing";
        }
      }
    }
  } else if (t >= 4 && has(tail, 0, "koly")) {
    f.format = "DMG";
    if (t >= 500) f.virtual_size = mul_sat(be(tail, 492, 8), 512);
  } else {
    f.format = "raw";
    // Set before the probe, which replaces it for an ISO 9660 image with the size the volume
    // states.
    f.virtual_size = length;
    if (!probe_disk_contents(head, f)) return std::nullopt;
  }
  // st_blocks counts units of 512 bytes, so a sparse 10 GiB file with 2048 blocks uses 1 MiB. The
  // cap removes block rounding: a 100-byte file in 8 blocks reports 100, not 4096.
  f.size_on_disk = std::min<std::uint64_t>(mul_sat(static_cast<std::uint64_t>(st.st_blocks), 512), length);
  return f;
}

}  // namespace

// The first three fields are stored little-endian and the other eight bytes in order, so 28 73 2A
// C1 at the start prints as C12A7328. The 36 characters and the NUL fit in the buffer.
std::string format_guid(std::span<const std::uint8_t, 16> g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(le(g, 0, 4)), static_cast<unsigned>(le(g, 4, 2)),
                static_cast<unsigned>(le(g, 6, 2)), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}

// A parentCID of ffffffff means no parent. The parent is checked before createType, so a child
// disk counts as differencing even if its type says flat. The words are lower case because
// descriptor_value lowercases what it returns.
std::optional<std::string> vmdk_variant(const std::string& text) {
  if (auto parent = descriptor_value(text, "parentCID"); parent && *parent != "ffffffff") return "differencing";
  auto type = descriptor_value(text, "createType");
  if (!type) return std::nullopt;
  if (type->find("flat") != std::string::npos || type->find("raw") != std::string::npos) return "fixed";
  return "dynamic";
}

// The order of the checks matters. An optical volume is noted first without returning, since a
// hybrid image can carry a partition table as well. GPT comes next, then file systems that fill
// the whole disk, and the MBR last, because a FAT or NTFS boot sector ends in the same 55 AA.
bool probe_disk_contents(std::span<const std::uint8_t> head, DiskImageFacts& f) {
  const std::size_t h = head.size();
  bool found = false;
  if (h >= 32773) {
    if (h >= 32774 && head[32768] == 1 && has(head, 32769, "CD001")) {
      // Only a raw image takes the name of its contents; a VHD keeps its format and the size from
      // its footer.
      if (f.format == "raw") f.format = "ISO 9660";
      f.label = h >= 32840 ? fixed_text_field(head, 32808, 32) : std::nullopt;
      // The volume states its block count and block size: 350000 blocks of 2048 bytes make
      // 716800000 bytes, whatever the file's length.
      if (f.format == "ISO 9660")
        f.virtual_size = mul_sat(h >= 32852 ? le(head, 32848, 4) : 0, h >= 32898 ? le(head, 32896, 2) : 2048);
      found = true;
    } else if ((h >= 32774 && has(head, 32769, "BEA01")) || has(head, 32769, "NSR0")) {
      if (f.format == "raw") f.format = "UDF";
      found = true;
    }
  }
  if (h >= 520 && has(head, 512, "EFI PART")) {
    f.partition_table = "GPT";
    // The header gives the table's position in sectors, usually 2, which is byte 1024; that is
    // also the fallback when the header is cut short.
    const std::uint64_t start = h >= 592 ? mul_sat(le(head, 584, 8), 512) : 1024;
    const std::uint64_t count = h > 595 ? std::min<std::uint64_t>(le(head, 592, 4), 1024) : 0;
    std::uint64_t size = h >= 600 ? le(head, 596, 4) : 0;
    // The code below reads 128 bytes of an entry, the name ending at 56 + 2 * 36 = 128, so a
    // smaller stated size is raised to that.
    if (size <= 128) size = 128;
    std::vector<DiskPartition> parts;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = start + i * size;
      // Comparing at with h first keeps h - at from wrapping. Entries beyond the first MiB are not
      // listed.
      if (at > h || h - at < 128) break;
      const std::size_t a = static_cast<std::size_t>(at);
      // An all-zero type marks a free slot; used ones may follow it, so the loop goes on.
      if (std::all_of(head.begin() + a, head.begin() + a + 16, [](std::uint8_t b) { return b == 0; })) continue;
      const std::uint64_t first = le(head, a + 32, 8), last = le(head, a + 40, 8);
      // The last sector is inclusive: 2048 to 4095 is 2048 sectors, or 1 MiB. Adding 1 to the full
      // 64-bit range would give 0, hence the separate case.
      const std::uint64_t sectors = last < first ? 1 : (last - first == UINT64_MAX ? UINT64_MAX : last - first + 1);
      std::string name;
      for (std::size_t k = 0; k < 36; ++k) {
        // The name is UTF-16 and is rewritten as UTF-8: 0x00E9 becomes C3 A9. Surrogates are not
        // paired up; each half becomes a replacement character.
        const char16_t u = static_cast<char16_t>(le(head, a + 56 + 2 * k, 2));
        if (u == 0) break;
        if (u < 0x80) name += static_cast<char>(u);
        else if (u < 0x800) name += {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 63))};
        else if (u >= 0xD800 && u < 0xE000) name += "\xEF\xBF\xBD";
        else
          name += {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 63)),
                   static_cast<char>(0x80 | (u & 63))};
      }
      const std::string guid = format_guid(std::span<const std::uint8_t, 16>(head.data() + a, 16));
      const char* kind = gpt_kind(guid);
      parts.push_back({kind ? kind : guid, name, mul_sat(first, 512), mul_sat(sectors, 512)});
    }
    f.partitions = std::move(parts);
    // Returning here keeps the protective MBR in sector 0 from being reported in place of the GPT.
    return true;
  }
  // True only with at least 512 bytes in the head, which the unchecked reads of the partition
  // entries below rely on.
  const bool boot = h >= 512 && le(head, 510, 2) == 0xAA55;
  std::optional<std::string> fs_name, fs_label;
  if (boot) {
    if (has(head, 3, "NTFS    ")) fs_name = "NTFS";
    else if (has(head, 3, "EXFAT   ")) fs_name = "exFAT";
    else if (has(head, 82, "FAT32")) fs_name = "FAT32", fs_label = fixed_text_field(head, 71, 11);
    else if (has(head, 54, "FAT")) {
      fs_name = has(head, 54, "FAT12") ? "FAT12" : "FAT16";
      fs_label = fixed_text_field(head, 43, 11);
    }
    // "NO NAME" is what FAT stores for a volume without a label.
    if (fs_label && *fs_label == "NO NAME") fs_label.reset();
  }
  if (!fs_name) {
    // These file systems are found without a boot signature. The ext superblock starts at byte
    // 1024, with its magic at 1024 + 56 and its label at 1024 + 120.
    if (h >= 1082 && le(head, 1080, 2) == 0xEF53) {
      fs_name = "ext2/3/4";
      if (h >= 1160) fs_label = fixed_text_field(head, 1144, 16);
    } else if (h >= 1026 && (has(head, 1024, "H+") || has(head, 1024, "HX"))) {
      fs_name = "HFS+";
    } else if (h >= 36 && has(head, 32, "NXSB")) {
      fs_name = "APFS";
    }
  }
  if (fs_name) {
    f.file_system = fs_name;
    // A label already read from an optical volume is kept.
    if (!f.label) f.label = fs_label;
    return true;
  }
  if (boot) {
    std::vector<DiskPartition> parts;
    bool rejected = false;
    for (int i = 0; i < 4; ++i) {
      const std::size_t e = 446 + 16 * i;
      if (head[e + 4] == 0) continue;
      // The status byte may only be 0x00 or 0x80, and a used entry needs a start and a length. One
      // bad entry rejects the table, since any sector may happen to end in 55 AA.
      if ((head[e] & ~0x80) != 0 || le(head, e + 8, 4) == 0 || le(head, e + 12, 4) == 0) {
        rejected = true;
        break;
      }
      // le returns 64 bits, so even the largest 32-bit sector number times 512 fits. Start 2048
      // becomes 1048576.
      parts.push_back({mbr_kind(head[e + 4]), "", le(head, e + 8, 4) * 512, le(head, e + 12, 4) * 512});
    }
    // A status byte of another kind anywhere spoils the whole table.
    for (int i = 0; i < 4 && !rejected; ++i)
      if ((head[446 + 16 * i] & ~0x80) != 0) rejected = true;
    if (!rejected && !parts.empty()) {
      f.partition_table = "MBR";
      f.partitions = std::move(parts);
      return true;
    }
  }
  // True here means that an optical volume was the only thing recognized.
  return found;
}

std::optional<DiskImageFacts> disk_image_facts(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  {
    // The lock covers only the lookup and is taken again for the store, so reading one slow file
    // doesn't hold up other callers. Two threads may then examine the same file at once.
    std::lock_guard lock(g_facts_mutex);
    for (const Cached& c : g_facts)
      if (c.path == path && c.length == static_cast<std::uint64_t>(st.st_size) && c.sec == st.st_mtim.tv_sec &&
          c.nsec == st.st_mtim.tv_nsec)
        return c.facts;
  }
  std::optional<DiskImageFacts> facts;
  struct stat open_st {};
  if (auto file = open_regular_at(AT_FDCWD, path.string(), RegularFileLinks::Follow, open_st)) facts = examine(file->fd(), open_st);
  std::lock_guard lock(g_facts_mutex);
  // Drops the outdated answer for this path, or the one another thread stored in the meantime, so
  // a path has one entry.
  std::erase_if(g_facts, [&](const Cached& c) { return c.path == path; });
  // At 64 entries the one stored longest ago goes; a lookup does not renew an entry.
  if (g_facts.size() >= 64) g_facts.erase(g_facts.begin());
  // The key is the state seen before the file was opened. If the file changed in between, the next
  // call sees a different time or size and examines it again.
  g_facts.push_back({path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<std::uint64_t>(st.st_size), facts});
  return facts;
}

namespace {

// The catalog's words for "raw", "chm", "cbr" and the variants; the other
// format names read the same in every language.
Message disk_image_word(std::string_view name) {
  // These words must match what the code above stores in format and variant; one without a line
  // here is shown as it stands.
  if (name == "raw") return Message("disk_image.raw");
  if (name == "chm") return Message("disk_image.chm");
  if (name == "cbr") return Message("disk_image.cbr");
  if (name == "dynamic") return Message("disk_image.dynamic");
  if (name == "fixed") return Message("disk_image.fixed");
  if (name == "differencing") return Message("disk_image.differencing");
  return Message::as_is(std::string(name));
}

}  // namespace

// None means the file is no disk image. Otherwise format and size on disk are there in any case,
// and the other rows appear only for facts that were found.
std::optional<std::vector<FactRow>> disk_image_fact_rows(const fs::path& path) {
  const std::optional<DiskImageFacts> facts = disk_image_facts(path);
  if (!facts) return std::nullopt;
  std::vector<FactRow> rows;
  auto add = [&](const char* label, Message value) { rows.push_back(FactRow{Message(label), std::move(value)}); };
  Message format = disk_image_word(facts->format);
  if (facts->variant)
    add("disk_image.format", Message("disk_image.format_variant", {message_arg("format", std::move(format)),
                                                                   message_arg("variant", disk_image_word(*facts->variant))}));
  else
    add("disk_image.format", std::move(format));
  if (facts->virtual_size) add("disk_image.virtual_size", size_message(*facts->virtual_size));
  add("disk_image.on_disk", size_message(facts->size_on_disk));
  if (facts->label && !facts->label->empty()) add("disk_image.label", Message::as_is(*facts->label));
  if (facts->file_system) add("disk_image.file_system", Message::as_is(*facts->file_system));
  if (facts->partition_table) {
    add("disk_image.table", Message("disk_image.table_value", {{"table", *facts->partition_table},
                                                               {"n", std::to_string(facts->partitions.size())}}));
    // Partitions are numbered from 1 in table order, with free slots left out of the count.
    for (std::size_t i = 0; i < facts->partitions.size(); ++i) {
      const DiskPartition& part = facts->partitions[i];
      rows.push_back(FactRow{Message("disk_image.partition", {{"n", std::to_string(i + 1)}}),
                             Message(part.name.empty() ? "disk_image.partition_value" : "disk_image.partition_named_value",
                                     {{"kind", part.kind}, {"name", part.name}, message_arg("size", size_message(part.size)),
                                      message_arg("start", size_message(part.start))})});
    }
  }
  return rows;
}

}  // namespace quendral
