#pragma once
// ChessBase archives (".cbv"): the database files of one ChessBase database
// packed into one file, each member in blocks that are stored, LZ-coded,
// Huffman-coded or both. An archive is unpacked into a folder of the
// process's own cache folder and read from there like any database; four
// unpacked archives are kept for reuse, and an archive that someone is
// reading is never evicted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral::chess {

// The unpacked database of an archive. While it (or a copy) lives, the
// archive counts as being read and its folder stays.
struct CbvReading {
  std::string cbh_path;
  std::shared_ptr<void> hold;
};

using CbvStopFn = std::function<bool()>;
using CbvProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Unpacks the archive into the cache (or finds it there unchanged). The stop
// check is asked before every block; the progress report gets the packed
// bytes done and in all after every block.
Result<CbvReading> read_cbv_archive(const std::string& path, const CbvStopFn& stop = {},
                                    const CbvProgressFn& progress = {});

// The output of one member being unpacked: the bytes not yet written, of
// which the last ones are the window that LZ copies reach back into.
struct CbvOutput {
  int fd = -1;  // -1: kept in `buffer` only
  std::uint64_t size = 0;     // the unpacked size the archive states
  std::uint64_t written = 0;  // already in the file
  std::string buffer;
};

// One block's payload decoded onto the output.
Status cbv_lz_decode(std::string_view payload, CbvOutput& output);
Result<std::string> cbv_huffman_decode(std::string_view payload);
// Fails when the output passes the stated size; writes out all but the
// window once 64 KiB are buffered.
Status cbv_flush_output(CbvOutput& output);

}  // namespace quendral::chess
