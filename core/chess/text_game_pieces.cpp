#include "core/chess/text_game_pieces.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/chess/game_rows.h"
#include "core/chess/record_files.h"
#include "core/chess/text_game_scanner.h"
#include "core/index/work_pool.h"

namespace quendral::chess {
namespace {

struct TextPiece {
  std::uint64_t at = 0;   // where its text starts in the whole text
  std::uint64_t end = 0;  // where the text read after it starts
  std::string text;       // whole lines; the last one of the text may lack its line feed
  bool last = false;
  std::optional<Error> error;  // the read error after it (then it is the last)
  // What the pool found: the rows of the games that end in it, and the
  // scanner as it stands at its end. None when it does not start with a
  // tag line (the joiner scans it again).
  PreparedRows rows;
  std::optional<TextGameScanner> scanner;
};

// Calls `line(text, at)` for every line of the piece.
template <class Line>
bool each_line(const TextPiece& piece, Line&& line) {
  std::string_view text = piece.text;
  std::uint64_t at = piece.at;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::size_t length = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line(text.substr(0, length), at)) return false;
    text.remove_prefix(length);
    at += length;
  }
  return true;
}

std::string_view first_line(const TextPiece& piece) {
  const std::string_view text = piece.text;
  return text.substr(0, text.find('\n'));
}

bool tag_line(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\f\r");
  return first != std::string_view::npos && line[first] == '[';
}

// Pieces the lister has joined, kept for the cutter to fill again: their
// buffers are then not allocated and faulted in anew for every MiB of text.
class SparePieces {
 public:
  void put(std::unique_ptr<TextPiece> piece) {
    piece->rows.clear();
    piece->scanner.reset();
    piece->error.reset();
    piece->last = false;
    piece->text.clear();
    std::lock_guard hold(lock_);
    if (pieces_.size() < kKept) pieces_.push_back(std::move(piece));
  }
  std::unique_ptr<TextPiece> take() {
    std::lock_guard hold(lock_);
    if (pieces_.empty()) return std::make_unique<TextPiece>();
    std::unique_ptr<TextPiece> piece = std::move(pieces_.back());
    pieces_.pop_back();
    return piece;
  }

 private:
  static constexpr std::size_t kKept = 16;
  std::mutex lock_;
  std::vector<std::unique_ptr<TextPiece>> pieces_;
};

// Reads the text and cuts it into pieces of whole lines, each kept to its
// first MiB as the line reader keeps it, preferably before a tag line that
// follows a line of another kind (the first of a header).
class PieceCutter {
  static constexpr std::uint64_t kBufferMost = 4194304;  // room made ahead for a piece
  static constexpr std::uint64_t kBufferMore = 131072;   // and for what is read past it

 public:
  PieceCutter(GameTextStream& stream, std::uint64_t piece_bytes, SparePieces& spares)
      : stream_(stream), piece_bytes_(std::max<std::uint64_t>(piece_bytes, 1)), spares_(spares) {}

  // The next piece; none after the last one.
  std::unique_ptr<TextPiece> next() {
    if (ended_) return nullptr;
    for (;;) {
      if (!skipping_)
        if (const std::optional<std::size_t> cut = find_cut()) return take(*cut);
      auto chunk = stream_.buffered();
      if (!chunk) {
        // The line being read when the read failed is not listed.
        pending_.resize(line_start_);
        auto piece = take(pending_.size());
        piece->last = true;
        piece->error = std::move(chunk).error();
        ended_ = true;
        return piece;
      }
      if (chunk->empty()) {
        auto piece = take(pending_.size());
        piece->last = true;
        piece->end = stream_.position();
        ended_ = true;
        return piece;
      }
      if (auto piece = add(*chunk)) return piece;
    }
  }

 private:
  // Takes in the bytes read; a piece when a line longer than a line is kept
  // has ended in them.
  std::unique_ptr<TextPiece> add(std::string_view bytes) {
    if (skipping_) {
      const std::size_t nl = bytes.find('\n');
      if (nl == std::string_view::npos) {
        stream_.consume(bytes.size());
        return nullptr;
      }
      stream_.consume(nl + 1);
      return end_long_line();
    }
    if (pending_.size() - line_start_ + bytes.size() <= GAME_LINE_LIMIT) {
      // No line can outgrow the limit here.
      pending_.append(bytes);
      const std::size_t nl = bytes.rfind('\n');
      if (nl != std::string_view::npos) line_start_ = pending_.size() - bytes.size() + nl + 1;
      stream_.consume(bytes.size());
      return nullptr;
    }
    while (!bytes.empty()) {
      const std::size_t nl = bytes.find('\n');
      const std::size_t length = nl == std::string_view::npos ? bytes.size() : nl + 1;
      const std::size_t line = pending_.size() - line_start_;
      if (line + length > GAME_LINE_LIMIT) {
        // The line's first MiB is kept, the rest skipped up to its end.
        pending_.append(bytes.substr(0, GAME_LINE_LIMIT - line));
        stream_.consume(length);
        skipping_ = true;
        if (nl != std::string_view::npos) return end_long_line();
        return nullptr;
      }
      pending_.append(bytes.substr(0, length));
      if (nl != std::string_view::npos) line_start_ = pending_.size();
      stream_.consume(length);
      bytes.remove_prefix(length);
    }
    return nullptr;
  }

