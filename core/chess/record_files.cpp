/*
 * Opens a games file in any of its storage forms and hands out its text as one stream of bytes.
 * `record_source_kind` picks the form, `open_game_text_file` builds the matching source, and
 * `GameTextStream` pulls blocks from it into a buffer that callers view with `buffered` and
 * release with `consume`. A read of 0 bytes means the end, so decoders go on until they have a
 * byte, the end or an error. Line reading, skipping to an offset and variant detection rest on
 * those two calls. Offsets count decoded text; the shared counter counts bytes read from the file.
 */
#include "core/chess/record_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/chess/pgn_game.h"
#include "core/chess/positioned_read.h"
#include "core/games/game_file_kind.h"
#include "core/games/xiangqi_records.h"
#include "core/platform/loaded_zlib.h"
#include "core/platform/loaded_zstd.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"

namespace quendral::chess {

// A supplier of text together with the stream's buffer. The bytes from `start` up to `end` are
// read but not yet consumed; `consumed` is the offset in the text of the byte at `start`.
struct GameTextStream::Source {
  virtual ~Source() = default;
  // Fills `out` with up to its capacity; 0 at the end.
  virtual Result<std::size_t> read(char* out, std::size_t capacity) = 0;
  std::vector<char> buffer = std::vector<char>(65536);
  std::size_t start = 0, end = 0;
  std::uint64_t consumed = 0;
};

namespace {

// A long file is read in large blocks (a list of a million games asks the
// system for its bytes a thousand times, not tens of thousands), a short
// one in a block of its size.
constexpr std::size_t kFileBlockLeast = 8192;
constexpr std::size_t kFileBlockMost = 131072;

// The file, counting what is read from it.
class CountingFile {
 public:
  // The counter is kept by reference, so it must outlive the stream built on this file.
  CountingFile(RegularFile file, std::atomic<std::uint64_t>& counter) : file_(std::move(file)), counter_(counter) {}
  std::size_t block() const {
    // A file of 3000 bytes gets a block of 8192, one of 50000 a block of its own size, and one of
    // a gigabyte 131072.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(file_.size(), kFileBlockLeast, kFileBlockMost));
  }
  Result<std::size_t> read(char* out, std::size_t n) {
    for (;;) {
      const ssize_t got = ::read(file_.fd(), out, n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Error::os(errno);
      // For compressed files this counts compressed bytes. Relaxed order is enough for a bare
      // total that publishes no other data.
      counter_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
      return static_cast<std::size_t>(got);
    }
  }

 private:
  RegularFile file_;
  std::atomic<std::uint64_t>& counter_;
};

class PlainSource final : public GameTextStream::Source {
 public:
  // Replaces the default 64 KiB buffer by one fitted to the file. No limit is applied here, so a
  // caller wanting a bound on plain text must count for itself.
  explicit PlainSource(CountingFile file) : file_(std::move(file)) { buffer.resize(file_.block()); }
  Result<std::size_t> read(char* out, std::size_t n) override { return file_.read(out, n); }

