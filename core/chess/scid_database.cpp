/*
 * Opens SCID databases of versions 4 and 5 and turns their games into PGN text or table rows.
 * Opening loads the names file into memory and works out the number of games; the paths of the
 * other files come from the index path by changing its extension. Both versions' index entries are
 * decoded into the same ScidEntry, whose names are numbers into the lists of the database: 0
 * players, 1 events, 2 sites, 3 rounds. A single game is read through its entry to its bytes in
 * the games file, while the walk over all games reads the index alone. The index and games files
 * are opened anew for each such call.
 */
#include "core/chess/scid_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/chess/positioned_read.h"
#include "core/chess/scid_moves.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

// A names file beyond this size is read up to here and no further, while a names count over the
// next limit is an error.
constexpr std::uint64_t kNameFileCap = 268435456;  // 256 MiB
constexpr std::uint64_t kNameCountCap = 16777216;

Error not_scid(const char* what) {
  return Error::io(IoKind::InvalidInput, std::string("not a SCID database: ") + what);
}

// The cast to an unsigned byte keeps values from 0x80 up from turning negative. None of these
// readers checks bounds, so callers make sure of the length first. Version 4 files use the
// big-endian forms, version 5 entries the little-endian one.
std::uint32_t byte_at(std::string_view b, std::size_t at) { return static_cast<std::uint8_t>(b[at]); }
std::uint32_t be16(std::string_view b, std::size_t at) { return byte_at(b, at) << 8 | byte_at(b, at + 1); }
std::uint32_t be24(std::string_view b, std::size_t at) { return be16(b, at) << 8 | byte_at(b, at + 2); }
std::uint32_t be32(std::string_view b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le32(std::string_view b, std::size_t at) {
  return byte_at(b, at) | byte_at(b, at + 1) << 8 | byte_at(b, at + 2) << 16 | byte_at(b, at + 3) << 24;
}

// A name that isn't valid UTF-8 is decoded as a whole from Windows-1252.
std::string name_text(std::string_view raw) {
  const std::string text = is_valid_utf8(raw) ? std::string(raw) : decode_cp1252(raw);
  return std::string(trim_white_space(text));
}

std::string with_extension(const std::string& path, const char* extension) {
  // A dot in a folder name is no extension: "my.db/base" becomes "my.db/base.sg4", and
  // "my.db/base.si4" gives the same path.
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

Result<std::string> read_name_file(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return std::move(file).error();
  std::string bytes(static_cast<std::size_t>(std::min(file->size(), kNameFileCap)), '\0');
  auto got = read_at(file->fd(), 0, bytes);
  if (!got) return std::move(got).error();
  bytes.resize(*got);
  return bytes;
}

// After a 36-byte header come four lists of records, each sharing a prefix with the name before
// it. A bad header is an error, but data that ends early is not: the names read so far are kept
// and the rest stay empty.
Status read_names4(std::string_view data, ScidDatabase& db) {
  if (data.size() < 36 || data.substr(0, 8) != std::string_view("Scid.sn\0", 8)) return not_scid("names");
  std::uint64_t total = 0;
  std::uint32_t counts[4], highest[4];
  for (int k = 0; k < 4; ++k) {
    counts[k] = be24(data, 12 + 3 * k);
    highest[k] = be24(data, 24 + 3 * k);
    total += counts[k];
  }
  // Each count has 24 bits, so their sum can pass the limit even though no single one does.
  if (total > kNameCountCap) return not_scid("names");
  std::size_t at = 36;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::string>& list = db.names[k];
    // Each record takes more than one byte, so a list can't hold more names than there are bytes
    // left. This keeps a wrong count from reserving memory for names that can't be there.
    list.assign(std::min<std::size_t>(counts[k], data.size() - at), std::string());
    // Field widths depend on the header: a count of 65535 still uses two-byte numbers and 65536
    // uses three; a highest value of 255 takes one byte, 256 two and 65536 three.
    const std::size_t number_bytes = counts[k] > 65535 ? 3 : 2;
    const std::size_t use_bytes = highest[k] < 256 ? 1 : highest[k] < 65536 ? 2 : 3;
    std::string raw;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first record of a list has no prefix byte, having no name before it.
      const std::size_t head = number_bytes + use_bytes + 1 + (i > 0 ? 1 : 0);
      if (at + head > data.size()) return {};
      const std::uint32_t number = number_bytes == 3 ? be24(data, at) : be16(data, at);
      // The second field is stepped over without being read; its width matters only for finding
      // the length byte.
      at += number_bytes + use_bytes;
      const std::size_t length = byte_at(data, at++);
      std::size_t prefix = 0;
      // The prefix is held to the new name's length and to the previous name's, so the subtraction
      // below can't wrap. After "Smith, John", a length of 11 with prefix 8 keeps "Smith, J" and
      // takes three new bytes, such as "ane".
      if (i > 0) prefix = std::min({static_cast<std::size_t>(byte_at(data, at++)), length, raw.size()});
      if (at + (length - prefix) > data.size()) return {};
      raw.resize(prefix);
      raw.append(data.substr(at, length - prefix));
      at += length - prefix;
      // Records may come in any order, as each carries its own place. One outside the list is
      // dropped, yet it stays in `raw`, since the next record's prefix refers to it. `raw` holds
      // the undecoded bytes because prefixes count those.
      if (number < list.size()) list[number] = name_text(raw);
    }
  }
  return {};
}

