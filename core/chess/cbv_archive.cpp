/*
 * Unpacks a ChessBase archive into a cache folder and hands out the path of its .cbh with a hold
 * that keeps the folder while it is read. read_cbv_archive looks for a cached copy of the same
 * path, size and time; failing that, it checks the member table, unpacks the chosen members block
 * by block into a part folder and renames that into place. Blocks pass through the Huffman and LZ
 * decoders into one CbvOutput per member, whose tail stays in memory for back references. The
 * cache list and the reader counts are shared between threads, each under its own mutex.
 */
#include "core/chess/cbv_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/platform/capped_reader.h"
#include "core/platform/free_bytes.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCbvCacheEntries = 4;
constexpr std::size_t kFlushAt = 65536;
// Must stay at least as large as the farthest back reference, 255 * 16 + 15 + 3 = 4098 bytes,
// since flushed bytes can no longer be copied.
constexpr std::size_t kWindow = 8192;
constexpr std::uint64_t kFloorClaim = 67108864;          // 64 MiB
constexpr std::uint64_t kUnpackedCap = 17179869184;      // 16 GiB
constexpr std::uint64_t kSpareRoom = 1073741824;         // 1 GiB

Error cbv_error(std::string_view detail) {
  return Error::io(IoKind::InvalidInput, "not a ChessBase archive: " + std::string(detail));
}

// Low byte first. The caller makes sure that at + 1 lies inside the view.
std::uint32_t cbv_le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t cbv_le32(std::string_view b, std::size_t at) { return cbv_le16(b, at) | cbv_le16(b, at + 2) << 16; }

// position is the offset of the packed bytes from the start of the archive file; both sizes are
// those stated in the table.
struct CbvMember {
  std::string name;
  std::uint64_t position = 0;
  std::uint64_t packed = 0;
  std::uint64_t unpacked = 0;
};

// archive, mtime and size together are the key: an archive that was changed on disk no longer
// matches and is unpacked anew.
struct CacheEntry {
  std::string archive;
  std::optional<timespec> mtime;
  std::uint64_t size = 0;
  std::string cbh;
};

// The unpacked archives, oldest first, and the readers of each unpacked
// database. Lock order: the cache first, then the readers.
std::mutex& cache_lock() {
  static std::mutex lock;
  return lock;
}
std::vector<CacheEntry>& cache() {
  static std::vector<CacheEntry> entries;
  return entries;
}
std::mutex& readers_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, std::uint32_t>& readers() {
  static std::map<std::string, std::uint32_t> counts;
  return counts;
}
std::atomic<std::uint64_t> part_counter{0};

