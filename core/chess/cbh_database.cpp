/*
 * Turns a ChessBase database, or a packed archive of one, into the PGN text of a single game or
 * into row fields handed to a callback game by game. Both ways resolve the path with database_of,
 * check the header file and open the name tables. A fixed-size record per game then gives numbers
 * into those tables and byte offsets into the move and annotation files. Only read_cbh_games
 * follows the offsets; walk_cbh_games stays with the records and names. The name tables keep a
 * cache that lookups change, so they are passed by mutable reference.
 */
#include "core/chess/cbh_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/chess/cba_annotations.h"
#include "core/chess/cbh_game_tree.h"
#include "core/chess/cbv_archive.h"
#include "core/chess/positioned_read.h"
#include "core/text/white_space.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

// Each table's cache is emptied whole on reaching this size, which bounds memory during a walk
// through a large database.
constexpr std::size_t kNameCacheCap = 200000;
constexpr std::uint64_t kFourGiB = 4294967296;
constexpr std::uint32_t kRecordsPerRead = 1424;  // 64 KiB of records

// Big-endian, as the game records store their numbers. At most four bytes fit, and the caller must
// have checked that they lie within b.
std::uint32_t cbh_be(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
// The name tables and the head of the .cbj file store numbers low byte first, unlike the game
// records: 01 02 00 00 is 513.
std::uint32_t cbh_le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint64_t cbh_be64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(cbh_be(b, at, 4)) << 32 | cbh_be(b, at + 4, 4);
}

// True for a directory as well; only the later open settles whether the path can be read.
bool file_exists(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0;
}

// The field's bytes up to the first zero, UTF-8 or else Windows-1252, trimmed.
std::string cbh_text_field(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  const std::string text = is_valid_utf8(bytes) ? std::string(bytes) : decode_cp1252(bytes);
  return std::string(trim_white_space(text));
}

// A tag value without control characters (U+0000–U+001F, U+007F–U+009F), so
// that it cannot break its tag line.
std::string without_controls(std::string_view value) {
  std::string out;
  for (std::size_t at = 0; at < value.size();) {
    const Utf8Sequence seq = decode_utf8_at(value, at);
    const std::size_t length = seq.length == 0 ? 1 : seq.length;
    const char32_t c = seq.code_point;
    // A byte that does not decode is kept and stepped over singly, since a length of zero would
    // never end the loop.
    if (seq.length == 0 || !(c <= 0x1F || (c >= 0x7F && c <= 0x9F))) out.append(value.substr(at, length));
    at += length;
  }
  return out;
}

// Keeps only the last two digits, so callers pass numbers below 100.
std::string two_digits(std::uint32_t n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

std::string cbh_date_text(std::uint32_t value) {
  const std::uint32_t year = value >> 9 & 0xFFF, month = value >> 5 & 15, day = value & 31;
  std::string text = "????";
  if (year != 0) {
    text = std::to_string(year);
    text.insert(0, 4 - std::min<std::size_t>(4, text.size()), '0');
  }
  return text + "." + (month == 0 ? "??" : two_digits(month)) + "." + (day == 0 ? "??" : two_digits(day));
}

// The code sits above the low seven bits, counted from 1: 128 gives d = 0 and "A00", 64127 gives d
// = 499 and "E99". Values outside that range would leave the letters A to E, so they give no code.
std::string cbh_eco_text(std::uint32_t value) {
  if (value < 128 || value > 64127) return {};
  const std::uint32_t d = value / 128 - 1;
  return static_cast<char>('A' + d / 100) + two_digits(d % 100);
}

const char* cbh_result_text(std::uint8_t code) {
  switch (code) {
    case 0:
    case 4:
      return "0-1";
    case 1:
    case 5:
      return "1/2-1/2";
    case 2:
    case 6:
      return "1-0";
    default:
      return "*";
  }
}

// The last name fills the first 30 bytes of the record and the first name the next 20. A table
// with shorter records yields the last name alone, and a missing record an empty name.
std::string cbh_player_name(CbhNameTable& players, std::uint32_t number) {
  auto record = cbh_name_record(players, number);
  if (!record) return {};
  std::string last = cbh_text_field(std::string_view(*record).substr(0, 30));
  std::string first = record->size() >= 50 ? cbh_text_field(std::string_view(*record).substr(30, 20)) : std::string();
  return first.empty() ? last : last + ", " + first;
}

// Backslashes and quotes get a backslash in front, or a quote in a name would end the PGN tag
// value early.
std::string escape_tag_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// For notes supplied by the caller: a brace inside one would upset the comment braces put around
// it.
std::string without_braces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '{' && c != '}') out += c;
  return out;
}