 private:
  CountingFile file_;
};

// Every gzip member in turn, up to `limit` bytes of text.
class GzipSource final : public GameTextStream::Source {
 public:
  GzipSource(CountingFile file, const ZlibLibrary* zlib, std::uint64_t limit)
      : file_(std::move(file)), zlib_(zlib), left_(limit), in_(file_.block()) {}
  ~GzipSource() override {
    if (open_) zlib_->inflateEnd(&z_);
  }
  Result<std::size_t> read(char* out, std::size_t n) override {
    // The previous call delivered the last bytes of a broken member; the error was held back until
    // now so that they were not lost.
    if (cut_short_) return Error::io(IoKind::InvalidInput, "unexpected end of gzip data");
    if (left_ == 0 || done_) return std::size_t{0};
    if (n > left_) n = static_cast<std::size_t>(left_);
    if (!open_) {
      z_ = {};
      // 15 is the largest window, and adding 32 makes zlib recognise a gzip or zlib header by
      // itself.
      if (zlib_->inflateInit2_(&z_, 15 + 32, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
        return Error::io(IoKind::Other, "gzip: cannot start the decoder");
      open_ = true;
    }
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(n);
    // An unchanged `avail_out` means nothing has been decoded yet. Returning then would give 0,
    // which the stream takes for the end of the text.
    while (z_.avail_out == n) {
      if (z_.avail_in == 0) {
        auto got = file_.read(in_.data(), in_.size());
        if (!got) return got.error();
        if (*got == 0) {
          done_ = true;
          // The data ends inside a member: what was decoded is delivered,
          // the next read fails.
          cut_short_ = z_.total_in > 0;
          break;
        }
        z_.next_in = reinterpret_cast<Bytef*>(in_.data());
        z_.avail_in = static_cast<uInt>(*got);
      }
      const int rc = zlib_->inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // Another member may follow.
        Bytef* next = z_.next_in;
        const uInt avail = z_.avail_in;
        zlib_->inflateEnd(&z_);
        // Cleared until the new start succeeds, so that the destructor does not end the decoder a
        // second time if it fails.
        open_ = false;
        const std::size_t made = n - z_.avail_out;
        z_ = {};
        if (zlib_->inflateInit2_(&z_, 15 + 32, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
          return Error::io(IoKind::Other, "gzip: cannot start the decoder");
        open_ = true;
        z_.next_in = next;
        z_.avail_in = avail;
        z_.next_out = reinterpret_cast<Bytef*>(out + made);
        // Counting on from `made` keeps the sum after the loop right: it still measures from the
        // start of `out`.
        z_.avail_out = static_cast<uInt>(n - made);
        // Text from the finished member is delivered at once; an empty member gives none, so the
        // loop moves on to the next.
        if (made > 0) break;
        continue;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) return Error::io(IoKind::InvalidInput, "invalid gzip data");
      // Z_BUF_ERROR means no progress was possible. With the input used up that only calls for
      // another block; with input left over the data is bad.
      if (rc == Z_BUF_ERROR && z_.avail_in != 0) return Error::io(IoKind::InvalidInput, "invalid gzip data");
    }
    const std::size_t made = n - z_.avail_out;
    if (made == 0 && cut_short_) return Error::io(IoKind::InvalidInput, "unexpected end of gzip data");
    left_ -= made;
    return made;
  }

 private:
  CountingFile file_;
  const ZlibLibrary* zlib_;
  std::uint64_t left_;
  std::vector<char> in_;
  // zlib's inner state points back at this struct, so it must not move while open. Moving a
  // `GameTextStream` moves only the pointer to its source.
  z_stream z_{};
  bool open_ = false;
  bool done_ = false;
  bool cut_short_ = false;
};

// Every Zstandard frame in turn, up to `limit` bytes of text. A frame may
// ask for a window of at most 128 MiB: a larger one is refused rather than
// allocated.
class ZstdSource final : public GameTextStream::Source {
 public:
  ZstdSource(CountingFile file, const ZstdCodec* zstd, std::uint64_t limit)
      : file_(std::move(file)), zstd_(zstd), left_(limit), in_(file_.block()) {}
  ~ZstdSource() override {
    if (context_ != nullptr) zstd_->ZSTD_freeDCtx(context_);
  }
  Result<std::size_t> read(char* out, std::size_t n) override {
    if (cut_short_) return Error::io(IoKind::InvalidInput, "unexpected end of Zstandard data");
    if (left_ == 0 || done_) return std::size_t{0};
    if (n > left_) n = static_cast<std::size_t>(left_);
    if (context_ == nullptr) {
      context_ = zstd_->ZSTD_createDCtx();
      // The window limit is set once, before any data is decoded, and stays in force for later
      // frames because the context is reused.
      if (context_ == nullptr ||
          zstd_->ZSTD_isError(zstd_->ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kWindowLogMax)))
        return Error::io(IoKind::Other, "Zstandard: cannot start the decoder");
    }
    ZSTD_outBuffer output{out, n, 0};
    // As with gzip, the loop runs until there is some output, since 0 bytes would read as the end.
    // Input left in `input_` is carried over to the next call.
    while (output.pos == 0) {
      if (input_.pos == input_.size) {
        auto got = file_.read(in_.data(), in_.size());
        if (!got) return got.error();
        if (*got == 0) {
          done_ = true;
          // The data ends inside a frame: what was decoded is delivered,
          // the next read fails.
          cut_short_ = in_frame_;
          break;
        }
        input_ = ZSTD_inBuffer{in_.data(), *got, 0};
      }
      const std::size_t rc = zstd_->ZSTD_decompressStream(context_, &output, &input_);
      if (zstd_->ZSTD_isError(rc))
        return Error::io(IoKind::InvalidInput, std::string("invalid Zstandard data: ") + zstd_->ZSTD_getErrorName(rc));
      // 0: a frame ended here; another may follow.
      in_frame_ = rc != 0;
    }
    if (output.pos == 0 && cut_short_) return Error::io(IoKind::InvalidInput, "unexpected end of Zstandard data");
    left_ -= output.pos;
    return output.pos;
  }

 private:
  static constexpr int kWindowLogMax = 27;  // 128 MiB
  CountingFile file_;
  const ZstdCodec* zstd_;
  std::uint64_t left_;
  std::vector<char> in_;
  ZSTD_DCtx* context_ = nullptr;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  // Set from the last decoder result; tells a file that stops inside a frame from one that stops
  // after a whole frame.
  bool in_frame_ = false;
  bool done_ = false;
  bool cut_short_ = false;
};

bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

constexpr std::uint64_t kPageCap = 16777216;  // 16 MiB of a DhtmlXQ page

// Text made in memory, up to `limit` bytes.
class MemorySource final : public GameTextStream::Source {
 public:
  MemorySource(std::string text, std::uint64_t limit) : text_(std::move(text)) {
    if (text_.size() > limit) text_.resize(static_cast<std::size_t>(limit));
  }
  Result<std::size_t> read(char* out, std::size_t n) override {
    // Once all is handed out `take` is 0, which is the end signal.
    const std::size_t take = std::min(n, text_.size() - at_);
    std::memcpy(out, text_.data() + at_, take);
    at_ += take;
    return take;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace

GameTextStream::GameTextStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}
GameTextStream::GameTextStream(GameTextStream&&) noexcept = default;
GameTextStream& GameTextStream::operator=(GameTextStream&&) noexcept = default;
GameTextStream::~GameTextStream() = default;

// Reads a new block only when the old one is fully consumed; otherwise it gives the same unread
// bytes again. An empty view means the end of the text. A refill overwrites the buffer, so views
// from earlier calls are then no longer valid.
Result<std::string_view> GameTextStream::buffered() {
  Source& s = *source_;
  if (s.start == s.end) {
    auto got = s.read(s.buffer.data(), s.buffer.size());
    if (!got) return got.error();
    s.start = 0;
    s.end = *got;
  }
  return std::string_view(s.buffer.data() + s.start, s.end - s.start);
}

// `n` must not exceed the size of the view `buffered` last gave, which is not checked. The bytes
// themselves stay in place until the next refill.
void GameTextStream::consume(std::size_t n) {
  source_->start += n;
  source_->consumed += n;
}

std::uint64_t GameTextStream::position() const { return source_->consumed; }

// The name decides for compressed files; otherwise the start of the file may be looked at. If that
// look fails, the answer is Plain, and the error is left to whoever opens the file.
RecordSourceKind record_source_kind(std::string_view path) {
  const std::string lower = ascii_lower(path);
  if (ends_with(lower, ".gz")) return RecordSourceKind::Gzip;
  if (lower.size() >= 4 && ends_with(lower, ".zst")) return RecordSourceKind::Zstd;
  const auto page = is_dhtmlxq_file(std::string(path));
  if (page && *page) return RecordSourceKind::DhtmlXQ;
  return RecordSourceKind::Plain;
}

// Spares opening files whose name already rules a page out: "games.pgn" gives false. Names without
// an extension, with a strange one or with one of the three listed give true, as does a name whose
// only dot is its first character.
bool may_be_dhtmlxq_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (name.empty()) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return true;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  const bool unusual = extension.empty() || extension.size() > 8 ||
                       extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos;
  return unusual || extension == "dhtmlxq" || extension == "che" || extension == "txt";
}

Result<bool> is_dhtmlxq_file(const std::string& path) {
  if (!may_be_dhtmlxq_name(path)) return false;
  auto file = open_regular(path);
  if (!file) {
    if (is_not_regular_file(file.error())) return Error::io(IoKind::InvalidInput, "not a regular file");
    return file.error();
  }
  // The byte-order mark and leading blanks count towards these 64 bytes, so a marker pushed past
  // them by blanks is not found.
  char head[64];
  const std::size_t got = read_file_at(*file, 0, head, sizeof head);
  std::string_view text(head, got);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\f' ||
                           text.front() == '\r'))
    text.remove_prefix(1);
  return text.size() >= 8 && ascii_equal_any_case(text.substr(0, 8), "[DhtmlXQ");
}

Result<GameTextStream> open_game_text_file(const std::string& path, std::atomic<std::uint64_t>& bytes_read,
                                           std::uint64_t limit) {
  auto file = open_regular(path);
  if (!file) return file.error();
  CountingFile counting(std::move(*file), bytes_read);
  switch (record_source_kind(path)) {
    case RecordSourceKind::Gzip: {
      auto zlib = zlib_library();
      if (!zlib) return zlib.error();
      return GameTextStream(std::make_unique<GzipSource>(std::move(counting), *zlib, limit));
    }
    // The page is converted as a whole, so it is first read into memory, up to `kPageCap`. `limit`
    // then applies to the converted text, not to the page.
    case RecordSourceKind::DhtmlXQ: {
      std::string page;
      std::vector<char> chunk(65536);
      while (page.size() < kPageCap) {
        auto got = counting.read(chunk.data(), std::min<std::size_t>(chunk.size(), kPageCap - page.size()));
        if (!got) return got.error();
        if (*got == 0) break;
        page.append(chunk.data(), *got);
      }
      return GameTextStream(std::make_unique<MemorySource>(parse_dhtmlxq(to_valid_utf8(page)), limit));
    }
    case RecordSourceKind::Zstd: {
      auto zstd = zstd_codec();
      if (!zstd) return zstd.error();
      return GameTextStream(std::make_unique<ZstdSource>(std::move(counting), *zstd, limit));
    }
    case RecordSourceKind::Plain:
      break;
  }
  return GameTextStream(std::make_unique<PlainSource>(std::move(counting)));
}

// Moves forward only: `position` must be the stream's present offset and not lie beyond `target`.
// From 100 to 70000 with blocks of 65536, it skips 65536 and then 4364 bytes. `position` is kept
// up to date so that a later call can go on from there. A result shorter than `bytes` means that
// the text ended.
Result<std::size_t> read_stream_at(GameTextStream& stream, std::uint64_t& position, std::uint64_t target,
                                   std::string& bytes) {
  while (position < target) {
    auto buffered = stream.buffered();
    if (!buffered) return std::move(buffered).error();
    if (buffered->empty()) return std::size_t{0};  // the text ends before the target
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffered->size(), target - position));
    stream.consume(n);
    position += n;
  }
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto buffered = stream.buffered();
    if (!buffered) return std::move(buffered).error();
    if (buffered->empty()) break;
    const std::size_t n = std::min(buffered->size(), bytes.size() - filled);
    std::copy_n(buffered->data(), n, bytes.data() + filled);
    stream.consume(n);
    filled += n;
    position += n;
  }
  return filled;
}

