// Fuzzes the readers of a ChessBase database's files over any bytes: the
// first byte picks the file. A .cbp/.cbt name file looked up by record
// number, a .cba annotation block read and merged, a .cbh record's tags, a
// .cbg game's data. Never a crash, and the bounds hold: ten tags without
// control characters, payloads of the stated size, entries inside their
// block, a set-up position of at most one FEN's length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/cba_annotations.h"
#include "core/chess/cbh_database.h"
#include "core/chess/cbh_game_tree.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {  // a name file
      MemoryFile file(rest.data(), rest.size());
      if (!file.ok()) return 0;
      CbhNameTable table = open_cbh_name_table(file.path());
      for (std::uint32_t n : {0u, 1u, 2u, 0xFFFFFFu}) {
        auto record = cbh_name_record(table, n);
        if (record && record->size() != table.payload) std::abort();
      }
      break;
    }
    case 1: {  // an annotation block for game 1 at byte 0
      MemoryFile file(rest.data(), rest.size());
      if (!file.ok()) return 0;
      const auto notes = read_cba_annotations(file.path(), 0, 1);
      std::size_t bytes = 0;
      for (const auto& a : notes) bytes += 6 + a.data.size();
      if (bytes + 14 > rest.size() && !notes.empty()) std::abort();
      CbhGameTree tree;
      merge_cba_annotations(tree, notes);
      (void)cbh_movetext(tree);
      break;
    }
    case 2: {  // a game record with no name files
      if (rest.size() < CBH_RECORD) return 0;
      CbhCompanions none;
      const auto tags = cbh_game_tags(rest.substr(0, CBH_RECORD), none);
      if (tags.size() != 10) std::abort();
      for (const auto& [name, value] : tags)
        for (char c : value)
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
      break;
    }
    default: {  // a game's data
      const CbhGameTree tree = decode_cbg_moves(rest);
      if (tree.setup_fen && tree.setup_fen->size() > 100) std::abort();
      if (!tree.nodes.empty() && tree.root_moves.empty()) std::abort();
      break;
    }
  }
  return 0;
}