// The .cbh of a database or of an unpacked archive, with the archive held
// open for as long as the result lives.
struct OpenedDatabase {
  std::string cbh;
  std::optional<CbvReading> archive;
};

// A path that does not end in .cbv is taken as the .cbh itself, unchecked until check_cbh_header.
// The hooks matter only for unpacking an archive.
Result<OpenedDatabase> database_of(const std::string& path, const CbhWalkHooks& hooks = {}) {
  if (!ascii_lower(path).ends_with(".cbv")) return OpenedDatabase{path, std::nullopt};
  auto reading = read_cbv_archive(path, hooks.stop, hooks.unpacking);
  if (!reading) return std::move(reading).error();
  // Copied before the reading is moved into the result.
  std::string cbh = reading->cbh_path;
  return OpenedDatabase{std::move(cbh), std::move(*reading)};
}

}  // namespace

bool is_chessbase_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden file without an extension, so ".cbh" alone is not a
  // database.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  const std::string_view ext = name.substr(dot + 1);
  return ascii_equal_any_case(ext, "cbh") || ascii_equal_any_case(ext, "cbv");
}

// Hands back the open file, so that callers read records from the very file whose header was
// checked.
Result<CbhHeader> check_cbh_header(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return std::move(file).error();
  std::string head(CBH_RECORD, '\0');
  auto got = read_at(file->fd(), 0, head);
  if (!got) return std::move(got).error();
  if (*got < CBH_RECORD) return Error::io(IoKind::InvalidInput, "no ChessBase header");
  if (head[3] != 0 || head[4] != 0x2E) return Error::io(IoKind::InvalidInput, "not a ChessBase database");
  // Counts whole records including the header as record 0, so valid game numbers run from 1 to
  // records - 1.
  const std::uint64_t records = file->size() / CBH_RECORD;
  return CbhHeader{std::move(*file), records};
}

// Finds a sibling file on case-sensitive file systems. For games.cbh and "cbg" it tries games.cbg,
// games.CBG and GAMES.CBG in that order.
std::string cbh_companion_path(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so the name has no extension and the new
  // one is appended.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  const std::string stem = path.substr(0, dot) + ".";
  const std::string lower = stem + ascii_lower(extension);
  if (file_exists(lower)) return lower;
  // Then the extension in upper case, and the whole name too (GAMES.CBG
  // beside games.cbh).
  const auto upper_from = [&](std::size_t from) {
    std::string upper = stem + std::string(extension);
    for (std::size_t i = from; i < upper.size(); ++i)
      if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    return upper;
  };
  const std::size_t name_from = slash == std::string::npos ? 0 : slash + 1;
  for (const std::string& upper : {upper_from(stem.size()), upper_from(name_from)})
    if (file_exists(upper)) return upper;
  // With no match the lower-case path is returned all the same, and the caller's open then reports
  // the missing file.
  return lower;
}

// On any failure the table is returned without its file, and cbh_name_record then finds no names.
// A database with missing or damaged name files can thus still be listed.
CbhNameTable open_cbh_name_table(const std::string& path) {
  CbhNameTable table;
  auto file = open_regular(path);
  if (!file) return table;
  std::string head(28, '\0');
  auto got = read_at(file->fd(), 0, head);
  if (!got || *got < 28) return table;
  const std::uint32_t payload = cbh_le32(head, 12);
  const std::uint32_t extra = cbh_le32(head, 24);
  // The payload size decides how much each lookup allocates, so an implausible value rejects the
  // table.
  if (payload < 1 || payload > 65536 || (extra != 0 && extra != 4)) return table;
  table.start = 28 + extra;
  table.payload = payload;
  // Each record has nine bytes in front of its payload. The size test keeps the unsigned
  // subtraction from wrapping when the file ends before the first record.
  table.count = file->size() < table.start ? 0 : (file->size() - table.start) / (9 + payload);
  table.file = std::move(*file);
  return table;
}