bool same_time(const std::optional<timespec>& a, const std::optional<timespec>& b) {
  // Two missing times count as equal, a missing one and a present one do not.
  if (!a || !b) return !a && !b;
  return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

std::string folder_of(const std::string& cbh) { return fs::path(cbh).parent_path().string(); }

void remove_folder(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void touch_path(const fs::path& path) {
  // Sets only the modification time; the access time is left alone and a failure is ignored.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Under the cache lock.
const CacheEntry* cache_lookup(const std::string& archive, std::uint64_t size, const std::optional<timespec>& mtime) {
  for (const CacheEntry& e : cache()) {
    if (e.archive != archive || e.size != size || !same_time(e.mtime, mtime)) continue;
    // An entry whose .cbh has gone from the disk counts as a miss, so the archive is unpacked
    // again.
    struct stat facts {};
    if (::stat(e.cbh.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return &e;
  }
  return nullptr;
}

bool in_cache(const std::string& cbh) {
  return std::any_of(cache().begin(), cache().end(), [&](const CacheEntry& e) { return e.cbh == cbh; });
}

// Under the cache lock: one more reader of the database; the last one to go
// removes a folder that has left the cache meanwhile.
CbvReading start_reading(const std::string& cbh) {
  {
    std::lock_guard lock(readers_lock());
    ++readers()[cbh];
  }
  auto* token = new std::string(cbh);
  // The deleter runs when the last copy of the hold goes. It takes the cache lock itself, so a
  // hold must not be dropped by a thread that already has that lock.
  std::shared_ptr<void> hold(token, [](void* p) {
    std::unique_ptr<std::string> path(static_cast<std::string*>(p));
    std::lock_guard cache_guard(cache_lock());
    bool last = false;
    {
      std::lock_guard lock(readers_lock());
      auto at = readers().find(*path);
      if (at != readers().end() && --at->second == 0) {
        readers().erase(at);
        last = true;
      }
    }
    // Asked while the cache lock is still held, so no other thread can put the folder back in the
    // list between the question and the removal.
    if (last && !in_cache(*path)) remove_folder(folder_of(*path));
  });
  return CbvReading{cbh, std::move(hold)};
}

std::uint64_t folder_hash(const std::string& path, std::uint64_t size, const std::optional<timespec>& mtime) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](std::string_view bytes) {
    for (char c : bytes) {
      h ^= static_cast<std::uint8_t>(c);
      h *= 1099511628211ull;
    }
  };
  mix(path);
  // The zero byte parts path and size: without it path "a1" with size 2 and path "a" with size 12
  // would mix the same bytes.
  mix(std::string_view("\0", 1));
  mix(std::to_string(size));
  if (mtime) mix(std::to_string(mtime->tv_sec) + "." + std::to_string(mtime->tv_nsec));
  return h;
}

std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the last digit back, so small values keep their leading zeros: 255 ends in "ff"
  // after fourteen zeros.
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return out;
}

Status write_all(int fd, std::string_view bytes) {
  // write may take only part of the bytes or be interrupted by a signal; the loop goes on with
  // what is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status lz_copy(CbvOutput& out, std::size_t distance, std::size_t count) {
  if (distance > out.buffer.size()) return cbv_error("lz distance");
  const std::size_t from = out.buffer.size() - distance;
  // Byte by byte on purpose, as the source may overlap the bytes being added: distance 3 and count
  // 9 repeat the last three bytes three times.
  for (std::size_t i = 0; i < count; ++i) out.buffer.push_back(out.buffer[from + i]);
  return {};
}

// Highest bit of each byte first. next answers false at the end and leaves value as it was.
struct BitReader {
  std::string_view bytes;
  std::size_t bit = 0;
  bool next(int& value) {
    if (bit >= bytes.size() * 8) return false;
    value = static_cast<std::uint8_t>(bytes[bit / 8]) >> (7 - bit % 8) & 1;
    ++bit;
    return true;
  }
};

std::string member_name(std::string_view raw) {
  const std::size_t zero = raw.find('\0');
  if (zero != std::string_view::npos) raw = raw.substr(0, zero);
  // Names that are not valid UTF-8 are read as Windows-1252.
  return is_valid_utf8(raw) ? std::string(raw) : decode_cp1252(raw);
}

// The lower-case extension when name is base plus one of the six known extensions, in any case,
// else nothing. Callers build file names from this result alone, so no name stored in the archive
// becomes part of a path.
std::optional<std::string> database_extension(std::string_view name, std::string_view base) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return std::nullopt;
  if (name.size() != base.size() + 4 || name[base.size()] != '.') return std::nullopt;
  if (!ascii_equal_any_case(name.substr(0, base.size()), base)) return std::nullopt;
  const std::string ext = ascii_lower(name.substr(base.size() + 1));
  for (const char* known : {"cbh", "cbg", "cba", "cbp", "cbt", "cbj"})
    if (ext == known) return ext;
  return std::nullopt;
}

Status unpack_member(const RegularFile& archive, const CbvMember& member, const std::string& target,
                     const CbvStopFn& stop, const CbvProgressFn& progress, std::uint64_t base, std::uint64_t total) {
  // The unpack folder is new and private: each member is a new file there,
  // never one that stands in its place already, nor a link.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::os(errno, target);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  CappedReader reader(archive, member.position, member.packed);
  reader.buffer.assign(65536, '\0');
  CbvOutput out;
  out.fd = fd;
  out.size = member.unpacked;
  std::uint64_t remaining = member.packed;
  std::string head(4, '\0');
  std::string block;
  // Each block is a 4-byte head, whose first two bytes give the length, then that many bytes: a
  // mode byte and the payload. Length 11 thus uses up 15 bytes of the member, 10 of them payload.
  while (remaining >= 4) {
    if (stop && stop()) return Error::stopped();
    if (!capped_read_exact(reader, head)) return Error::io(IoKind::Other, "unexpected end of the archive");
    const std::uint32_t length = cbv_le16(head, 0);
    if (static_cast<std::uint64_t>(length) + 4 > remaining) return cbv_error("block past the member");
    block.assign(length, '\0');
    if (!capped_read_exact(reader, block)) return Error::io(IoKind::Other, "unexpected end of the archive");
    remaining -= 4 + length;
    if (progress) progress(base + member.packed - remaining, total);
    // An empty block has no mode byte to read.
    if (length == 0) continue;
    const auto mode = static_cast<std::uint8_t>(block[0]);
    const std::string_view payload = std::string_view(block).substr(1);
    // Mode 0 is stored as is, 1 is LZ, 2 is Huffman, 3 is Huffman with LZ inside.
    if (mode >= 4) return cbv_error("block mode");
    if (mode == 0) {
      out.buffer.append(payload);
    } else if (mode == 1) {
      if (Status s = cbv_lz_decode(payload, out); !s) return s;
    } else {
      auto decoded = cbv_huffman_decode(payload);
      if (!decoded) return std::move(decoded).error();
      if (mode == 2) {
        out.buffer.append(*decoded);
      } else if (Status s = cbv_lz_decode(*decoded, out); !s) {
        return s;
      }
    }
    if (Status s = cbv_flush_output(out); !s) return s;
  }
  // cbv_flush_output holds back the tail of the member, so the rest is written here before the
  // total is compared with the stated size.
  if (Status s = write_all(fd, out.buffer); !s) return s;
  out.written += out.buffer.size();
  if (out.written != out.size) return cbv_error("member shorter than stated");
  return {};
}

}  // namespace