// Each record is a variable-length number and then the name's bytes. The number's low three bits
// give the list and the rest the length; a name's number is its order of arrival in its list.
// Cut-off data or an unknown list ends the reading and keeps what was found.
Status read_names5(std::string_view data, ScidDatabase& db) {
  std::size_t at = 0;
  std::uint64_t records = 0;
  while (at < data.size()) {
    std::uint64_t value = 0;
    bool complete = false;
    // Seven bits come from each byte, lowest first, until one has its high bit clear; the sixth
    // ends the number regardless. The bytes A1 01 give 33 + 128 = 161, which is list 1 and length
    // 20.
    for (int i = 0; i < 6; ++i) {
      if (at >= data.size()) return {};
      const std::uint32_t b = byte_at(data, at++);
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0 || i == 5) {
        complete = true;
        break;
      }
    }
    if (!complete) return {};
    const std::uint64_t kind = value & 7;
    const std::uint64_t length = value >> 3;
    if (kind > 3) return {};
    // Comparing with the bytes left, rather than adding to `at`, can't overflow.
    if (length > data.size() - at) return {};
    if (++records > kNameCountCap) return not_scid("names");
    db.names[kind].push_back(name_text(data.substr(at, length)));
    at += length;
  }
  return {};
}

Result<ScidDatabase> open_scid4(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return std::move(file).error();
  std::string header(SCID4_HEADER, '\0');
  auto got = read_at(file->fd(), 0, header);
  if (!got || *got < SCID4_HEADER) return not_scid("index too short");
  if (header.compare(0, 8, std::string_view("Scid.si\0", 8)) != 0) return not_scid("index");
  const std::uint32_t version = be16(header, 8);
  if (version < 300 || version > 499) return not_scid("index version");
  ScidDatabase db;
  db.index_path = path;
  db.game_path = with_extension(path, "sg4");
  // The header's count is held to the whole entries the file has room for. The header was read in
  // full above, so the subtraction doesn't go below zero.
  db.game_count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(be24(header, 14), (file->size() - SCID4_HEADER) / SCID4_ENTRY));
  auto names = read_name_file(with_extension(path, "sn4"));
  if (!names) return std::move(names).error();
  if (Status read = read_names4(*names, db); !read) return std::move(read).error();
  return db;
}