// Answers with the payload only, without the nine leading bytes. A number out of range, a short
// read or a record starting with -999 gives nothing.
std::optional<std::string> cbh_name_record(CbhNameTable& table, std::uint32_t number) {
  if (auto at = table.cache.find(number); at != table.cache.end()) return at->second;
  if (table.cache.size() >= kNameCacheCap) table.cache.clear();
  std::optional<std::string> answer;
  if (number < table.count && table.file) {
    std::string bytes(9 + table.payload, '\0');
    auto got = read_at(table.file->fd(), table.start + static_cast<std::uint64_t>(number) * (9 + table.payload), bytes);
    if (got && *got == bytes.size() && static_cast<std::int32_t>(cbh_le32(bytes, 0)) != -999) answer = bytes.substr(9);
  }
  // Failed lookups are stored too, so a missing name is not read from disk again for each game
  // that refers to it.
  table.cache.emplace(number, answer);
  return answer;
}

CbhCompanions open_cbh_companions(const std::string& path) {
  return CbhCompanions{open_cbh_name_table(cbh_companion_path(path, "cbp")),
                       open_cbh_name_table(cbh_companion_path(path, "cbt"))};
}

// Of the first byte, bit 0 must be set and bits 1 and 7 clear: 0x01 is a game, 0x03 and 0x81 are
// not.
bool cbh_record_holds_game(std::string_view record) {
  return !record.empty() && (static_cast<std::uint8_t>(record[0]) & 0x83) == 1;
}

// The record must hold at least 37 bytes, as the ECO field ends there. Unknown values stay in the
// list as empty strings, and read_cbh_games leaves them out when it writes the tags.
std::vector<std::pair<std::string, std::string>> cbh_game_tags(std::string_view r, CbhCompanions& names) {
  std::vector<std::pair<std::string, std::string>> tags;
  const auto tag = [&](const char* name, std::string value) { tags.emplace_back(name, without_controls(value)); };
  auto tournament = cbh_name_record(names.tournaments, cbh_be(r, 15, 3));
  tag("Event", tournament ? cbh_text_field(std::string_view(*tournament).substr(0, 40)) : std::string());
  tag("Site", tournament && tournament->size() >= 70 ? cbh_text_field(std::string_view(*tournament).substr(40, 30))
                                                      : std::string());
  tag("Date", cbh_date_text(cbh_be(r, 24, 3)));
  const std::uint32_t round = cbh_be(r, 29, 1), sub = cbh_be(r, 30, 1);
  // A round of 0 is unknown; round 3 with sub-round 2 becomes "3.2".
  tag("Round", round == 0 ? std::string() : sub == 0 ? std::to_string(round)
                                                     : std::to_string(round) + "." + std::to_string(sub));
  tag("White", cbh_player_name(names.players, cbh_be(r, 9, 3)));
  tag("Black", cbh_player_name(names.players, cbh_be(r, 12, 3)));
  tag("Result", cbh_result_text(static_cast<std::uint8_t>(r[27])));
  const std::uint32_t white_elo = cbh_be(r, 31, 2), black_elo = cbh_be(r, 33, 2);
  tag("WhiteElo", white_elo ? std::to_string(white_elo) : std::string());
  tag("BlackElo", black_elo ? std::to_string(black_elo) : std::string());
  tag("ECO", cbh_eco_text(cbh_be(r, 35, 2)));
  return tags;
}

// Returns the whole game block including its four leading bytes, the form that decode_cbg_moves is
// given.
Result<std::string> read_cbg_game(const std::string& path, std::uint64_t position) {
  auto file = open_regular(path);
  if (!file) return std::move(file).error();
  const std::uint64_t size = file->size();
  if (position < 4 || position + 4 > size) return Error::io(IoKind::InvalidInput, "game out of the file");
  std::string head(4, '\0');
  auto got = read_at(file->fd(), position, head);
  if (!got) return std::move(got).error();
  if (*got < 4) return Error::io(IoKind::InvalidInput, "game out of the file");
  // The length takes the last three of the four bytes and counts all four, hence the lower limit
  // and the subtraction below.
  const std::uint32_t length = cbh_be(head, 1, 3);
  if (length < 4 || position + length > size) return Error::io(IoKind::InvalidInput, "game size");
  std::string rest(length - 4, '\0');
  auto more = read_at(file->fd(), position + 4, rest);
  if (!more) return std::move(more).error();
  if (*more < rest.size()) return Error::io(IoKind::InvalidInput, "game size");
  return head + rest;
}