  // The rest of a long line has been skipped: the piece ends with the part
  // of it kept.
  std::unique_ptr<TextPiece> end_long_line() {
    skipping_ = false;
    auto piece = take(pending_.size());
    piece->end = stream_.position();
    pending_at_ = stream_.position();
    return piece;
  }

  std::optional<std::size_t> find_cut() {
    if (pending_.size() < piece_bytes_) return std::nullopt;
    const std::string_view text = pending_;
    std::size_t from = std::max<std::size_t>(search_from_, piece_bytes_ - 1);
    for (;;) {
      const std::size_t nl = text.find("\n[", from);
      if (nl == std::string_view::npos) break;
      const std::size_t before = nl == 0 ? std::string_view::npos : text.rfind('\n', nl - 1);
      const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
      if (!tag_line(text.substr(start, nl - start))) return nl + 1;
      from = nl + 1;
    }
    search_from_ = std::max<std::size_t>(from, text.size() - 1);
    // A text without such lines is cut at a line's end, and its pieces
    // scanned in turn.
    if (text.size() >= 4 * piece_bytes_) {
      const std::size_t nl = text.find('\n', piece_bytes_ - 1);
      if (nl != std::string_view::npos) return nl + 1;
    }
    return std::nullopt;
  }

  std::unique_ptr<TextPiece> take(std::size_t size) {
    std::unique_ptr<TextPiece> piece = spares_.take();
    piece->at = pending_at_;
    piece->end = pending_at_ + size;
    // The piece takes the bytes read, the rest goes on in the buffer it had.
    std::string buffer = std::move(piece->text);
    piece->text = std::move(pending_);
    pending_ = std::move(buffer);
    pending_.clear();
    pending_.reserve(std::min<std::uint64_t>(piece_bytes_, kBufferMost) + kBufferMore);
    pending_.append(piece->text, size);
    piece->text.resize(size);
    pending_at_ += size;
    line_start_ = line_start_ >= size ? line_start_ - size : 0;
    search_from_ = 0;
    return piece;
  }

  GameTextStream& stream_;
  const std::uint64_t piece_bytes_;
  SparePieces& spares_;
  std::string pending_;
  std::uint64_t pending_at_ = 0;  // where `pending_` starts in the text
  std::size_t line_start_ = 0;    // where its unended last line starts
  std::size_t search_from_ = 0;   // where the next look for a cut begins
  bool skipping_ = false;         // in the rest of a line longer than a line is kept
  bool ended_ = false;
};

// Pieces from the decoding thread to the lister, a few at a time.
class PieceQueue {
 public:
  explicit PieceQueue(std::size_t capacity) : capacity_(capacity) {}

  // False once the lister has stopped taking.
  bool push(std::unique_ptr<TextPiece> piece) {
    std::unique_lock hold(lock_);
    room_.wait(hold, [&] { return closed_ || pieces_.size() < capacity_; });
    if (closed_) return false;
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
    return true;
  }
  // The decoder has nothing more.
  void end() {
    std::lock_guard hold(lock_);
    ended_ = true;
    ready_.notify_all();
  }
  // Nothing more is taken.
  void close() {
    std::lock_guard hold(lock_);
    closed_ = true;
    room_.notify_all();
    ready_.notify_all();
  }
  // At least one piece and at most `most`; none once the pieces ended or
  // the queue was closed.
  std::vector<std::unique_ptr<TextPiece>> take(std::size_t most) {
    std::unique_lock hold(lock_);
    ready_.wait(hold, [&] { return ended_ || closed_ || !pieces_.empty(); });
    std::vector<std::unique_ptr<TextPiece>> taken;
    if (closed_) return taken;
    while (!pieces_.empty() && taken.size() < most) {
      taken.push_back(std::move(pieces_.front()));
      pieces_.pop_front();
    }
    room_.notify_all();
    return taken;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_, room_;
  std::deque<std::unique_ptr<TextPiece>> pieces_;
  const std::size_t capacity_;
  bool ended_ = false, closed_ = false;
};

void scan_piece(TextPiece& piece, bool text_start, std::uint8_t kind, const NameHashKey& key) {
  // A piece is scanned on its own only from a line that opens with "[".
  if (!text_start && (piece.text.empty() || piece.text.front() != '[')) return;
  TextGameScanner scanner(kind, false, true, text_start);
  const auto prepare = [&](const GameRowFields& fields, std::string_view) {
    prepare_game_row(fields, kind, key, piece.rows);
    return true;
  };
  each_line(piece, [&](std::string_view line, std::uint64_t at) { return scanner.feed_line(line, at, prepare); });
  piece.scanner = std::move(scanner);
}

enum class Joined : std::uint8_t { More, Ended };

// Hands the games of the pieces to the rows in file order.
class PieceJoiner {
 public:
  PieceJoiner(GameRowBuilder& rows, const StopFlag& stop, std::uint8_t kind)
      : rows_(rows), stop_(stop), carry_(kind, false, true) {}