Status cbv_flush_output(CbvOutput& out) {
  // Checked before anything is written, so the file never grows past the size stated for the
  // member.
  if (out.written + out.buffer.size() > out.size) return cbv_error("member longer than stated");
  if (out.buffer.size() >= kFlushAt) {
    const std::size_t keep = kWindow;
    // With 70000 bytes in the buffer, 61808 are written and the last 8192 stay for back
    // references. A negative fd writes nothing but still counts the bytes.
    const std::size_t give = out.buffer.size() - keep;
    if (out.fd >= 0)
      if (Status s = write_all(out.fd, std::string_view(out.buffer).substr(0, give)); !s) return s;
    out.written += give;
    out.buffer.erase(0, give);
  }
  return {};
}

Status cbv_lz_decode(std::string_view in, CbvOutput& out) {
  std::size_t at = 0;
  while (at < in.size()) {
    // One byte left where a control word would start is a plain literal.
    if (in.size() - at == 1) {
      out.buffer.push_back(in[at]);
      return {};
    }
    const std::uint32_t control = cbv_le16(in, at);
    at += 2;
    // The 16 control bits go from the highest down: 0 is a literal byte, 1 a run or a back
    // reference. The input may end before all 16 are used.
    for (int item = 15; item >= 0 && at < in.size(); --item) {
      if ((control >> item & 1) == 0) {
        out.buffer.push_back(in[at++]);
        continue;
      }
      const auto t = static_cast<std::uint8_t>(in[at]);
      const std::uint32_t h = t >> 4, l = t & 15;
      // The high half of the first byte picks the kind: 1 and 2 take three bytes, the others two.
      const std::size_t need = h == 1 || h == 2 ? 3 : 2;
      if (in.size() - at < need) return cbv_error("lz past the end");
      const auto b1 = static_cast<std::uint8_t>(in[at + 1]);
      if (h == 0) {
        // Short run: bytes 05 41 (hex) give 5 + 3 = 8 times the byte 41.
        out.buffer.append(l + 3, static_cast<char>(b1));
      } else if (h == 1) {
        // Long run: 12 01 20 (hex) gives 1 * 16 + 2 + 19 = 37 times the byte 20.
        out.buffer.append(b1 * 16u + l + 19, in[at + 2]);
      } else if (h == 2) {
        if (Status s = lz_copy(out, b1 * 16u + l + 3, static_cast<std::uint8_t>(in[at + 2]) + 16u); !s) return s;
      } else {
        // Short copy, where h itself is the count, 3 to 15: 45 02 (hex) copies 4 bytes from 2 * 16
        // + 5 + 3 = 40 back.
        if (Status s = lz_copy(out, b1 * 16u + l + 3, h); !s) return s;
      }
      at += need;
      // Flushing after each run or copy keeps the buffer bounded even when a small block expands a
      // great deal.
      if (Status s = cbv_flush_output(out); !s) return s;
    }
  }
  return {};
}

