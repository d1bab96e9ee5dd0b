/*
 * Turns a file into a side to compare: a key for each line plus the byte offsets where lines
 * start. A probe of the first bytes picks the route. Documents, when asked for, and UTF-16 files
 * become text held in memory, while other files are keyed in one pass and keep just offsets into
 * the file. Both routes feed the same line splitter, which adds to the progress counter and
 * watches the stop flag.
 */
#include "core/compare/compare_side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/compare/document_text.h"
#include "core/text/text_file.h"
#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Splits bytes fed piece by piece into lines of at most kLineKeyBytes kept
// bytes (a longer line keeps its start and its LF) and keys them.
class LineSplitter {
 public:
  LineSplitter(std::uint64_t start, LineKeyOptions options, bool windows1252, std::atomic<std::uint64_t>& progress,
               const StopFlag& stop)
      : options_(options), windows1252_(windows1252), progress_(progress), stop_(stop) {
    // With the first start in place and one more added per line, there is always one entry more
    // than there are keys, and the last is the end of the last line.
    out_.line_starts.push_back(start);
  }

  // Takes the next piece; false when no more is wanted (truncated or
  // stopped).
  bool feed(std::string_view piece) {
    while (!piece.empty() && !finished_) {
      const void* lf = std::memchr(piece.data(), '\n', piece.size());
      const std::size_t take = lf ? static_cast<const char*>(lf) - piece.data() + 1 : piece.size();
      const std::string_view part = piece.substr(0, take);
      piece.remove_prefix(take);
      // Nothing is held over and the line is short enough, so it can be keyed where it lies,
      // without a copy.
      if (lf && held_bytes_ == 0 && part.size() <= kLineKeyBytes) {
        line(part, part.size());  // the whole line lies in this piece
        continue;
      }
      // `carry_` stops growing at the limit while `held_bytes_` goes on counting, since the next
      // line's offset needs the full length.
      if (carry_.size() < kLineKeyBytes) carry_.append(part.substr(0, kLineKeyBytes - carry_.size()));
      held_bytes_ += part.size();
      if (!lf) continue;
      // The LF of such a line fell outside the kept bytes. It is put back so that the line is
      // still seen as ended; a line of exactly the limit has its LF in `carry_` already.
      if (held_bytes_ > kLineKeyBytes) carry_.push_back('\n');
      line(carry_, held_bytes_);
      carry_.clear();
      held_bytes_ = 0;
    }
    flush_progress();
    return !finished_;
  }

  Result<KeyedLines> finish() {
    // The last line may have no LF and is still held here. After truncation or a stop it is left
    // out.
    if (!finished_ && held_bytes_ > 0) line(carry_, held_bytes_);
    flush_progress();
    // A stop gives an error and drops the keys, while truncation gives the lines so far with
    // `truncated` set.
    if (stopped_) return Error::stopped();
    out_.crlf = uses_crlf(cr_lf_, out_.keys.size());
    return std::move(out_);
  }

 private:
  // One line as kept, and the bytes it takes in the file.
  void line(std::string_view kept, std::uint64_t bytes) {
    out_.ends_with_newline = !kept.empty() && kept.back() == '\n';
    if (kept.size() >= 2 && kept.substr(kept.size() - 2) == "\r\n") ++cr_lf_;
    // Looked at when one more line arrives, so a text of exactly kMaxCompareLines lines is not
    // truncated.
    if (out_.keys.size() == kMaxCompareLines) {
      out_.truncated = true;
      finished_ = true;
      return;
    }
    out_.keys.push_back(line_key(kept, options_, windows1252_));
    // Adds the bytes taken in the file, not the kept ones, so offsets stay right after a shortened
    // line.
    out_.line_starts.push_back(out_.line_starts.back() + bytes);
    // Gathered here and added to the shared counter once per piece, which spares an atomic
    // operation per line.
    unreported_ += bytes;
    if (stop_.requested()) {
      stopped_ = true;
      finished_ = true;
    }
  }

  void flush_progress() {
    progress_.fetch_add(unreported_, std::memory_order_relaxed);
    unreported_ = 0;
  }

  LineKeyOptions options_;
  bool windows1252_;
  std::atomic<std::uint64_t>& progress_;
  const StopFlag& stop_;
  KeyedLines out_;
  std::string carry_;
  std::uint64_t held_bytes_ = 0;
  std::uint64_t cr_lf_ = 0;
  std::uint64_t unreported_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
};

Error path_error(const std::filesystem::path& path, int errno_value) {
  return Error::os(errno_value, to_valid_utf8(path.native()));
}

// The side's file opened, when it is a regular file.
Result<OwnedFd> open_side_file(const std::filesystem::path& path) {
  auto file = open_regular(path.string());
  if (file) return std::move(*file).into_fd();
  if (is_not_regular_file(file.error())) return std::move(file).error();
  return Error::os(file.error().os_code());
}