// Plain files are read directly at the offset. The other forms have no such access, so each call
// decodes from the beginning and costs more the further in `position` lies.
Result<std::size_t> read_game_text_at(const std::string& path, std::uint64_t position, std::string& bytes) {
  if (record_source_kind(path) == RecordSourceKind::Plain) {
    auto file = open_regular(path);
    if (!file) return std::move(file).error();
    return read_at(file->fd(), position, bytes);
  }
  std::atomic<std::uint64_t> bytes_read{0};
  auto stream = open_game_text_file(path, bytes_read, UINT64_MAX);
  if (!stream) return std::move(stream).error();
  std::uint64_t at = 0;
  return read_stream_at(*stream, at, position, bytes);
}

// The line keeps its newline, so a blank line is "\n" and an empty `line` means the end of the
// text. Bytes beyond GAME_LINE_LIMIT are consumed but dropped, which leaves the stream at the
// start of the next line.
Status read_capped_line(GameTextStream& stream, std::string& line) {
  line.clear();
  for (;;) {
    auto chunk = stream.buffered();
    if (!chunk) return chunk.error();
    if (chunk->empty()) return {};
    const std::size_t nl = chunk->find('\n');
    const std::size_t take = nl == std::string_view::npos ? chunk->size() : nl + 1;
    if (line.size() < GAME_LINE_LIMIT) line.append(chunk->substr(0, std::min(take, GAME_LINE_LIMIT - line.size())));
    stream.consume(take);
    if (nl != std::string_view::npos) return {};
  }
}

