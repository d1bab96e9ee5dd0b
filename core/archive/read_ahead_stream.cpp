#include "core/archive/read_ahead_stream.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/base/stop.h"

namespace quendral {

namespace {

// Eight pieces of 64 KiB: half a MiB ahead at most. The first piece is
// handed over once 16 KiB are in, so that the reader starts before a whole
// piece is inflated.
constexpr std::size_t kPieces = 8;
constexpr std::size_t kPieceSize = 64 * 1024;
constexpr std::size_t kFirstPieceSize = 16 * 1024;

class ReadAheadStream final : public ByteStream {
 public:
  explicit ReadAheadStream(std::unique_ptr<ByteStream> inner) : inner_(std::move(inner)) {
    // Left as they come: the thread touches their memory first, as it
    // fills them, not the caller before the thread starts.
    for (Piece& p : pieces_) p.bytes.reset(new std::uint8_t[kPieceSize]);
    thread_ = std::thread([this, flag = current_stop_flag()] {
      StopFlagScope scope(flag);
      fill();
    });
  }

  ~ReadAheadStream() override {
    {
      std::lock_guard lock(mutex_);
      leaving_ = true;
    }
    room_.notify_all();
    thread_.join();
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    return take(out.size(), out.data());
  }

  // Passes over bytes in the pieces without copying them anywhere.
  Status skip(std::uint64_t count) override {
    while (count > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize));
      auto n = take(want, nullptr);
      if (!n) return std::move(n).error();
      if (*n == 0) return unexpected_end();
      count -= *n;
    }
    return {};
  }

 private:
  // Takes at most `want` bytes of the piece held (or the next one), copied
  // to `out` unless that is null; 0 at the end.
  Result<std::size_t> take(std::size_t want, std::uint8_t* out) {
    if (want == 0) return std::size_t{0};
    for (;;) {
      if (holding_) {
        const Piece& piece = pieces_[head_];
        if (taken_ < piece.size) {
          const std::size_t n = std::min(want, piece.size - taken_);
          if (out != nullptr) std::memcpy(out, piece.bytes.get() + taken_, n);
          taken_ += n;
          return n;
        }
        // The last piece stays held: its end or error is the answer of
        // every read after it.
        if (piece.error) return *piece.error;
        if (piece.end) return std::size_t{0};
        {
          std::lock_guard lock(mutex_);
          head_ = (head_ + 1) % kPieces;
          --ready_;
        }
        room_.notify_one();
        holding_ = false;
        taken_ = 0;
      }
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [this] { return ready_ > 0; });
      holding_ = true;
    }
  }

  struct Piece {
    std::unique_ptr<std::uint8_t[]> bytes;  // kPieceSize of them
    std::size_t size = 0;
    bool end = false;
    std::optional<Error> error;
  };

  // The thread's body: fills the piece after the ready ones while there is
  // room, until the inner stream ends or fails or the reader leaves.
  void fill() {
    for (std::size_t room = kFirstPieceSize;; room = kPieceSize) {
      std::size_t slot = 0;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return leaving_ || ready_ < kPieces; });
        if (leaving_) return;
        slot = (head_ + ready_) % kPieces;
      }
      Piece& piece = pieces_[slot];
      piece.size = 0;
      while (piece.size < room) {
        auto got = inner_->read(std::span(piece.bytes.get() + piece.size, room - piece.size));
        if (!got) {
          const Error& e = got.error();
          if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os && e.os_code() == EINTR) continue;
          piece.error = std::move(got).error();
          break;
        }
        if (*got == 0) {
          piece.end = true;
          break;
        }
        piece.size += *got;
      }
      const bool last = piece.end || piece.error;
      {
        std::lock_guard lock(mutex_);
        ++ready_;
      }
      filled_.notify_one();
      if (last) return;
    }
  }

  std::unique_ptr<ByteStream> inner_;
  std::array<Piece, kPieces> pieces_;
  std::mutex mutex_;
  std::condition_variable filled_;  // a piece became ready
  std::condition_variable room_;    // a piece was given back, or the reader leaves
  std::size_t head_ = 0;            // the piece the reader takes from next
  std::size_t ready_ = 0;           // pieces filled and not yet given back
  bool leaving_ = false;
  // The reader's side, touched by it alone.
  bool holding_ = false;
  std::size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ByteStream> read_ahead(std::unique_ptr<ByteStream> inner) {
  return std::make_unique<ReadAheadStream>(std::move(inner));
}

}  // namespace quendral