Result<ScidDatabase> open_scid5(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Error::os(errno, path);
  ScidDatabase db;
  db.index_path = path;
  db.game_path = with_extension(path, "sg5");
  db.version5 = true;
  // Version 5 entries start at byte 0 with no header before them, so the count comes from the file
  // size alone, a partial last entry left out. It is capped to fit 32 bits.
  db.game_count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size) / SCID5_ENTRY, 4294967295u));
  auto names = read_name_file(with_extension(path, "sn5"));
  if (!names) return std::move(names).error();
  if (Status read = read_names5(*names, db); !read) return std::move(read).error();
  return db;
}

std::string name_or_unknown(const std::vector<std::string>& list, std::uint32_t number) {
  if (number >= list.size() || list[number].empty()) return "?";
  return list[number];
}

// FEN and SetUp are refused because read_scid_games writes them itself from the game's start
// position. Names with characters other than letters, digits and "_" would not form a proper tag
// line.
bool plain_tag_name(std::string_view name) {
  if (name.empty() || ascii_equal_any_case(name, "FEN") || ascii_equal_any_case(name, "SetUp")) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

// The date is packed as 11 bits of year, 4 of month and 5 of day, with zero meaning unknown.
// 1036389 is 2024 * 512 + 3 * 32 + 5, so it gives "2024.03.05".
std::string scid_date_text(std::uint32_t value) {
  const std::uint32_t year = value >> 9 & 0x7FF, month = value >> 5 & 15, day = value & 31;
  const auto two = [](std::uint32_t n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  std::string text;
  if (year == 0) {
    text = "????";
  } else {
    text = std::to_string(year);
    if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  }
  text += '.';
  // Four bits can hold 13 to 15, which are brought down to 12.
  text += month == 0 ? "??" : two(std::min<std::uint32_t>(month, 12));
  text += '.';
  text += day == 0 ? "??" : two(day);
  return text;
}

// Each ECO code spans 131 values and each letter 13100, counted from 1. 15721 becomes 15720, which
// is letter 1 and number 120 % 100 = 20, so "B20". The upper limit of 65500 is the last value of
// E99; zero and anything above give an empty text.
std::string scid_eco_text(std::uint32_t value) {
  if (value == 0 || value > 65500) return {};
  const std::uint32_t v = value - 1;
  const std::uint32_t number = v / 131 % 100;
  return std::string{static_cast<char>('A' + v / 13100), static_cast<char>('0' + number / 10),
                     static_cast<char>('0' + number % 10)};
}

// Reads as far as byte 38 without checking the length; both callers here pass a whole entry.
ScidEntry decode_scid4_entry(std::string_view b) {
  ScidEntry e;
  e.game_offset = be32(b, 0);
  // The length has 17 bits, the highest of them kept in the top bit of byte 6.
  e.game_length = be16(b, 4) | (byte_at(b, 6) >> 7) << 16;
  // Name numbers are split, with their high bits packed into shared bytes: four each for the
  // players in byte 9, then three for the event, three for the site and two for the round in byte
  // 14. A byte 14 of 0x2D gives 1, 3 and 1.
  e.white = (byte_at(b, 9) >> 4) << 16 | be16(b, 10);
  e.black = (byte_at(b, 9) & 15) << 16 | be16(b, 12);
  e.event = (byte_at(b, 14) >> 5) << 16 | be16(b, 15);
  e.site = (byte_at(b, 14) >> 2 & 7) << 16 | be16(b, 17);
  e.round = (byte_at(b, 14) & 3) << 16 | be16(b, 19);
  e.result = static_cast<std::uint8_t>(be16(b, 21) >> 12 & 3);
  e.eco = scid_eco_text(be16(b, 23));
  e.date = scid_date_text(be32(b, 25) & 0xFFFFF);
  e.white_elo = static_cast<std::uint16_t>(be16(b, 29) & 0xFFF);
  e.black_elo = static_cast<std::uint16_t>(be16(b, 31) & 0xFFF);
  // Ten bits in all: 44 in byte 37 with a 1 in the top two bits of byte 38 makes 300.
  e.plies = byte_at(b, 37) | (byte_at(b, 38) >> 6) << 8;
  return e;
}

// Reads little-endian words up to byte 47, again relying on the caller for a whole entry. Several
// words hold two values, such as a date in the low 20 bits with a rating in the high 12.
ScidEntry decode_scid5_entry(std::string_view b) {
  ScidEntry e;
  e.white = le32(b, 0) & 0x0FFFFFFF;
  e.black = le32(b, 4) & 0x0FFFFFFF;
  e.event = le32(b, 8) & 0x0FFFFFFF;
  e.site = le32(b, 12);
  e.round = le32(b, 16);
  const std::uint32_t w5 = le32(b, 20), w6 = le32(b, 24), w7 = le32(b, 28), w11 = le32(b, 44);
  e.date = scid_date_text(w5 & 0xFFFFF);
  e.white_elo = static_cast<std::uint16_t>(w5 >> 20);
  if ((w6 & 0xFFFFF) != 0) e.event_date = scid_date_text(w6 & 0xFFFFF);
  e.black_elo = static_cast<std::uint16_t>(w6 >> 20);
  e.start_position = (w7 >> 4 & 1) != 0;
  e.plies = w7 >> 22;
  e.game_length = le32(b, 32) >> 15;
  e.game_offset = le32(b, 36);
  e.eco = scid_eco_text(w11 & 0xFFFF);
  e.result = static_cast<std::uint8_t>(w11 >> 16 & 3);
  return e;
}

// Any name that doesn't end in ".si5", in whatever case, is tried as version 4, where the header
// check turns other files away.
Result<ScidDatabase> open_scid_index(const std::string& path) {
  const std::string lower = ascii_lower(path);
  return lower.ends_with(".si5") ? open_scid5(path) : open_scid4(path);
}

// Makes a value fit between the quotes of a one-line tag without escapes: quotes and backslashes
// are replaced, and control characters, line feeds among them, are dropped.
std::string clean_tag_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // U+0080 to U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(value[i + 1]) >= 0x80) {
      // Skips the second byte of the pair as well, which would otherwise be left as broken UTF-8.
      ++i;
      continue;
    }
    out += c == '"' ? '\'' : c == '\\' ? '/' : static_cast<char>(c);
  }
  return out;
}