// A side held in memory: its text split and keyed like a file's.
Result<CompareSide> memory_side(std::string text, std::optional<FileStamp> stamp, std::optional<bool> crlf,
                                TextEncoding encoding, std::uint64_t size, const SideOptions& options,
                                std::atomic<std::uint64_t>& progress, const StopFlag& stop) {
  // Counts the file's size at once, because the text made from it can have another length.
  progress.fetch_add(size, std::memory_order_relaxed);
  if (stop.requested()) return Error::stopped();
  std::atomic<std::uint64_t> unused{0};  // the whole size counted already
  // The text has to be keyed before it is moved into the side below.
  Result<KeyedLines> keyed = key_text_lines(text, options.keys, unused, stop);
  if (!keyed) return std::move(keyed).error();
  CompareSide side;
  side.stamp = stamp;
  side.lines = LineSource{.kind = LineSource::Kind::Memory, .path = {}, .text = std::move(text)};
  side.line_starts = std::move(keyed->line_starts);
  side.keys = std::move(keyed->keys);
  side.utf8 = true;
  side.crlf = crlf.value_or(keyed->crlf);
  side.ends_with_newline = keyed->ends_with_newline;
  side.truncated = keyed->truncated;
  side.encoding = encoding;
  return side;
}

}  // namespace

Result<KeyedLines> read_line_keys(int fd, std::uint64_t start, LineKeyOptions options, bool windows1252,
                                  std::atomic<std::uint64_t>& progress, const StopFlag& stop) {
  // `fd` must already stand at `start`; the value is used for the offsets alone, and nothing here
  // seeks.
  LineSplitter splitter(start, options, windows1252, progress, stop);
  if (stop.requested()) return Error::stopped();
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCompareReadBuffer);
  for (;;) {
    const ssize_t n = read_retrying(fd, buffer.get(), kCompareReadBuffer);
    if (n < 0) return Error::os(errno);
    if (n == 0) break;
    // False means truncated or stopped, and finish() tells the two apart.
    if (!splitter.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) break;
  }
  return splitter.finish();
}

Result<KeyedLines> key_text_lines(std::string_view text, LineKeyOptions options,
                                  std::atomic<std::uint64_t>& progress, const StopFlag& stop) {
  LineSplitter splitter(0, options, false, progress, stop);
  if (stop.requested()) return Error::stopped();
  splitter.feed(text);
  return splitter.finish();
}

Result<CompareSide> load_compare_side(const std::filesystem::path& path, const SideOptions& options,
                                      std::atomic<std::uint64_t>& progress, const StopFlag& stop) {
  if (stop.requested()) return Error::stopped();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path_error(path, errno);
  // Taken before any byte is read, so that a change made during the read shows up as a different
  // stamp later.
  const FileStamp stamp = stamp_of(st);

  std::string probe(kEncodingProbe, '\0');
  {
    OwnedFd file = TRY(open_side_file(path));
    const ssize_t n = read_retrying(file.get(), probe.data(), probe.size());
    if (n < 0) return Error::os(errno);
    probe.resize(static_cast<std::size_t>(n));
  }

  const bool utf16 = probe.starts_with("\xFF\xFE") || probe.starts_with("\xFE\xFF");
  if (options.documents && !decode_text_lenient(std::string_view(probe).substr(0, 8'192))) {
    // A document that gives no text is compared as an empty one, not reported as an error.
    std::string text = extract_file_text(path, stamp.size, kDocumentReadBudget, kDocumentTextCap).value_or("");
    return memory_side(std::move(text), std::nullopt, std::nullopt, TextEncoding::Utf8, stamp.size, options,
                       progress, stop);
  }
  // UTF-16 cannot go through the splitter as raw bytes: a 0x0A byte may be half of another
  // character, and a real LF takes two bytes. It is decoded whole first.
  if (utf16) {
    Result<TextFile> whole = load_text_file(path);
    if (!whole) return std::move(whole).error();
    Result<CompareSide> side = memory_side(std::move(whole->text), stamp, whole->crlf, whole->encoding, stamp.size,
                                           options, progress, stop);
    if (side) side->other_line_ends = std::move(whole->other_line_ends);
    return side;
  }

  CompareSide side;
  side.stamp = stamp;
  std::uint64_t start = 0;
  if (probe.starts_with("\xEF\xBB\xBF")) {
    side.encoding = TextEncoding::Utf8Bom;
    start = 3;
  } else {
    // The encoding is judged from the probe alone and then holds for the whole file.
    side.utf8 = reads_as_utf8(probe);
    side.encoding = side.utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  }
  probe = std::string();

  OwnedFd file = TRY(open_side_file(path));
  if (start > 0 && ::lseek(file.get(), static_cast<off_t>(start), SEEK_SET) < 0) return Error::os(errno);
  Result<KeyedLines> keyed = read_line_keys(file.get(), start, options.keys, !side.utf8, progress, stop);
  if (!keyed) return std::move(keyed).error();
  side.lines = LineSource{.kind = LineSource::Kind::File, .path = path, .text = {}};
  side.line_starts = std::move(keyed->line_starts);
  side.keys = std::move(keyed->keys);
  side.crlf = keyed->crlf;
  side.ends_with_newline = keyed->ends_with_newline;
  side.truncated = keyed->truncated;
  return side;
}

}  // namespace quendral