// The game records hold offsets in four bytes, which cannot reach past 4 GiB. Once either file is
// that large, the wider offsets of the .cbj file are consulted.
bool needs_cbj_offsets(const std::string& cbg_path, const std::string& cba_path) {
  for (const std::string* path : {&cbg_path, &cba_path}) {
    struct stat facts {};
    if (::stat(path->c_str(), &facts) == 0 && static_cast<std::uint64_t>(facts.st_size) >= kFourGiB) return true;
  }
  return false;
}

// Returns the move offset first and the annotation offset second. Whenever the .cbj file is
// missing, short or contradictory, the offsets passed in come back unchanged.
std::pair<std::uint64_t, std::uint64_t> read_cbj_offsets(const std::string& cbh_path, std::uint32_t number,
                                                         std::uint32_t game, std::uint32_t annotations) {
  const std::pair<std::uint64_t, std::uint64_t> unchanged{game, annotations};
  auto file = open_regular(cbh_companion_path(cbh_path, "cbj"));
  if (!file) return unchanged;
  std::string head(32, '\0');
  auto got = read_at(file->fd(), 0, head);
  if (!got || *got < 32) return unchanged;
  const std::uint32_t size = cbh_le32(head, 4);
  const auto count = static_cast<std::int32_t>(cbh_le32(head, 8));
  if (size < 38 || size > 4096 || number == 0 || static_cast<std::int64_t>(number) > count) return unchanged;
  std::string record(38, '\0');
  // Records here start right after the 32-byte head with game 1, unlike the .cbh file, where
  // record 0 is the header.
  got = read_at(file->fd(), 32 + static_cast<std::uint64_t>(number - 1) * size, record);
  if (!got || *got < 38) return unchanged;
  const std::uint64_t a = cbh_be64(record, 12), g = cbh_be64(record, 30);
  if (static_cast<std::int64_t>(g) < 0 || static_cast<std::int64_t>(a) < 0) return unchanged;
  // The low 32 bits must repeat what the game record says, or the entry belongs to something else.
  // A game offset of 16 is matched by 4294967312, which is 4294967296 + 16.
  if (static_cast<std::uint32_t>(g) != game || static_cast<std::uint32_t>(a) != annotations) return unchanged;
  return {g, a};
}