Result<std::string> cbv_huffman_decode(std::string_view payload) {
  if (payload.size() < 2) return cbv_error("huffman");
  // High byte first, unlike the other 16-bit numbers of the archive.
  const std::uint32_t count = static_cast<std::uint8_t>(payload[0]) << 8 | static_cast<std::uint8_t>(payload[1]);
  // Nodes of the code tree: two branches each (0: none), or a value.
  struct Node {
    std::uint32_t branch[2] = {0, 0};
    int value = -1;
  };
  // Nodes are linked by index because the vector moves them as it grows. The root is 0 and no
  // branch leads back to it, which frees 0 to mean "none".
  std::vector<Node> tree(1);
  BitReader bits{payload.substr(2)};
  std::uint32_t sum = 0;
  for (int value = 0; value < 256; ++value) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      int b = 0;
      if (!bits.next(b)) return cbv_error("huffman table");
      // For each of the 256 byte values the table holds a 4-bit code length and then the code
      // itself; length 0 means the value is not used.
      length = length << 1 | static_cast<std::uint32_t>(b);
    }
    if (length == 0) continue;
    std::uint32_t node = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      int b = 0;
      if (!bits.next(b)) return cbv_error("huffman table");
      // No code may run through the end of another, nor, as checked after the loop, end where
      // another goes on.
      if (tree[node].value >= 0) return cbv_error("huffman table");
      if (tree[node].branch[b] == 0) {
        tree[node].branch[b] = static_cast<std::uint32_t>(tree.size());
        tree.emplace_back();
      }
      node = tree[node].branch[b];
    }
    if (tree[node].value >= 0 || tree[node].branch[0] != 0 || tree[node].branch[1] != 0)
      return cbv_error("huffman table");
    tree[node].value = value;
    // A code of length n covers 2^(15 - n) of 32768 parts. Two codes of length 1 give 16384 +
    // 16384, a full tree; any other total is refused.
    sum += 1u << (15 - length);
  }
  if (sum != 32768) return cbv_error("huffman table");
  std::string out;
  std::uint32_t node = 0;
  while (out.size() < count) {
    int b = 0;
    // Bits that run out before count bytes are decoded give a shorter result, not an error.
    if (!bits.next(b)) break;
    if (tree[node].branch[b] == 0) return cbv_error("huffman code");
    node = tree[node].branch[b];
    if (tree[node].value >= 0) {
      out.push_back(static_cast<char>(tree[node].value));
      node = 0;
    }
  }
  return out;
}

