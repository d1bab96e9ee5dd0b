/*
 * Builds PGN text from a game and writes it to a new file beside the game's own. The two text
 * functions only return strings, and save_game_file stores whatever content it is given, so the
 * caller joins the two steps. annotated_game_text walks the flattened move tree, collects the
 * movetext as pieces and leaves the spacing and line breaks to fill_lines. played_line_text climbs
 * from a node to the start of the game and hands the moves to line_to_pgn.
 */
#include "core/engine/saved_games.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/ascii_case.h"
#include "core/chess/pgn_writer.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

constexpr std::size_t kLineWidth = 79;

// PGN tag values stand in double quotes, so a quote or backslash inside gets a backslash before
// it: a"b becomes a\"b.
std::string escaped_tag(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The eval comment's number: "-" for the minus sign, no "+" (16.29,
// -0.35, #3, #-2).
std::string pgn_eval(Evaluation value) {
  std::string text = format_eval(value);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // U+2212 takes three bytes in UTF-8, so three are compared and skipped at once; the other
    // bytes are copied one at a time, except "+".
    if (text.compare(i, 3, "\u2212") == 0) {
      out += '-';
      i += 3;
    } else {
      if (text[i] != '+') out += text[i];
      ++i;
    }
  }
  return out;
}

// The movetext of line_to_pgn's text: after its first empty line, without
// the closing "*".
std::string movetext_of(const std::string& pgn) {
  // The first empty line ends the tag section; text without one yields an empty movetext.
  const std::size_t at = pgn.find("\n\n");
  std::string_view text = at == std::string::npos ? std::string_view() : std::string_view(pgn).substr(at + 2);
  text = trim_white_space(text);
  while (!text.empty() && text.back() == '*') text.remove_suffix(1);
  return std::string(trim_white_space(text));
}

// Pieces set into lines of at most 79 characters, no space after "(" and
// none before ")".
std::string fill_lines(const std::vector<std::string>& pieces) {
  std::string out;
  std::string line;
  std::string previous;
  for (const std::string& piece : pieces) {
    // The 1 stands for the space before the piece: a line of 70 takes a piece of 8 (79) but not
    // one of 9 (80). Pieces are never split, so a comment or variation longer than 79 characters
    // gets an overlong line to itself.
    if (!line.empty() && line.size() + 1 + piece.size() > kLineWidth) {
      out += line + '\n';
      line.clear();
    }
    if (!line.empty() && previous != "(" && piece != ")") line += ' ';
    line += piece;
    previous = piece;
  }
  if (!line.empty()) out += line + '\n';
  return out;
}

}  // namespace

std::string saved_game_stem(const std::filesystem::path& game_file) {
  const std::filesystem::path last = game_file.filename();
  const std::string raw = last.string();
  if (raw.empty() || raw == "." || raw == ".." || raw == "/") return {};
  // The bytes as they are, UTF-8 or not: the new file is named as its game file is.
  const std::string& name = raw;
  // The ending is looked for in a lower-case copy and cut from the name itself, so the stem keeps
  // its case. Only one ending goes: "Game.PGN" gives "Game", and "a.pgn.pgn" gives "a.pgn".
  const std::string lower = ascii_lower(name);
  for (std::string_view ending : {".pgn.gz", ".pgn.zst", ".pgn", ".si4", ".si5", ".cbh", ".cbv", ".epd", ".fen", ".bin"})
    if (lower.size() >= ending.size() && lower.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  return name;
}

Result<std::filesystem::path> save_game_file(const std::filesystem::path& game_file, std::string_view suffix,
                                             std::string_view content) {
  std::filesystem::path folder = game_file.parent_path();
  // A bare file name has no parent path; "." keeps the new file in the current folder.
  if (folder.empty()) folder = ".";
  const std::string stem = saved_game_stem(game_file);
  for (int n = 1; n <= 9999; ++n) {
    std::string name = stem + " " + std::string(suffix);
    if (n > 1) name += " " + std::to_string(n);
    const std::filesystem::path candidate = folder / (name + ".pgn");
    // O_CREAT with O_EXCL tests for the name and takes it in one step, so two writers cannot both
    // get it; a separate check beforehand would leave a gap between them.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      // Only a taken name leads to the next number; other errors, such as a folder without write
      // permission, would be the same for each name and end the search.
      if (errno == EEXIST) continue;
      return Error::os(errno, candidate.string());
    }
    std::size_t at = 0;
    int failure = 0;
    while (at < content.size()) {
      const ssize_t written = ::write(fd, content.data() + at, content.size() - at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write of 0 bytes sets no errno, so it is reported as EIO; going round again could loop
        // forever.
        failure = written < 0 ? errno : EIO;
        break;
      }
      at += static_cast<std::size_t>(written);
    }
    // Closing can be the first to report a failed write, so its error counts too, but it does not
    // replace an earlier one.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) {
      // No half game stays under the name.
      ::unlink(candidate.c_str());
      return Error::os(failure, candidate.string());
    }
    return candidate;
  }
  return Error::message("chess.no_free_name");
}