// Fails only when the database, its header or the game record cannot be read. Missing names leave
// tags out, and unreadable moves still give a PGN with tags and result.
Result<std::string> read_cbh_games(const std::string& path, std::uint32_t number, const CbhNotes& notes) {
  auto database = database_of(path);
  if (!database) return std::move(database).error();
  const std::string& cbh = database->cbh;
  std::string record(CBH_RECORD, '\0');
  {
    auto header = check_cbh_header(cbh);
    if (!header) return std::move(header).error();
    if (number == 0 || number >= header->records) return Error::io(IoKind::NotFound, "no such game");
    auto got = read_at(header->file.fd(), static_cast<std::uint64_t>(number) * CBH_RECORD, record);
    if (!got) return std::move(got).error();
    if (*got < CBH_RECORD || !cbh_record_holds_game(record)) return Error::io(IoKind::NotFound, "no such game");
  }
  std::vector<std::pair<std::string, std::string>> tags;
  {
    CbhCompanions names = open_cbh_companions(cbh);
    tags = cbh_game_tags(record, names);
  }
  // The move text must end with the same result as the tag, so it is taken from there.
  std::string result = "*";
  for (const auto& [name, value] : tags)
    if (name == "Result") {
      result = value;
      break;
    }
  const std::string cbg = cbh_companion_path(cbh, "cbg"), cba = cbh_companion_path(cbh, "cba");
  std::uint64_t game_at = cbh_be(record, 1, 4), notes_at = cbh_be(record, 5, 4);
  if (needs_cbj_offsets(cbg, cba))
    std::tie(game_at, notes_at) = read_cbj_offsets(cbh, number, static_cast<std::uint32_t>(game_at),
                                                   static_cast<std::uint32_t>(notes_at));
  CbhGameTree tree;
  if (auto data = read_cbg_game(cbg, game_at)) {
    tree = decode_cbg_moves(*data);
  } else {
    // Marks the tree as cut, so that the caller's note explains the absent moves.
    tree.cut = true;
  }
  // An offset of 0 means that the game has no annotations. The game number goes along because the
  // block is checked against it.
  if (notes_at != 0) merge_cba_annotations(tree, read_cba_annotations(cba, notes_at, number));
  if (tree.chess960) tags.emplace_back("Variant", "Chess960");
  if (tree.setup_fen) {
    tags.emplace_back("SetUp", "1");
    tags.emplace_back("FEN", *tree.setup_fen);
  }

  std::string pgn;
  for (const auto& [name, value] : tags)
    if (!value.empty()) pgn += "[" + name + " \"" + escape_tag_value(value) + "\"]\n";
  pgn += '\n';
  // The notes come ahead of the game's own opening comment, and an empty note text switches that
  // note off.
  if (tree.castling_added && !notes.castling_added.empty()) pgn += "{" + without_braces(notes.castling_added) + "} ";
  if (tree.cut && !notes.cut.empty()) pgn += "{" + without_braces(notes.cut) + "} ";
  if (!tree.intro_comment.empty()) pgn += "{" + tree.intro_comment + "} ";
  pgn += cbh_movetext(tree);
  pgn += result;
  pgn += '\n';
  return pgn;
}

// The callback ends the walk by returning false, which still counts as success; a read error in
// mid-walk is returned after the rows already delivered.
Status walk_cbh_games(const std::string& path, const CbhGameFn& each, const CbhWalkHooks& hooks) {
  auto database = database_of(path, hooks);
  if (!database) return std::move(database).error();
  auto header = check_cbh_header(database->cbh);
  if (!header) return std::move(header).error();
  CbhCompanions names = open_cbh_companions(database->cbh);
  // Keeps game numbers within 32 bits, the width read_cbh_games accepts.
  const std::uint64_t last = std::min<std::uint64_t>(header->records, 4294967295u);
  std::string buffer;
  std::uint64_t buffered_from = 0, buffered = 0;
  for (std::uint64_t n = 1; n < last; ++n) {
    // Refills the buffer from record n once the walk has passed its end; both counters start at 0,
    // so the first pass reads at once. An incomplete record at the end of the file is not counted.
    if (n >= buffered_from + buffered) {
      buffer.assign(static_cast<std::size_t>(kRecordsPerRead) * CBH_RECORD, '\0');
      auto got = read_at(header->file.fd(), n * CBH_RECORD, buffer);
      if (!got) return std::move(got).error();
      buffered_from = n;
      buffered = *got / CBH_RECORD;
      if (buffered == 0) break;
    }
    if (hooks.records_done && n % 4096 == 0) hooks.records_done(n);
    const std::string_view record =
        std::string_view(buffer).substr(static_cast<std::size_t>(n - buffered_from) * CBH_RECORD, CBH_RECORD);
    if (!cbh_record_holds_game(record)) continue;
    GameRowFields fields;
    fields.position = n;
    for (auto& [name, value] : cbh_game_tags(record, names)) {
      if (name == "White") fields.white = std::move(value);
      else if (name == "Black") fields.black = std::move(value);
      else if (name == "WhiteElo") fields.white_elo = std::move(value);
      else if (name == "BlackElo") fields.black_elo = std::move(value);
      else if (name == "Result") fields.result = std::move(value);
      else if (name == "Date") fields.date = std::move(value);
      else if (name == "Event") fields.event = std::move(value);
      else if (name == "Site") fields.site = std::move(value);
      else if (name == "ECO") fields.eco = std::move(value);
    }
    // The fields live only for this turn of the loop, so a callback that wants to keep them must
    // copy them.
    if (!each(fields)) break;
  }
  // Reports the total however the loop ended, whereas a failed read returns before this point.
  if (hooks.records_done) hooks.records_done(last);
  return {};
}

}  // namespace quendral::chess
