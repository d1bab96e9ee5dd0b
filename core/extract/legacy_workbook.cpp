/*
 * Writes the sheet names, cells, text boxes and notes of a binary workbook into a text sink.
 * read_legacy_workbook finds the workbook stream and walks it up to twice before the sheets: first
 * for an encryption record, then in read_globals for sheet positions, number formats and shared
 * strings. Each worksheet is then read from its own position by a fresh SheetWriter, which looks
 * up formats and strings by index. Those indexes tie the passes together, so the tables must keep
 * the order of the records they came from. Records too short for a field are tolerated and mostly
 * give no text.
 */
#include "core/extract/legacy_workbook.h"

#include <cstring>
#include <optional>

#include "core/base/ascii_case.h"
#include "core/extract/biff_records.h"
#include "core/extract/cell_text.h"
#include "core/base/little_endian.h"
#include "core/extract/number_format.h"
#include "core/extract/rk_number.h"
#include "core/extract/xls_encryption.h"

namespace quendral {
namespace {

enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kNote = 0x001C,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kTxo = 0x01B6,
  kBof = 0x0809,
};

// Going over these limits is no error: further entries are dropped and the rest of the workbook is
// still read.
constexpr std::size_t kMostSheets = 256;
constexpr std::size_t kMostXf = 65536;
constexpr std::uint64_t kMostSstData = 67108864;
constexpr std::size_t kMostSharedStrings = 1048576;
constexpr std::uint64_t kMostSharedStringBytes = 67108864;

struct LegacySheet {
  std::uint32_t position = 0xFFFFFFFF;  // of its BOF record in the stream
  // Stays empty when the record has fewer than 6 bytes. Only type 0 has its cells read; any other
  // sheet contributes just its name.
  std::optional<std::uint8_t> type;     // 0 = worksheet
  std::string name;
};

struct Globals {
  bool biff5 = false;
  bool date1904 = false;
  std::vector<LegacySheet> sheets;
  // The index is the XF number that cell records carry, so there must be one entry for each XF
  // record.
  std::vector<std::uint32_t> xf_format_ids;
  CustomFormats custom;
  // One piece per record, not joined, because a string that crosses a boundary has an extra flags
  // byte at the start of the next piece.
  std::vector<std::string> sst_pieces;
  std::uint64_t sst_bytes = 0;
};

// A string whose characters start at `from`, behind optional rich-text and
// extended fields that `flags` announces.
std::string flagged_string(std::string_view d, std::size_t from, std::size_t count, std::uint8_t flags) {
  // The two fields hold sizes and lie between the flags and the characters. With both bits set,
  // characters announced at 9 start at 15.
  if ((flags & 4) != 0) from += 4;
  if ((flags & 8) != 0) from += 2;
  if (from > d.size()) return std::string();
  return biff_string_text(d.substr(from), count, flags);
}

// In both layouts the format id comes first. The older one has a one-byte length and the
// characters from byte 3; the newer one has a two-byte length, a flags byte and the characters
// from byte 5. No result means the format is not registered at all, unlike an empty code.
std::optional<std::string> format_code(std::string_view d, bool biff5) {
  if (biff5) {
    if (d.size() < 3) return std::nullopt;
    return biff_string_text(d.substr(3), static_cast<unsigned char>(d[2]), 0);
  }
  if (d.size() < 5) return std::nullopt;
  const std::uint8_t flags = static_cast<std::uint8_t>(d[4]);
  std::size_t from = 5;
  if ((flags & 4) != 0) from += 4;
  if ((flags & 8) != 0) from += 2;
  if (from > d.size()) return std::nullopt;
  return biff_string_text(d.substr(from), le16(d, 2), flags);
}

// The length is at byte 6 in both layouts; the newer one puts a flags byte between it and the
// characters.
std::string sheet_name(std::string_view d, bool biff5) {
  if (biff5) return d.size() < 7 ? std::string() : biff_string_text(d.substr(7), static_cast<unsigned char>(d[6]), 0);
  if (d.size() < 8) return std::string();
  return flagged_string(d, 8, static_cast<unsigned char>(d[6]), static_cast<std::uint8_t>(d[7]));
}

Globals read_globals(BiffRecordReader& reader) {
  Globals g;
  reader.seek(0);
  bool after_sst = false;
  while (std::optional<BiffRecord> r = read_biff_record(reader)) {
    const std::string_view d = r->data;
    if (r->type == kEof) break;
    switch (r->type) {
      case kBof:
        // Sheet names and format codes further on are laid out by this flag, so it has to be set
        // from the BOF record before they are read.
        g.biff5 = d.size() >= 2 && le16(d, 0) == 0x0500;
        break;
      case kDateMode:
        g.date1904 = d.size() >= 2 && le16(d, 0) == 1;
        break;
      case kBoundSheet:
        if (g.sheets.size() < kMostSheets) {
          LegacySheet sheet;
          if (d.size() >= 4) sheet.position = le32(d, 0);
          if (d.size() >= 6) sheet.type = static_cast<std::uint8_t>(d[5]);
          sheet.name = sheet_name(d, g.biff5);
          g.sheets.push_back(std::move(sheet));
        }
        break;
      case kXf:
        // A record that is too short still adds an entry, with format 0; skipping it would shift
        // the format of each later XF.
        if (g.xf_format_ids.size() < kMostXf) g.xf_format_ids.push_back(d.size() >= 4 ? le16(d, 2) : 0);
        break;
      case kFormat:
        if (d.size() >= 2) {
          if (const std::optional<std::string> code = format_code(d, g.biff5)) {
            const std::uint32_t id = le16(d, 0);
            g.custom.add(id, classify_number_format(id, *code));
          }
        }
        break;
      case kSst:
      case kContinue:
        // The size is tested before the piece is added, so the total can pass the limit by one
        // record.
        if ((r->type == kSst || after_sst) && g.sst_bytes <= kMostSstData) {
          g.sst_pieces.emplace_back(d);
          g.sst_bytes += d.size();
        }
        break;
      default:
        break;
    }
    // CONTINUE leaves the flag as it was, so a whole run of them behind the SST is collected,
    // while those that follow another record type are not.
    if (r->type != kContinue) after_sst = r->type == kSst;
  }
  return g;
}

// The table's stream of pieces: fields must lie whole in one piece.
class SstCursor {
 public:
  explicit SstCursor(const std::vector<std::string>& pieces) : pieces_(pieces) {}