std::string annotated_game_text(const chess::GameRecord& game, const Review& review) {
  std::string out;
  for (const auto& [name, value] : game.tags) {
    // The game's own Annotator tags are dropped in any case of letters, because the engine's is
    // added after the loop.
    if (ascii_equal_any_case(name, "Annotator")) continue;
    out += "[" + name + " \"" + escaped_tag(value) + "\"]\n";
  }
  out += "[Annotator \"" + escaped_tag(review.engine) + "\"]\n\n";

  // Finds a node's ply by index while the tree is walked. Plies whose node lies outside the game
  // are ignored, and the last one wins where two name the same node. The pointers go into
  // `review.plies`, which stays unchanged throughout.
  std::vector<const Ply*> by_node(game.nodes.size(), nullptr);
  for (const Ply& ply : review.plies)
    if (ply.node < by_node.size()) by_node[ply.node] = &ply;

  std::vector<std::string> pieces;
  for (const chess::FlatEntry& entry : chess::flatten_move_tree(game)) {
    if (const auto* move = std::get_if<chess::flat::Move>(&entry)) {
      if (move->number_label) {
        std::string label = *move->number_label;
        // The ellipsis character is three bytes in UTF-8 and becomes three ASCII dots, so "12…" is
        // written "12...".
        for (std::size_t at; (at = label.find("\u2026")) != std::string::npos;) label.replace(at, 3, "...");
        pieces.push_back(label);
      }
      if (move->node >= game.nodes.size()) continue;
      const chess::MoveNode& node = game.nodes[move->node];
      pieces.push_back(node.san);
      const Ply* ply = by_node[move->node];
      bool own_mark = false;
      for (std::uint8_t nag : node.nags) {
        pieces.push_back("$" + std::to_string(nag));
        // NAGs 1 to 6 are the judgements of a move, from "!" to "?!". A game that already carries
        // one keeps it, and the review's mark is then not added beside it.
        own_mark = own_mark || (nag >= 1 && nag <= 6);
      }
      if (ply && ply->mark && !own_mark) pieces.push_back("$" + std::to_string(*ply->mark));
      if (!ply) continue;
      pieces.push_back("{[%eval " + pgn_eval(ply->evaluation()) + "]}");
      // A move marked 5 gets its mark and evaluation but no line.
      if (ply->mark && *ply->mark != 5 && !ply->best.empty()) {
        // The better line replaces the move just written, so it must start from the position
        // before that move: the parent's `fen_after`, or the game's start where the move has no
        // parent.
        std::string before = game.start_fen;
        if (node.parent && *node.parent < game.nodes.size() && game.nodes[*node.parent].fen_after)
          before = *game.nodes[*node.parent].fen_after;
        const std::string line = movetext_of(chess::line_to_pgn({}, before, ply->best));
        pieces.push_back("(" + line + ")");
      }
    } else if (const auto* comment = std::get_if<chess::flat::Comment>(&entry)) {
      std::string text = comment->text;
      // A brace comment ends at its first "}" and PGN has no escape for it, so the text would
      // otherwise spill into the moves.
      std::replace(text.begin(), text.end(), '}', ')');
      pieces.push_back("{" + text + "}");
    } else if (std::holds_alternative<chess::flat::VariationStart>(entry)) {
      pieces.emplace_back("(");
    } else if (std::holds_alternative<chess::flat::VariationEnd>(entry)) {
      pieces.emplace_back(")");
    } else if (const auto* result = std::get_if<chess::flat::Result>(&entry)) {
      pieces.push_back(result->text);
    }
  }
  return out + fill_lines(pieces);
}

std::string played_line_text(const chess::GameRecord& game, const std::optional<std::uint32_t>& from_node,
                             const std::vector<std::string>& moves) {
  std::vector<std::string> line;
  // The size test ends the climb even if the parent links form a ring; a sound tree reaches a node
  // without a parent first.
  for (std::optional<std::uint32_t> at = from_node; at && *at < game.nodes.size() && line.size() <= game.nodes.size();
       at = game.nodes[*at].parent)
    line.push_back(game.nodes[*at].san);
  // The climb gathers the last move first: Nf3, e5, e4 is turned into e4, e5, Nf3 before the
  // user's moves are added.
  std::reverse(line.begin(), line.end());
  line.insert(line.end(), moves.begin(), moves.end());
  return chess::line_to_pgn(game.tags, game.start_fen, line);
}

}  // namespace quendral
