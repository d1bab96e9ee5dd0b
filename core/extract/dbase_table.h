#pragma once
// dBASE tables (".dbf" of dBASE III to 7, FoxBASE, FoxPro and Visual
// FoxPro), read here without any outside tool: the header, the field
// descriptors and the records, decoded with the table's code page (its
// ".cpg" side file, else the header's language-driver byte). Memo files are
// never read: a memo field shows a placeholder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/hook.h"
#include "core/text/encoding_label.h"
#include "core/platform/regular_file.h"

namespace quendral {

struct DbfCodePage {
  enum class Kind {
    Utf8Or1252,  // valid UTF-8 as it is, anything else as windows-1252
    Oem437,      // bytes from 0x80 on through IBM code page 437
    Oem850,      // the same through code page 850
    Encoding,    // a legacy encoding of the Encoding Standard
  };
  Kind kind = Kind::Utf8Or1252;
  std::optional<Encoding> encoding;  // for Kind::Encoding
};

struct DbfField {
  std::string name;
  std::uint64_t length = 0;
  char type = 'C';
  std::uint8_t decimals = 0;
};

struct DbfTable {
  RegularFile file;
  DbfCodePage code_page;
  std::vector<DbfField> fields;
  std::string updated;         // "2024-03-07"
  std::string code_page_name;  // "1252", "UTF-8 / 1252", or the side file's encoding
  std::uint64_t record_count = 0;
  std::uint64_t header_length = 0;
  std::uint64_t record_length = 0;  // the deletion flag included
  std::uint8_t version = 0;
};

// The table, or none when the file is not a table this reader accepts.
std::optional<DbfTable> open_dbf(const std::string& path);

// The code page's name and kind for the header's language-driver byte.
std::pair<std::string, DbfCodePage> dbf_code_page_for_driver(std::uint8_t driver);

// The encoding the ".cpg" side file names by its label, or none.
std::optional<Encoding> cpg_encoding(const std::string& path);

// Text bytes decoded, control characters made spaces, trimmed.
std::string dbf_decode_text(std::string_view bytes, const DbfCodePage& code_page);

// The display text of one field value; `memo_text` stands for a memo
// reference.
std::string dbf_field_text(const DbfCodePage& code_page, char type, std::string_view bytes,
                           std::string_view memo_text);

// The whole table as text: the field names, then one line a live record,
// ending after the record that reaches 4 MiB. None when the file is no
// table.
std::optional<std::string> extract_dbase_text(const std::string& path, std::string_view memo_text);

// The hook "extract.dbase_memo_text": the placeholder of memo fields in
// extracted text, a catalog text the program renders in the interface
// language ("(memo)" while it is unset).
extern Hook<std::string()> dbase_memo_text_hook;

}  // namespace quendral