  // `size` bytes of one field, moving to the next piece when this one is
  // used up; none when the field would straddle a boundary.
  std::optional<std::string_view> field(std::size_t size) {
    // Moves on only when the piece is used up exactly. With one byte left and a two-byte field
    // wanted, the answer is none, and the decoder stops there.
    if (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) next_piece();
    if (piece_ >= pieces_.size() || pieces_[piece_].size() - at_ < size) return std::nullopt;
    const std::string_view f = std::string_view(pieces_[piece_]).substr(at_, size);
    at_ += size;
    return f;
  }

  // The characters of one string, continuing into further pieces, each
  // of which starts with a flags byte for the width of the rest.
  std::optional<std::string> characters(std::size_t count, std::uint8_t flags) {
    std::string text;
    bool wide = (flags & 1) != 0;
    while (count > 0) {
      if (piece_ >= pieces_.size()) return std::nullopt;
      // The new piece says afresh how wide its characters are. If 4 of 10 one-byte characters fit
      // and the next piece starts with 1, the other 6 are read as two bytes each from offset 1.
      if (at_ == pieces_[piece_].size()) {
        if (!next_piece() || pieces_[piece_].empty()) return std::nullopt;
        wide = (pieces_[piece_][0] & 1) != 0;
        at_ = 1;
      }
      const std::string_view piece = std::string_view(pieces_[piece_]).substr(at_);
      const std::size_t width = wide ? 2 : 1;
      const std::size_t n = std::min(count, piece.size() / width);
      // Happens when a single byte is left for a two-byte character; giving up here also keeps the
      // loop from running without progress.
      if (n == 0) return std::nullopt;
      text += biff_string_text(piece.substr(0, n * width), n, wide ? 1 : 0);
      at_ += n * width;
      count -= n;
    }
    return text;
  }