Result<CbvReading> read_cbv_archive(const std::string& path, const CbvStopFn& stop, const CbvProgressFn& progress) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return Error::os(errno, path);
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  const std::optional<timespec> mtime = facts.st_mtim;
  {
    std::lock_guard lock(cache_lock());
    if (const CacheEntry* hit = cache_lookup(path, size, mtime)) {
      // Two levels above the .cbh is the cache folder itself.
      touch_path(fs::path(hit->cbh).parent_path().parent_path());
      return start_reading(hit->cbh);
    }
  }

  auto archive = open_regular(path);
  if (!archive) return std::move(archive).error();
  std::string head(8, '\0');
  if (read_file_at(*archive, 0, head.data(), 8) < 8) return cbv_error("too short");
  if (cbv_le16(head, 0) != 8) return cbv_error("head");
  const std::uint64_t count = cbv_le16(head, 2);
  const std::uint64_t entry = static_cast<std::uint8_t>(head[4]);
  // The fields read below end at byte 136 + 4 = 140, so a shorter entry could not hold them.
  if (entry < 140 || 8 + count * entry > archive->size()) return cbv_error("table");
  std::string table(static_cast<std::size_t>(count * entry), '\0');
  if (read_file_at(*archive, 8, table.data(), table.size()) < table.size())
    return Error::io(IoKind::Other, "unexpected end of the archive");

  std::vector<CbvMember> members;
  // Packed members follow the table without gaps, in table order: with 3 entries of 140 bytes the
  // first starts at 428.
  std::uint64_t position = 8 + count * entry;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view e = std::string_view(table).substr(static_cast<std::size_t>(i * entry), entry);
    CbvMember m;
    m.name = member_name(e.substr(0, 128));
    m.packed = cbv_le32(e, 132);
    m.unpacked = cbv_le32(e, 136);
    m.position = position;
    if (m.position + m.packed > archive->size()) return cbv_error("member past the end");
    position += m.packed;
    members.push_back(std::move(m));
  }
  std::string base;
  bool found = false;
  // The first .cbh with no folder in its name decides the base name that its companions must
  // share.
  for (const CbvMember& m : members) {
    if (m.name.find('/') != std::string::npos || m.name.find('\\') != std::string::npos) continue;
    if (ascii_lower(m.name).ends_with(".cbh")) {
      base = m.name.substr(0, m.name.size() - 4);
      found = true;
      break;
    }
  }
  if (!found) return cbv_error("no .cbh in it");
  // Keyed by extension, so a later member with the same extension replaces an earlier one. The
  // pointers stay valid because members is not changed any more.
  std::map<std::string, const CbvMember*> chosen;
  for (const CbvMember& m : members)
    if (auto ext = database_extension(m.name, base)) chosen[*ext] = &m;

  auto cache_dir = process_cache_dir("cbv", false);
  if (!cache_dir) return std::move(cache_dir).error();
  const fs::path final_dir = *cache_dir / hex16(folder_hash(path, size, mtime));

  std::uint64_t unpacked_total = 0, packed_total = 0;
  for (const auto& [ext, m] : chosen) {
    // A member packed in 1 MiB may claim 100 MiB; one of 1000 bytes may still claim the 64 MiB
    // floor.
    const std::uint64_t allowed = std::max(saturating_product(m->packed, 100), kFloorClaim);
    if (m->unpacked > allowed) return cbv_error("a member says it is far larger than its packed bytes can hold");
    unpacked_total += m->unpacked;
    packed_total += m->packed;
  }
  if (unpacked_total > kUnpackedCap) return cbv_error("larger unpacked than any real database");
  // Skipped when the free space cannot be found out.
  if (auto room = free_bytes_at(*cache_dir); room && *room < unpacked_total + kSpareRoom)
    return Error::os(ENOSPC, "not enough free space in the cache to unpack the archive");

  // Unpacking runs without the cache lock, so two threads may work on the same archive; the
  // counter gives each its own folder.
  const fs::path part = *cache_dir / ("part-" + std::to_string(part_counter.fetch_add(1) + 1));
  if (::mkdir(part.c_str(), 0700) != 0) return Error::os(errno, part.string());
  std::uint64_t done = 0;
  for (const auto& [ext, m] : chosen) {
    Status s = unpack_member(*archive, *m, (part / ("db." + ext)).string(), stop, progress, done, packed_total);
    if (!s) {
      remove_folder(part.string());
      return std::move(s).error();
    }
    done += m->packed;
  }

  std::lock_guard lock(cache_lock());
  // Another thread may have finished the same archive meanwhile. Its copy is used and this one
  // thrown away.
  if (const CacheEntry* hit = cache_lookup(path, size, mtime)) {
    remove_folder(part.string());
    return start_reading(hit->cbh);
  }
  {
    std::error_code ignored;
    // A folder of that name can be left from an entry whose .cbh vanished, and rename does not
    // replace a folder that still has files in it.
    fs::remove_all(final_dir, ignored);
  }
  std::error_code renamed;
  fs::rename(part, final_dir, renamed);
  if (renamed) {
    remove_folder(part.string());
    return Error::os(renamed.value(), final_dir.string());
  }
  std::vector<CacheEntry>& entries = cache();
  std::vector<CacheEntry> gone;
  for (auto it = entries.begin(); it != entries.end();) {
    // Entries of the same path are outdated now, whatever their size and time were.
    if (it->archive == path) {
      gone.push_back(std::move(*it));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  {
    std::lock_guard in_use(readers_lock());
    // Makes room for the new entry by dropping the oldest one without readers. If all are being
    // read, the list grows past its limit for now.
    while (entries.size() >= kCbvCacheEntries) {
      auto unused = std::find_if(entries.begin(), entries.end(),
                                 [](const CacheEntry& e) { return readers().count(e.cbh) == 0; });
      if (unused == entries.end()) break;
      gone.push_back(std::move(*unused));
      entries.erase(unused);
    }
    // A folder still being read goes when its last reader does.
    std::erase_if(gone, [](const CacheEntry& e) { return readers().count(e.cbh) != 0; });
  }
  // An outdated entry may have had the very folder just renamed into place, which must stay.
  for (const CacheEntry& e : gone)
    if (fs::path(folder_of(e.cbh)) != final_dir) remove_folder(folder_of(e.cbh));
  const std::string cbh = (final_dir / "db.cbh").string();
  entries.push_back(CacheEntry{path, mtime, size, cbh});
  touch_path(*cache_dir);
  return start_reading(cbh);
}

}  // namespace quendral::chess
