#include "app/boards/board_open.h"
#include "app/boards/picture_level.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/boards/board_engine.h"
#include "app/boards/board_screen.h"
#include "app/boards/game_list.h"
#include "app/boards/game_boards.h"
#include "app/boards/game_list_state.h"
#include "app/boards/game_of_hit_job.h"
#include "app/boards/go_view.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/view_load_job.h"
#include "app/term/board_color.h"
#include "app/term/picture_detection.h"
#include "app/ui/theme_style.h"
#include "core/archive/nested_archives.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/chess/board_text.h"
#include "core/chess/game_list.h"
#include "core/chess/polyglot_book.h"
#include "core/chess/position_lists.h"
#include "core/chess/record_files.h"
#include "core/config/config.h"
#include "core/fs/bin_file_listing.h"
#include "core/fs/expand_tilde.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/archive_place.h"

namespace quendral {

namespace {

constexpr std::uint64_t kPositionsTextLimit = 16ull << 20;
constexpr std::uint64_t kPositionsKept = 100000;
constexpr std::size_t kBookFolderBudget = 1000;

term::Color square_colour(const std::string& text) {
  const auto rgb = parse_board_color(text);
  return term::Color::rgb(rgb[0], rgb[1], rgb[2]);
}

Result<std::string> read_positions_text(const std::string& path) {
  std::atomic<std::uint64_t> read{0};
  auto stream = chess::open_game_text_file(path, read, kPositionsTextLimit);
  if (!stream.ok()) return stream.error();
  std::string text;
  for (;;) {
    auto part = stream->buffered();
    if (!part.ok()) return part.error();
    if (part->empty()) break;
    const std::size_t take = std::min<std::size_t>(part->size(), kPositionsTextLimit - text.size());
    text.append(part->substr(0, take));
    stream->consume(part->size());
    if (text.size() >= kPositionsTextLimit) break;
  }
  return to_valid_utf8(text);
}

bool is_book(const std::string& path) { return chess::is_polyglot_book(path); }

std::optional<std::string> find_book(const std::string& path, const std::string& setting) {
  if (is_book(path)) return path;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string typed(trim(setting));
  if (!typed.empty()) {
    const std::filesystem::path named = expand_tilde(folder, typed);
    if (is_book(named.string())) return named.string();
  }
  std::vector<std::string> books;
  auto listing = list_folder_limited(folder.empty() ? std::filesystem::path(".") : folder, kBookFolderBudget);
  while (auto next = listing.next()) books.push_back(next->string());
  std::sort(books.begin(), books.end());
  for (const std::string& b : books)
    if (is_book(b)) return b;
  return std::nullopt;
}

// Games files listed in the board view; Go has a view of its own.
bool is_listed_kind(GameFileKind kind) {
  switch (kind) {
    case GameFileKind::Chess:
    case GameFileKind::Draughts:
    case GameFileKind::ShogiKif:
    case GameFileKind::ShogiCsa:
    case GameFileKind::Bridge: return true;
    default: return false;
  }
}

}  // namespace

bool is_board_file(const std::string& path) {
  return chess::is_game_file(path) != static_cast<std::uint8_t>(GameFileKind::None);
}

bool may_be_board_file_name(const std::string& path) {
  return file_kind_of_name(path) != GameFileKind::None ||
         has_bin_extension(std::filesystem::path(path).filename().string()) || chess::may_be_dhtmlxq_name(path);
}

Result<BoardView> open_positions_view(const std::string& path, const Config& config, const Theme& theme) {
  BoardView view;
  view.path = path;
  view.config = config.chess;
  view.letters = config.chess.notation == "letters";
  const auto [light_text, dark_text] = chess::board_colours(
      {theme.panel.bg, theme.cursor.bg, theme.accent.bg, theme.accent.fg}, config.chess.board);
  const term::Color light = square_colour(light_text);
  const term::Color dark = square_colour(dark_text);
  const term::Color letters_light = term::Color::rgb(static_cast<std::uint8_t>((3 * light.a + 2 * dark.a) / 5),
                                                     static_cast<std::uint8_t>((3 * light.g + 2 * dark.g) / 5),
                                                     static_cast<std::uint8_t>((3 * light.b + 2 * dark.b) / 5));
  view.square_colours = {letters_light, dark, light, dark};
  const char* term = std::getenv("TERM");
  const char* program = std::getenv("TERM_PROGRAM");
  view.pictures = terminal_glyph_level(config.chess.pieces, term ? term : "", program ? program : "");
  view.engine_on = config.chess.analysis;
  view.book_path = find_book(path, config.chess.book);

  GameFileKind kind = file_kind_of_name(path);
  // A DhtmlXQ page has no games extension of its own: it is listed as a
  // chess file is, its text turned into move text as it is read.
  const bool book = kind == GameFileKind::None && is_book(path);
  if (kind == GameFileKind::None && !book) {
    const auto page = chess::is_dhtmlxq_file(path);
    if (page && *page) kind = GameFileKind::Chess;
  }
  if (is_listed_kind(kind)) {
    auto file = chess::open_game_list(path);
    if (!file.ok()) return file.error();
    (*file)->cbh_notes = {tr("chess.cbh_castling"), tr("chess.cbh_cut")};
    view.list = std::make_unique<GameListState>();
    view.list->source = std::move(*file);
    view.list->list_changed_at = std::chrono::steady_clock::now();
    // A .pgn file may hold xiangqi games: its contents name the kind.
    const auto listed = static_cast<GameFileKind>(view.list->source->kind);
    view.kind = listed == GameFileKind::Xiangqi || is_listed_kind(listed) ? listed : GameFileKind::Chess;
    // A chess book has no moves for the other games' boards.
    if (view.kind != GameFileKind::Chess) view.book_path.reset();
  } else if (book) {
    view.book_mode = true;
    view.game = ShownGame{};
    view.game->record.start_fen = chess::STANDARD_START_FEN;
    view.game->moves = chess::flatten_move_tree(view.game->record);
  } else {
    auto text = read_positions_text(path);
    if (!text.ok()) return text.error();
    auto lines = chess::positions_from_lines(*text, kPositionsKept);
    while (auto entry = lines.next()) view.positions.push_back({entry->operations, entry->position, entry->line});
    show_position(view, 0);
  }
  return view;
}

namespace {

// Opens `path` on the board; in a games file at the game of a find hit's
// snippet, or at game `game` (counted from 0), once the listing reaches it.
void open_board_view(App& app, const std::string& path, std::optional<std::string> hit,
                     std::optional<std::uint32_t> game) {
  const GameFileKind kind = file_kind_of_name(path);
  const Config config = app.looks().config;
  const Theme theme = app.looks().theme;
  start_view_load(app, path, [path, kind, hit, game, config, theme]() -> ViewOpener {
    // A member of an archive is shown from its copy in the peek folder.
    std::string shown = path;
    std::error_code error;
    if (!std::filesystem::exists(path, error) && archive_place_of(std::filesystem::path(path).parent_path())) {
      auto copy = extract_member_to_peek(path);
      if (!copy.ok()) {
        const std::string why = render(copy.error());
        return [why](App& app) { app.input().status_line = why; };
      }
      shown = copy->string();
      // Whether a book or a DhtmlXQ record lies in a member is known only
      // from its copy.
      if (!is_board_file(shown)) return [](App& app) { app.input().status_line = tr("chess.not_chess"); };
    }
    // The terminal's environment for the picture query is found here, off
    // the run loop: inside tmux it runs tmux to ask about its passthrough.
    prepare_picture_detection(config.chess.pieces);
    if (kind == GameFileKind::Go) {
      const std::uint64_t size = std::filesystem::file_size(shown, error);
      return [shown, size = error ? 0 : size, hit](App& app) { open_go_view(app, shown, size, hit); };
    }
    auto view = std::make_shared<Result<BoardView>>(open_positions_view(shown, config, theme));
    return [view, shown, hit, game](App& app) {
      if (!view->ok()) {
        app.input().status_line = render(view->error());
        return;
      }
      auto& slot = app.screens().modal;
      slot.emplace(modal::BoardScreen(std::move(**view)));
      auto* screen = slot->as<modal::BoardScreen>();
      settle_picture_level(screen->view);
      // With analysis on, the engine is chosen now and the first position
      // analysed as soon as there is one, without a key to ask for it.
      pump_board_engine(app, screen->jobs(), screen->view);
      if (!screen->view.list) return;
      if (hit) {
        screen->view.note = tr("common.loading");
        start_game_of_hit(app, screen->jobs(), shown, *hit);
      } else if (game) {
        screen->view.note = tr("common.loading");
        screen->view.list->pending_game = *game;
      }
      start_board_view_pump(app, screen->jobs());
    };
  });
}

}  // namespace

void open_board_game_view(App& app, const std::string& path, std::optional<std::string> hit) {
  open_board_view(app, path, std::move(hit), std::nullopt);
}

void open_board_game_at(App& app, const std::string& path, std::uint32_t game) {
  open_board_view(app, path, std::nullopt, game);
}

}  // namespace quendral