  // Passes over `size` bytes, across pieces; false when they run out.
  bool skip(std::uint64_t size) {
    while (size > 0) {
      if (piece_ >= pieces_.size()) return false;
      // Unlike in `characters`, a boundary inside skipped data has no flags byte, so counting goes
      // on from the first byte of the next piece.
      if (at_ == pieces_[piece_].size()) {
        if (!next_piece()) return false;
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, pieces_[piece_].size() - at_));
      at_ += n;
      size -= n;
    }
    return true;
  }

 private:
  bool next_piece() {
    ++piece_;
    at_ = 0;
    return piece_ < pieces_.size();
  }
  const std::vector<std::string>& pieces_;
  std::size_t piece_ = 0;
  std::size_t at_ = 0;
};

// Writes one sheet's cells, charging every record to `budget`.
class SheetWriter {
 public:
  SheetWriter(const Globals& g, const CellFormats& formats, TextSink& sink)
      : g_(g), formats_(formats), sink_(sink) {}

  // Handles one record; false once the sheet has ended.
  bool record(std::uint16_t type, std::string_view d) {
    // Objects such as charts can be embedded in a sheet with their own BOF and EOF. Counting the
    // depth keeps their EOF from ending the sheet, and their records from being taken for its
    // cells.
    if (type == kBof) {
      ++depth_;
      return true;
    }
    if (type == kEof) {
      if (depth_ <= 1) return false;
      --depth_;
      return true;
    }
    if (type == kTxo) {
      // Remembers how many characters the text box has; the characters themselves come in a
      // CONTINUE record. This is handled before the depth test, so text boxes inside embedded
      // objects are read too.
      pending_text_ = d.size() >= 12 ? le16(d, 10) : 0;
      return true;
    }
    if (type == kContinue && pending_text_ > 0) {
      const std::uint8_t flags = d.empty() ? 0 : static_cast<std::uint8_t>(d[0]);
      const std::string text = d.empty() ? std::string() : biff_string_text(d.substr(1), pending_text_, flags);
      // Line ends on both sides keep the box's text apart from the cells around it.
      text_sink_end_line(sink_);
      push_cell_text(sink_, text);
      text_sink_end_line(sink_);
      pending_text_ = 0;
      return true;
    }
    if (depth_ == 1) cell(type, d);
    return true;
  }

 private:
  // Starts a new line when the row number changes, so it has to run before the cell's text is
  // pushed. A record too short to hold a row ends the current line and forgets the row.
  void row_of(std::string_view d) {
    if (d.size() < 2) {
      if (last_row_) text_sink_end_line(sink_);
      last_row_.reset();
      return;
    }
    const std::uint16_t row = le16(d, 0);
    if (!last_row_ || *last_row_ != row) text_sink_end_line(sink_);
    last_row_ = row;
  }

  std::uint16_t xf_of(std::string_view d) const { return d.size() >= 6 ? le16(d, 4) : 0; }

  void number(std::string_view d, double value) { push_cell_text(sink_, format_cell_number(formats_, xf_of(d), value)); }

