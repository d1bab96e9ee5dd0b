/*
 * Turns a flat list of nodes into the bytes of a complete compound file, which a test can write
 * out as it is or damage first. cfb_bytes works in two rounds: it sizes the sections and hands out
 * sector numbers, then appends the sections in that same order. Nothing checks a sector number
 * against the place where its data lands, so both orders must change together. put16 and put32
 * write numbers, low byte first, into strings that already have their full size.
 */
#pragma once
// Compound files written by the tests: version 3 (512-byte sectors), the
// allocation tables first, then the directory, the mini FAT, the mini
// stream and the long streams, each chain in adjacent sectors. Streams
// shorter than 4,096 bytes go to the mini stream. The children of each
// storage form a balanced tree in the order given.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quendral::testing {

// A node is known by its index in the list: nodes[1] becomes directory entry 2, and its children
// have parent 1.
struct CfbNode {
  std::string name;
  std::string data;  // a stream's bytes
  int parent = -1;   // index of the storage node it lies in; -1 for the root
  bool storage = false;
};

inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

inline std::string cfb_bytes(const std::vector<CfbNode>& nodes) {
  constexpr std::uint32_t kSector = 512;
  constexpr std::uint32_t kEnd = 0xFFFFFFFE;
  constexpr std::uint32_t kFree = 0xFFFFFFFF;
  constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  const auto sectors_for = [](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + kSector - 1) / kSector); };

  // The mini stream and the long streams.
  std::string mini;
  std::vector<std::uint32_t> mini_fat;
  std::vector<std::uint32_t> start(nodes.size(), kEnd);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CfbNode& n = nodes[i];
    // Skipped nodes keep kEnd in start. A stream of exactly 4,096 bytes counts as long, here and
    // in the later size tests.
    if (n.storage || n.data.empty() || n.data.size() >= 4096) continue;
    const std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
    const std::uint32_t count = static_cast<std::uint32_t>((n.data.size() + 63) / 64);
    start[i] = first;
    // A 100-byte stream placed first takes two mini sectors, so its entries are 1 and kEnd.
    for (std::uint32_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
    mini += n.data;
    // Padding to whole 64-byte units keeps mini.size() / 64 exact for the next stream.
    mini.resize(std::size_t{first + count} * 64, '\0');
  }
  const std::uint32_t entries = static_cast<std::uint32_t>(nodes.size() + 1);
  const std::uint32_t dir_sectors = (entries * 128 + kSector - 1) / kSector;
  const std::uint32_t mini_fat_sectors = sectors_for(mini_fat.size() * 4);
  const std::uint32_t mini_sectors = sectors_for(mini.size());
  std::uint32_t long_sectors = 0;
  for (const CfbNode& n : nodes)
    if (!n.storage && n.data.size() >= 4096) long_sectors += sectors_for(n.data.size());
  const std::uint32_t others = dir_sectors + mini_fat_sectors + mini_sectors + long_sectors;
  // FAT sectors past the header's 109 are listed in DIFAT sectors of 127.
  std::uint32_t fat_sectors = 1;
  // The FAT also maps its own sectors and the DIFAT's, so the loop below grows it until all fit:
  // 127 other sectors need one FAT sector (1 + 127 = 128), 128 need two.
  const auto difat_for = [](std::uint32_t fat) { return fat > 109 ? (fat - 109 + 126) / 127 : 0; };
  while (fat_sectors * 128 < fat_sectors + difat_for(fat_sectors) + others) ++fat_sectors;
  const std::uint32_t difat_sectors = difat_for(fat_sectors);

  std::vector<std::uint32_t> fat(fat_sectors * 128, kFree);
  std::uint32_t next = 0;
  // Takes the next count sectors and links each to the one after it. A count of 0 takes none and
  // returns kEnd.
  const auto chain = [&](std::uint32_t count) {
    const std::uint32_t first = next;
    for (std::uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEnd;
    next += count;
    return count == 0 ? kEnd : first;
  };
  // The FAT comes first, so FAT sector k is also file sector k; the header's list and the DIFAT
  // rely on this.
  for (std::uint32_t k = 0; k < fat_sectors; ++k) fat[next++] = kFatSect;
  const std::uint32_t difat_start = next;
  for (std::uint32_t k = 0; k < difat_sectors; ++k) fat[next++] = 0xFFFFFFFC;
  const std::uint32_t dir_start = chain(dir_sectors);
  const std::uint32_t mini_fat_start = chain(mini_fat_sectors);
  const std::uint32_t mini_start = chain(mini_sectors);
  std::vector<std::uint32_t> long_start(nodes.size(), kEnd);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!nodes[i].storage && nodes[i].data.size() >= 4096) long_start[i] = chain(sectors_for(nodes[i].data.size()));

  std::string header(512, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put16(header, 0x18, 0x3E);
  put16(header, 0x1A, 3);
  put16(header, 0x1C, 0xFFFE);
  put16(header, 0x1E, 9);
  put16(header, 0x20, 6);
  put32(header, 0x2C, fat_sectors);
  put32(header, 0x30, dir_start);
  put32(header, 0x38, 4096);
  put32(header, 0x3C, mini_fat_sectors > 0 ? mini_fat_start : kEnd);
  put32(header, 0x40, mini_fat_sectors);
  put32(header, 0x44, difat_sectors > 0 ? difat_start : kEnd);
  put32(header, 0x48, difat_sectors);
  for (std::uint32_t k = 0; k < 109; ++k) put32(header, 0x4C + 4 * k, k < fat_sectors ? k : kFree);

  // The directory: entry 0 is the root, node i is entry i + 1.
  std::string dir(std::size_t{dir_sectors} * kSector, '\0');
  const auto entry = [&](std::uint32_t index, const std::string& name, int type, std::uint32_t first,
                         std::uint32_t size) {
    const std::size_t at = std::size_t{index} * 128;
    // The unsigned cast keeps a byte such as 0xE9 from becoming 0xFFE9. The length below is in
    // bytes and includes the closing zero: 8 for "one".
    for (std::size_t k = 0; k < name.size() && k < 31; ++k) put16(dir, at + 2 * k, static_cast<unsigned char>(name[k]));
    put16(dir, at + 0x40, static_cast<std::uint32_t>(2 * std::min<std::size_t>(name.size(), 31) + 2));
    dir[at + 0x42] = static_cast<char>(type);
    dir[at + 0x43] = 1;
    put32(dir, at + 0x44, kNone);
    put32(dir, at + 0x48, kNone);
    put32(dir, at + 0x4C, kNone);
    put32(dir, at + 0x74, first);
    put32(dir, at + 0x78, size);
  };
  // Unused slots in the last sector need explicit empty links, as the zero fill would point them
  // at entry 0, the root.
  for (std::uint32_t k = entries; k < dir_sectors * kSector / 128; ++k) {
    put32(dir, std::size_t{k} * 128 + 0x44, kNone);
    put32(dir, std::size_t{k} * 128 + 0x48, kNone);
    put32(dir, std::size_t{k} * 128 + 0x4C, kNone);
  }
  entry(0, "Root Entry", 5, mini.empty() ? kEnd : mini_start, static_cast<std::uint32_t>(mini.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CfbNode& n = nodes[i];
    const std::uint32_t first = n.storage ? 0 : (n.data.size() >= 4096 ? long_start[i] : start[i]);
    entry(static_cast<std::uint32_t>(i + 1), n.name, n.storage ? 1 : 2, n.data.empty() && !n.storage ? kEnd : first,
          static_cast<std::uint32_t>(n.data.size()));
  }
  // Each storage's children as a balanced tree, in the order given.
  for (int storage = -1; storage < static_cast<int>(nodes.size()); ++storage) {
    std::vector<std::uint32_t> kids;
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].parent == storage) kids.push_back(static_cast<std::uint32_t>(i + 1));
    // Links the middle child to the tops of the two halves, so an in-order walk gives the kids as
    // listed; names are not compared. Entries 1, 2, 3 put 2 on top, 1 left and 3 right. It has to
    // run after entry(), which clears the links.
    struct Build {
      std::string& dir;
      const std::vector<std::uint32_t>& kids;
      std::uint32_t operator()(std::size_t lo, std::size_t hi) const {
        if (lo >= hi) return 0xFFFFFFFF;
        const std::size_t mid = (lo + hi) / 2;
        put32(dir, std::size_t{kids[mid]} * 128 + 0x44, (*this)(lo, mid));
        put32(dir, std::size_t{kids[mid]} * 128 + 0x48, (*this)(mid + 1, hi));
        return kids[mid];
      }
    };
    const std::uint32_t top = Build{dir, kids}(0, kids.size());
    // Storage -1 is the root, so adding 1 gives entry 0; a node without children gets kNone.
    put32(dir, std::size_t{static_cast<std::uint32_t>(storage + 1)} * 128 + 0x4C, top);
  }

  std::string out = header;
  std::string fat_bytes(fat.size() * 4, '\0');
  for (std::size_t k = 0; k < fat.size(); ++k) put32(fat_bytes, 4 * k, fat[k]);
  out += fat_bytes;
  for (std::uint32_t d = 0; d < difat_sectors; ++d) {
    std::string sector(kSector, '\xFF');
    for (std::uint32_t k = 0; k < 127; ++k) {
      const std::uint32_t fat_index = 109 + d * 127 + k;
      if (fat_index < fat_sectors) put32(sector, 4 * k, fat_index);
    }
    // The last of the 128 slots names the next DIFAT sector, which is why a sector lists only 127.
    put32(sector, 4 * 127, d + 1 < difat_sectors ? difat_start + d + 1 : kEnd);
    out += sector;
  }
  out += dir;
  std::string mini_fat_bytes(std::size_t{mini_fat_sectors} * kSector, '\xFF');
  for (std::size_t k = 0; k < mini_fat.size(); ++k) put32(mini_fat_bytes, 4 * k, mini_fat[k]);
  out += mini_fat_bytes;
  std::string mini_bytes = mini;
  mini_bytes.resize(std::size_t{mini_sectors} * kSector, '\0');
  out += mini_bytes;
  // Same filter and order as the loop that filled long_start. 5,000 bytes are padded to 5,120,
  // while the directory keeps the true length.
  for (const CfbNode& n : nodes) {
    if (n.storage || n.data.size() < 4096) continue;
    std::string data = n.data;
    data.resize(std::size_t{sectors_for(data.size())} * kSector, '\0');
    out += data;
  }
  return out;
}

}  // namespace quendral::testing