  Result<Joined> join(TextPiece& piece, bool text_start) {
    const auto add = [&](const GameRowFields& fields, std::string_view) {
      return !stop_.requested() && rows_.add_game_row(fields);
    };
    if (piece.scanner && (text_start || carry_.next_game_at(first_line(piece)))) {
      if (!carry_.finish(piece.at, add)) return Joined::Ended;
      for (const PreparedGameRow& row : piece.rows.rows)
        if (stop_.requested() || !rows_.add_prepared_row(row, piece.rows.text)) return Joined::Ended;
      carry_ = std::move(*piece.scanner);
    } else if (!each_line(piece, [&](std::string_view line, std::uint64_t at) { return carry_.feed_line(line, at, add); })) {
      return Joined::Ended;
    }
    if (piece.error) return std::move(*piece.error);
    if (piece.last) {
      carry_.finish(piece.end, add);
      return Joined::Ended;
    }
    return Joined::More;
  }

 private:
  GameRowBuilder& rows_;
  const StopFlag& stop_;
  TextGameScanner carry_;
};

// Starts a thread of the lister's own; false when none can start.
template <class Body>
bool start_thread(std::thread& thread, const char* name, Body body) {
  try {
    thread = std::thread([name, body = std::move(body)]() mutable {
      ::pthread_setname_np(::pthread_self(), name);
      body();
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

Status list_text_games_in_pieces(GameTextStream& stream, std::uint8_t kind, std::uint64_t piece_bytes,
                                 GameRowBuilder& rows, const StopFlag& stop) {
  SparePieces spares;
  PieceCutter cutter(stream, piece_bytes, spares);
  PieceJoiner joiner(rows, stop, kind);
  const NameHashKey key = rows.name_key();
  // The first piece on this thread: a short text needs neither the other
  // threads nor the pool.
  std::unique_ptr<TextPiece> first = cutter.next();
  scan_piece(*first, true, kind, key);
  auto joined = joiner.join(*first, true);
  if (!joined) return std::move(joined).error();
  if (*joined == Joined::Ended) return {};
  spares.put(std::move(first));

  // Three stages at once: the decoder cuts the text into pieces, the
  // scanner hands them to the pool a batch at a time, and this thread joins
  // the pieces scanned while the next batch is being scanned.
  // Pieces are scanned on all but two of the pool's threads: the decoder
  // and this one are busy too, and the run loop must find a processor
  // free for the keys.
  const std::size_t pool = work_pool_threads();
  const std::size_t threads = pool > 3 ? pool - 2 : 1;
  PieceQueue cut(2 * threads + 2), scanned(2 * threads + 2);
  std::exception_ptr scan_failure;
  std::thread decoder, scanner;
  struct Ending {
    PieceQueue &cut, &scanned;
    std::thread &decoder, &scanner;
    ~Ending() {
      cut.close();
      scanned.close();
      if (decoder.joinable()) decoder.join();
      if (scanner.joinable()) scanner.join();
    }
  } ending{cut, scanned, decoder, scanner};
  const auto scan = [&] {
    try {
      for (;;) {
        std::vector<std::unique_ptr<TextPiece>> batch = cut.take(threads);
        if (batch.empty()) break;
        run_on_work_pool(batch.size(), [&](std::size_t i) { scan_piece(*batch[i], false, kind, key); });
        bool taken = true;
        for (auto& piece : batch) taken = taken && scanned.push(std::move(piece));
        if (!taken) break;
      }
    } catch (...) {
      scan_failure = std::current_exception();
    }
    cut.close();
    scanned.end();
  };
  const auto decode = [&] {
    while (!stop.requested()) {
      std::unique_ptr<TextPiece> piece = cutter.next();
      if (!piece) break;
      const bool last = piece->last;
      if (!cut.push(std::move(piece)) || last) break;
    }
    cut.end();
  };
  bool started = start_thread(scanner, "chess-scan", scan);
  if (started && !start_thread(decoder, "chess-text", decode)) {
    // The scanner has had nothing yet: it ends, and this thread does all.
    cut.end();
    scanner.join();
    started = false;
  }

  for (;;) {
    std::vector<std::unique_ptr<TextPiece>> batch;
    if (started) {
      batch = scanned.take(threads);
    } else {
      // No threads to spare: a batch is read, scanned and joined in turn.
      while (batch.size() < threads && !stop.requested()) {
        std::unique_ptr<TextPiece> piece = cutter.next();
        if (!piece) break;
        const bool last = piece->last;
        batch.push_back(std::move(piece));
        if (last) break;
      }
      run_on_work_pool(batch.size(), [&](std::size_t i) { scan_piece(*batch[i], false, kind, key); });
    }
    if (batch.empty()) {
      if (scan_failure) std::rethrow_exception(scan_failure);
      return {};
    }
    for (auto& piece : batch) {
      auto step = joiner.join(*piece, false);
      if (!step) return std::move(step).error();
      if (*step == Joined::Ended) return {};
      spares.put(std::move(piece));
    }
  }
}

}  // namespace quendral::chess