  void cell(std::uint16_t type, std::string_view d) {
    switch (type) {
      case kNumber:
        row_of(d);
        if (d.size() >= 14) number(d, le_double(d, 6));
        break;
      case kRk:
        row_of(d);
        if (d.size() >= 10) number(d, rk_number(le32(d, 6)));
        break;
      case kMulRk:
        row_of(d);
        if (d.size() >= 12) {
          // Six bytes go to the row and the first and last column; each entry is a two-byte XF
          // number and a four-byte value. A record of 18 bytes has 2 entries, at offsets 4 and 10.
          const std::size_t entries = (d.size() - 6) / 6;
          for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = 4 + 6 * i;
            push_cell_text(sink_, format_cell_number(formats_, le16(d, at), rk_number(le32(d, at + 2))));
          }
        }
        break;
      case kLabel:
      case kRString:
        row_of(d);
        if (d.size() >= 8) {
          if (g_.biff5) {
            push_cell_text(sink_, biff_string_text(d.substr(8), le16(d, 6), 0));
          } else if (d.size() >= 9) {
            push_cell_text(sink_, flagged_string(d, 9, le16(d, 6), static_cast<std::uint8_t>(d[8])));
          }
        }
        break;
      case kLabelSst:
        row_of(d);
        if (d.size() >= 10) {
          const std::uint32_t index = le32(d, 6);
          // An index outside the table gives no text, though the row change has already taken
          // effect.
          if (index < formats_.shared_strings.size()) push_cell_text(sink_, formats_.shared_strings[index]);
        }
        break;
      case kBoolErr:
        if (d.size() >= 8 && d[7] != 0) break;  // an error value is no cell
        row_of(d);
        if (d.size() >= 8) push_cell_text(sink_, d[6] != 0 ? "TRUE" : "FALSE");
        break;
      case kFormula:
        row_of(d);
        if (d.size() >= 14) {
          // The eight result bytes hold a double unless the last two are 0xFFFF; byte 6 then tells
          // the kind of result, and for a boolean byte 8 holds it.
          if (le16(d, 12) != 0xFFFF) {
            number(d, le_double(d, 6));
          } else if (d[6] == 1) {
            push_cell_text(sink_, d[8] != 0 ? "TRUE" : "FALSE");
          }
          // 0: the string follows in a STRING record; 2 and 3: error, empty.
        }
        break;
      case kString:
        // This record has no row of its own: the text joins the line that the formula before it
        // has set up.
        if (g_.biff5) {
          if (d.size() >= 2) push_cell_text(sink_, biff_string_text(d.substr(2), le16(d, 0), 0));
        } else if (d.size() >= 3) {
          push_cell_text(sink_, flagged_string(d, 3, le16(d, 0), static_cast<std::uint8_t>(d[2])));
        }
        break;
      case kNote:
        // Only the older layout has its note text read from this record.
        if (g_.biff5) {
          row_of(d);
          if (d.size() >= 6) push_cell_text(sink_, biff_string_text(d.substr(6), le16(d, 4), 0));
        }
        break;
      default:
        break;
    }
  }

  const Globals& g_;
  const CellFormats& formats_;
  TextSink& sink_;
  // The BOF at the sheet's position raises this to 1, the only depth at which cells are written.
  int depth_ = 0;
  std::uint16_t pending_text_ = 0;
  std::optional<std::uint16_t> last_row_;
};

// The "Workbook" stream, else the first "Book" stream.
std::optional<CfbEntry> find_workbook_stream(const CompoundFile& cf) {
  std::optional<CfbEntry> book;
  const std::uint32_t count = cf.entry_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::optional<CfbEntry> entry = cfb_directory_entry(cf, i);
    if (!entry) break;
    if (entry->type != CfbEntryType::Stream) continue;
    std::string lower = entry->name;
    lower_ascii_in_place(lower);
    // The preferred name returns at once, while "book" waits until the directory has been
    // searched, whichever comes first.
    if (lower == "workbook") return entry;
    if (lower == "book" && !book) book = std::move(entry);
  }
  return book;
}

}  // namespace

