#pragma once
// Small ChessBase databases and archives written byte by byte: the game
// records of a ".cbh", the player and tournament files, the game data and
// annotation blocks, and ".cbv" archives of members in stored, LZ or
// Huffman blocks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"

namespace quendral::testing {

inline std::string be_bytes(std::uint64_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}
inline std::string le_bytes(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}

struct CbhGame {
  std::uint8_t flags = 0x01;
  std::uint32_t game_at = 0;   // in the .cbg
  std::uint32_t notes_at = 0;  // in the .cba
  std::uint32_t white = 0, black = 0, tournament = 0;
  std::uint32_t year = 0, month = 0, day = 0;
  std::uint8_t result = 2;
  std::uint8_t round = 0, sub_round = 0;
  std::uint16_t white_elo = 0, black_elo = 0;
  std::uint16_t eco = 0;
};

inline std::string cbh_file_bytes(const std::vector<CbhGame>& games) {
  std::string out(46, '\0');
  out[4] = 0x2E;
  for (const CbhGame& g : games) {
    std::string r;
    r += static_cast<char>(g.flags);
    r += be_bytes(g.game_at, 4) + be_bytes(g.notes_at, 4);
    r += be_bytes(g.white, 3) + be_bytes(g.black, 3) + be_bytes(g.tournament, 3);
    r += std::string(6, '\0');
    r += be_bytes(g.year << 9 | g.month << 5 | g.day, 3);
    r += static_cast<char>(g.result);
    r += '\0';
    r += static_cast<char>(g.round);
    r += static_cast<char>(g.sub_round);
    r += be_bytes(g.white_elo, 2) + be_bytes(g.black_elo, 2) + be_bytes(g.eco, 2);
    r += std::string(9, '\0');
    out += r;
  }
  return out;
}

// A ".cbp"/".cbt" file of `payload`-byte records; each record's fields are
// (offset, text) pairs; an empty list is a deleted record.
inline std::string cbh_names_bytes(std::uint32_t payload,
                                   const std::vector<std::vector<std::pair<std::size_t, std::string>>>& records) {
  std::string out(28, '\0');
  out.replace(12, 4, le_bytes(payload, 4));
  for (const auto& fields : records) {
    std::string r(9 + payload, '\0');
    if (fields.empty()) r.replace(0, 4, le_bytes(static_cast<std::uint32_t>(-999), 4));
    for (const auto& [at, text] : fields) r.replace(9 + at, text.size(), text);
    out += r;
  }
  return out;
}

// One block of an archive member.
inline std::string cbv_block(std::uint8_t mode, const std::string& payload) {
  return le_bytes(payload.size() + 1, 2) + std::string(2, '\0') + static_cast<char>(mode) + payload;
}

struct CbvMemberBytes {
  std::string name;
  std::string packed;  // its blocks
  std::uint64_t unpacked = 0;
};

inline std::string cbv_file_bytes(const std::vector<CbvMemberBytes>& members, std::uint8_t entry_size = 140) {
  std::string out = le_bytes(8, 2) + le_bytes(members.size(), 2) + static_cast<char>(entry_size) + std::string(3, '\0');
  for (const auto& m : members) {
    std::string e(entry_size, '\0');
    e.replace(0, m.name.size(), m.name);
    e.replace(132, 4, le_bytes(m.packed.size(), 4));
    e.replace(136, 4, le_bytes(m.unpacked, 4));
    out += e;
  }
  for (const auto& m : members) out += m.packed;
  return out;
}

// A member stored in one block.
inline CbvMemberBytes stored_member(const std::string& name, const std::string& bytes) {
  return {name, cbv_block(0, bytes), bytes.size()};
}

}  // namespace quendral::testing
