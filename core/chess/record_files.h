#pragma once
// Game record files as streams of text bytes: plain, gzip (every member of a
// file made of several) or Zstandard, within a limit of decoded text, with
// every byte read from the file added to a shared counter for progress; the
// lines of such a stream, each keeping at most its first MiB; and which game
// a records file holds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral::chess {

enum class RecordSourceKind : std::uint8_t { Plain = 0, Gzip = 1, Zstd = 2, DhtmlXQ = 3 };

inline constexpr std::size_t GAME_LINE_LIMIT = 1048576;          // 1 MiB
inline constexpr std::uint64_t SUMMARY_READ_LIMIT = 1073741824;  // 1 GiB
inline constexpr std::uint64_t VARIANT_SNIFF_LIMIT = 65536;

RecordSourceKind record_source_kind(std::string_view path);

// Whether a file of this name may be a DhtmlXQ page, and so is worth
// looking into: it has no extension, or "dhtmlxq", "che" or "txt", or an
// unusual one.
bool may_be_dhtmlxq_name(std::string_view path);

// Whether the file is a DhtmlXQ page: looked into only when its name may be
// one; a pipe or a device is never waited on ("not a regular file").
Result<bool> is_dhtmlxq_file(const std::string& path);

// A readable stream of text bytes with a buffer of its own.
class GameTextStream {
 public:
  struct Source;
  explicit GameTextStream(std::unique_ptr<Source> source);
  GameTextStream(GameTextStream&&) noexcept;
  GameTextStream& operator=(GameTextStream&&) noexcept;
  ~GameTextStream();

  // The bytes buffered now, reading more when none are; empty at the end.
  Result<std::string_view> buffered();
  void consume(std::size_t n);
  // Bytes of text consumed so far.
  std::uint64_t position() const;

 private:
  std::unique_ptr<Source> source_;
};

Result<GameTextStream> open_game_text_file(const std::string& path, std::atomic<std::uint64_t>& bytes_read,
                                           std::uint64_t limit);

// Moves the stream on from `position` (the text consumed so far, kept up to
// date) to `target`, which must not lie behind it, and reads up to
// `bytes.size()` bytes from there; gives how many (fewer only where the text
// ends). After an error the stream's place is unknown.
Result<std::size_t> read_stream_at(GameTextStream& stream, std::uint64_t& position, std::uint64_t target,
                                   std::string& bytes);

// Up to `bytes.size()` bytes of a records file's text from `position` on:
// a plain file is read there, any other is decoded from its start.
Result<std::size_t> read_game_text_at(const std::string& path, std::uint64_t position, std::string& bytes);

// The next line with its line feed into `line` (empty at the end): at most
// its first MiB; the rest of a longer line is skipped.
Status read_capped_line(GameTextStream& stream, std::string& line);
// The same line without a copy when it lies whole in the stream's buffer:
// the view then holds until the stream is read again. Otherwise the line is
// gathered into `spill`, which the view then shows.
Result<std::string_view> read_capped_line_view(GameTextStream& stream, std::string& spill);

// The game kind code of a records file: 0 chess, 4 draughts, 5 xiangqi, 6
// and 7 shogi, 8 bridge.
std::uint8_t detect_game_variant(const std::string& path);

}  // namespace quendral::chess
