#pragma once
// The text of a legacy workbook (Excel 5 to 2003) in a compound file, read
// in three passes over its "Workbook" (or "Book") stream: whether it is
// encrypted, the workbook globals (sheets, formats, shared strings), then
// each sheet's cells as their records come.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/compound_file.h"
#include "core/extract/text_sink.h"

namespace quendral {

// False when the file has no workbook stream, or is encrypted in a way
// this reader cannot undo (a password of its own, XOR, CryptoAPI); true
// otherwise, also when it gave no text.
bool read_legacy_workbook(const CompoundFile& cf, TextSink& sink);

// The strings of the shared-string table, whose record data comes in
// pieces (the SST record and its CONTINUE records); a piece boundary may
// fall inside a string's characters.
std::vector<std::string> decode_shared_string_table(const std::vector<std::string>& pieces);

}  // namespace quendral