Result<std::string> read_scid_games(const ScidDatabase& db, std::uint64_t number) {
  if (number >= db.game_count) return Error::io(IoKind::NotFound, "no such game");
  auto index = open_regular(db.index_path);
  if (!index) return std::move(index).error();
  const std::size_t entry_size = db.version5 ? SCID5_ENTRY : SCID4_ENTRY;
  std::string entry_bytes(entry_size, '\0');
  const std::uint64_t entry_at = db.version5 ? number * SCID5_ENTRY : SCID4_HEADER + number * SCID4_ENTRY;
  auto got = read_at(index->fd(), entry_at, entry_bytes);
  if (!got) return std::move(got).error();
  if (*got < entry_size) return Error::io(IoKind::InvalidInput, "unexpected end of the index");
  const ScidEntry e = db.version5 ? decode_scid5_entry(entry_bytes) : decode_scid4_entry(entry_bytes);

  auto games = open_regular(db.game_path);
  if (!games) return std::move(games).error();
  // The length comes from 17 bits in either version, so this buffer stays under 128 KiB whatever
  // the entry says.
  std::string game_bytes(e.game_length, '\0');
  auto read = read_at(games->fd(), e.game_offset, game_bytes);
  if (!read) return std::move(read).error();
  // A games file that ends early shortens the game's bytes instead of failing the call.
  game_bytes.resize(*read);
  const ScidGame game = decode_scid_game(game_bytes);

  std::string pgn;
  const auto tag = [&](std::string_view name, std::string_view value) {
    pgn += '[';
    pgn += name;
    pgn += " \"";
    pgn += clean_tag_value(value);
    pgn += "\"]\n";
  };
  static constexpr const char* kResults[] = {"*", "1-0", "0-1", "1/2-1/2"};
  // The same text goes into the Result tag and after the moves, so the two agree.
  const char* result = kResults[e.result & 3];
  tag("Event", name_or_unknown(db.names[1], e.event));
  tag("Site", name_or_unknown(db.names[2], e.site));
  tag("Date", e.date);
  tag("Round", name_or_unknown(db.names[3], e.round));
  tag("White", name_or_unknown(db.names[0], e.white));
  tag("Black", name_or_unknown(db.names[0], e.black));
  tag("Result", result);
  if (e.white_elo != 0) tag("WhiteElo", std::to_string(e.white_elo));
  if (e.black_elo != 0) tag("BlackElo", std::to_string(e.black_elo));
  if (!e.eco.empty()) tag("ECO", e.eco);
  // An EventDate among the game's own tags wins over the one from the index, so the tag isn't
  // written from both.
  const bool own_event_date = std::any_of(game.tags.begin(), game.tags.end(),
                                          [](const auto& t) { return ascii_equal_any_case(t.first, "EventDate"); });
  if (!e.event_date.empty() && !own_event_date) tag("EventDate", e.event_date);
  for (const auto& [name, value] : game.tags)
    if (plain_tag_name(name)) tag(name, value);
  if (game.fen) {
    tag("SetUp", "1");
    tag("FEN", *game.fen);
  }
  // PGN separates the tags from the moves by an empty line.
  pgn += '\n';
  pgn += game.move_text;
  pgn += result;
  pgn += '\n';
  return pgn;
}