// Returns the strings decoded before the first damage. It stops there instead of skipping a bad
// string, because cells refer to strings by position and later ones would move.
std::vector<std::string> decode_shared_string_table(const std::vector<std::string>& pieces) {
  std::vector<std::string> strings;
  SstCursor cursor(pieces);
  if (!cursor.field(8)) return strings;  // total and unique counts
  std::uint64_t total = 0;
  while (strings.size() < kMostSharedStrings && total < kMostSharedStringBytes + 1) {
    const std::optional<std::string_view> count = cursor.field(2);
    const std::optional<std::string_view> flags_field = count ? cursor.field(1) : std::nullopt;
    if (!flags_field) break;
    const std::uint8_t flags = static_cast<std::uint8_t>((*flags_field)[0]);
    // Size of the formatting data behind the characters. With 3 runs and an extension of 20 bytes,
    // 3 * 4 + 20 = 32 bytes are skipped; 64 bits keep the sum from overflowing.
    std::uint64_t extra = 0;
    if ((flags & 8) != 0) {
      const std::optional<std::string_view> runs = cursor.field(2);
      if (!runs) break;
      extra += 4 * std::uint64_t{le16(*runs, 0)};
    }
    if ((flags & 4) != 0) {
      const std::optional<std::string_view> ext = cursor.field(4);
      if (!ext) break;
      extra += le32(*ext, 0);
    }
    std::optional<std::string> text = cursor.characters(le16(*count, 0), flags);
    if (!text) break;
    total += text->size();
    strings.push_back(std::move(*text));
    // The string is already stored, so it survives even when the data behind it is cut off.
    if (!cursor.skip(extra)) break;
  }
  return strings;
}

// False means that no workbook stream could be opened or that no key could be derived for an
// encrypted one. A workbook without readable sheets still gives true.
bool read_legacy_workbook(const CompoundFile& cf, TextSink& sink) {
  const std::optional<CfbEntry> entry = find_workbook_stream(cf);
  if (!entry) return false;
  const std::optional<CfbStream> stream = open_cfb_stream(cf, *entry);
  if (!stream) return false;
  BiffRecordReader reader(*stream);

  // First pass: encryption, up to the globals' EOF.
  while (std::optional<BiffRecord> r = read_biff_record(reader)) {
    if (r->type == kEof) break;
    if (r->type == kFilePass) {
      std::optional<std::string> h1 = xls_default_password_key(r->data);
      if (!h1) return false;
      // Must be in place before read_globals, which goes back to the start and reads the same
      // records again.
      reader.decrypt_with(std::move(*h1));
      break;
    }
  }

  const Globals g = read_globals(reader);
  CellFormats formats;
  // Stops at the first string that cannot be added; going on would give later strings the wrong
  // index.
  for (const std::string& s : decode_shared_string_table(g.sst_pieces))
    if (!formats.shared_strings.add(s)) break;
  // Built once all globals are read, so an XF may use a format whose record comes before or after
  // its own.
  formats.xf_kinds = build_xf_kinds(g.custom, g.xf_format_ids);
  formats.date1904 = g.date1904;

  // The sheets share one budget of record bytes: the stream's size.
  std::uint64_t budget = reader.size();
  for (const LegacySheet& sheet : g.sheets) {
    text_sink_end_line(sink);
    // The name is written for each listed sheet, before the checks that may pass over its cells.
    push_cell_text(sink, sheet.name);
    text_sink_end_line(sink);
    if (!sheet.type || *sheet.type != 0) continue;  // charts, macro sheets, modules
    if (sheet.position >= reader.size()) continue;
    reader.seek(sheet.position);
    SheetWriter writer(g, formats, sink);
    while (budget > 0 && sink.text.size() <= sink.cap) {
      const std::optional<BiffRecord> r = read_biff_record(reader);
      if (!r) break;
      const std::uint64_t cost = r->data.size() + 4;
      // The record that uses up the budget is still written: with 100 left, one of 96 data bytes
      // costs 100 and is the last. Sheets whose positions coincide or overlap therefore cannot
      // make the total work exceed about one reading of the stream.
      const bool last = cost >= budget;
      budget = last ? 0 : budget - cost;
      if (!writer.record(r->type, r->data) || last) break;
    }
  }
  return true;
}

}  // namespace quendral