// Avoids a copy when the whole line is in the buffer. The view then points into the stream and
// holds until the next `buffered` call; otherwise it points into `spill` and holds until that
// string changes.
Result<std::string_view> read_capped_line_view(GameTextStream& stream, std::string& spill) {
  auto chunk = stream.buffered();
  if (!chunk) return std::move(chunk).error();
  const std::size_t nl = chunk->find('\n');
  if (nl == std::string_view::npos) {
    if (Status read = read_capped_line(stream, spill); !read) return std::move(read).error();
    return std::string_view(spill);
  }
  const std::string_view line = chunk->substr(0, std::min(nl + 1, GAME_LINE_LIMIT));
  stream.consume(nl + 1);
  return line;
}

// Goes by the name where that settles it, else looks for a Variant or Game tag near the start of
// the text. A file that cannot be opened, or has no such tag, gives 0.
std::uint8_t detect_game_variant(const std::string& path) {
  const std::string lower = ascii_lower(path);
  if (ends_with(lower, ".si4") || ends_with(lower, ".si5")) return 0;
  const auto by_name = static_cast<std::uint8_t>(file_kind_of_name(path));
  if (by_name == 4 || by_name == 6 || by_name == 7 || by_name == 8) return by_name;
  if (ends_with(lower, ".cbh") || ends_with(lower, ".cbv")) return 0;
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(path, counter, VARIANT_SNIFF_LIMIT);
  if (!stream) return 0;
  std::string head;
  // The loop keeps its own bound because a plain source ignores the limit passed above. A read
  // error merely ends the sample, and what was gathered is still examined.
  while (head.size() < VARIANT_SNIFF_LIMIT) {
    auto chunk = stream->buffered();
    if (!chunk || chunk->empty()) break;
    const std::size_t take = std::min<std::size_t>(chunk->size(), VARIANT_SNIFF_LIMIT - head.size());
    head.append(chunk->substr(0, take));
    stream->consume(chunk->size());
  }
  // Lowering the whole sample once lets tag names and values be compared in lower case: [Variant
  // "Xiangqi"] is found as "variant" with "xiangqi" and gives 5.
  lower_ascii_in_place(head);
  std::string_view rest = head;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = trim_white_space_start(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.starts_with('[')) continue;
    const auto tag = parse_tag_pair(line);
    if (!tag) continue;
    if (tag->first == "variant" && tag->second.find("xiangqi") != std::string::npos) return 5;
    if (tag->first == "game" && (tag->second.find("chinese chess") != std::string::npos ||
                                 tag->second.find("xiangqi") != std::string::npos))
      return 5;
  }
  return 0;
}

}  // namespace quendral::chess