Status walk_scid_games(const ScidDatabase& db, const ScidGameFn& each) {
  auto index = open_regular(db.index_path);
  if (!index) return std::move(index).error();
  const std::size_t entry_size = db.version5 ? SCID5_ENTRY : SCID4_ENTRY;
  const std::uint64_t first = db.version5 ? 0 : SCID4_HEADER;
  // The buffer holds whole entries, so none is split between two reads.
  const std::size_t per_read = 65536 / entry_size;
  std::string buffer;
  std::uint64_t buffered_from = 0;  // the number of the buffer's first entry
  std::uint64_t buffered = 0;       // entries in the buffer
  // Gives an empty text for a number outside the list, where the PGN text shows "?".
  const auto name = [](const std::vector<std::string>& list, std::uint32_t n) {
    return n < list.size() ? list[n] : std::string();
  };
  for (std::uint32_t n = 0; n < db.game_count; ++n) {
    if (n >= buffered_from + buffered) {
      buffer.assign(per_read * entry_size, '\0');
      auto got = read_at(index->fd(), first + static_cast<std::uint64_t>(n) * entry_size, buffer);
      if (!got) return std::move(got).error();
      buffered_from = n;
      // Rounds down, so a partial entry at the end of the file is never decoded.
      buffered = *got / entry_size;
      if (buffered == 0) break;  // the index is shorter than its count
    }
    const std::string_view bytes =
        std::string_view(buffer).substr(static_cast<std::size_t>(n - buffered_from) * entry_size, entry_size);
    const ScidEntry e = db.version5 ? decode_scid5_entry(bytes) : decode_scid4_entry(bytes);
    GameRowFields fields;
    // The game's number, counted from 0, as read_scid_games takes it.
    fields.position = n;
    fields.white = name(db.names[0], e.white);
    fields.black = name(db.names[0], e.black);
    fields.event = name(db.names[1], e.event);
    fields.site = name(db.names[2], e.site);
    fields.date = e.date;
    fields.eco = e.eco;
    if (e.white_elo != 0) fields.white_elo = std::to_string(e.white_elo);
    if (e.black_elo != 0) fields.black_elo = std::to_string(e.black_elo);
    static constexpr const char* kResults[] = {"*", "1-0", "0-1", "1/2-1/2"};
    fields.result = kResults[e.result & 3];
    fields.plies = e.plies;
    // The callback ends the walk by returning false, which still counts as success.
    if (!each(fields)) break;
  }
  return {};
}

}  // namespace quendral::chess
