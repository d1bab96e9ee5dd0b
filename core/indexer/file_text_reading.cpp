/*
 * Turns a file into lines or pieces of text for a callback, choosing the way by the extension. A
 * document goes to the extractor of its group, which writes into a sink whose consumer splits each
 * chunk into lines; any other file is read as bytes, checked for an early NUL and for broken
 * UTF-8, and split at line breaks. When a whole file is streamed, both ways end in the same flush
 * step, which normalises each line. Callbacks run during the read, so a failure can follow text
 * already handed over.
 */
#include "core/indexer/file_text_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/base/ascii_case.h"
#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/code/code_file.h"
#include "core/extract/epub_text.h"
#include "core/extract/extract_slides.h"
#include "core/extract/extract_xls.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/word_document.h"
#include "core/extract/normalised_text.h"
#include "core/extract/text_sink.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kReadBuffer = 65536;
constexpr std::size_t kBinaryProbe = 8192;
constexpr std::size_t kLongLinePiece = 67108864;  // 64 MiB
constexpr std::uint64_t kSpreadsheetTextCap = 67108864;

enum class DocumentGroup { Spreadsheet, WordProcessing, Presentation, EbookOrPage };

// Only the last extension of the last component counts: "/a.b/Book.XLSX" is a spreadsheet, while
// ".html", whose only dot leads the name, and "notes" have no group.
std::optional<DocumentGroup> document_group(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  if (!is_valid_utf8(ext)) return std::nullopt;
  lower_ascii_in_place(ext);
  struct Row {
    std::string_view ext;
    DocumentGroup group;
  };
  static constexpr std::array kRows{
      Row{"xls", DocumentGroup::Spreadsheet},     Row{"ods", DocumentGroup::Spreadsheet},
      Row{"xlsx", DocumentGroup::Spreadsheet},    Row{"xlsm", DocumentGroup::Spreadsheet},
      Row{"xlsb", DocumentGroup::Spreadsheet},    Row{"odt", DocumentGroup::WordProcessing},
      Row{"ott", DocumentGroup::WordProcessing},  Row{"docx", DocumentGroup::WordProcessing},
      Row{"docm", DocumentGroup::WordProcessing}, Row{"dotx", DocumentGroup::WordProcessing},
      Row{"odp", DocumentGroup::Presentation},    Row{"pptx", DocumentGroup::Presentation},
      Row{"ppsx", DocumentGroup::Presentation},   Row{"potx", DocumentGroup::Presentation},
      Row{"epub", DocumentGroup::EbookOrPage},    Row{"html", DocumentGroup::EbookOrPage},
      Row{"htm", DocumentGroup::EbookOrPage},     Row{"xhtml", DocumentGroup::EbookOrPage},
  };
  for (const Row& row : kRows)
    if (row.ext == ext) return row.group;
  return std::nullopt;
}

// Reads into `buffer` until it is full or the file ends; retries
// interrupted reads. The count, or -1 on a read error.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Hands pieces to the caller the way the reading pass builds its text: each
// piece cleaned and normalised, and a run of blank lines between lines of
// code as one empty piece.
class PieceFlush {
 public:
  PieceFlush(bool code, const std::function<void(std::string_view)>& each_piece) : each_piece_(each_piece) {
    pending_.keep_lines = code;
    pending_.limit = SIZE_MAX;
  }

  // Only the text is taken out: the count of what was written stays, so
  // that a piece after earlier text brings its separator (two line breaks
  // after a blank line of code).
  void operator()(std::string_view piece) {
    (void)push_words_normalised(pending_, piece);
    std::string text = std::move(pending_.text);
    pending_.text.clear();
    if (text.empty()) return;
    std::size_t breaks = 0;
    while (breaks < text.size() && text[breaks] == '\n') ++breaks;
    // The text opens with its separator from what came before. Two breaks, as in "\n\nfoo", give
    // one empty piece and then "foo"; a single break gives none, and nothing empty comes before
    // the first piece.
    if (breaks >= 2 && handed_over_)
      for (std::size_t i = 0; i + 1 < breaks; ++i) each_piece_({});
    each_piece_(std::string_view(text).substr(breaks));
    handed_over_ = true;
  }

 private:
  NormalisedText pending_;
  const std::function<void(std::string_view)>& each_piece_;
  bool handed_over_ = false;
};

}  // namespace

bool looks_like_text(std::string_view bytes) { return looks_like_utf8(bytes); }

bool read_plain_text_pieces(const std::string& path, std::uint64_t cap,
                            const std::function<bool(std::string_view line)>& each_line) {
  auto opened = open_regular(path);
  if (!opened) return false;
  OwnedFd fd = std::move(*opened).into_fd();
  // The first buffer's worth stays where it was read, for the text check
  // made when a broken character turns up later; the rest of the file goes
  // through a second buffer. Neither is cleared first.
  const auto first_buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
  std::unique_ptr<char[]> rest_buffer;
  ssize_t got = read_some(fd.get(), first_buffer.get(), kReadBuffer);
  if (got < 0) return false;
  const std::string_view first(first_buffer.get(), static_cast<std::size_t>(got));
  if (first.substr(0, kBinaryProbe).find('\0') != std::string_view::npos) return false;

  std::uint64_t read_total = 0;
  std::string line;
  // The verdict on broken bytes is reached once, at the first bad line, from the first read alone,
  // and holds for the rest of the file.
  enum class Broken { Unknown, Replace, Stop } broken = Broken::Unknown;
  bool go_on = true;

  // Hands one line over; false once reading is to end.
  const auto hand_over = [&](std::string_view text) -> bool {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::size_t bad = first_invalid_utf8(text);
    if (bad == std::string_view::npos) return each_line(text);
    if (broken == Broken::Unknown) broken = looks_like_text(first) ? Broken::Replace : Broken::Stop;
    if (broken == Broken::Stop) {
      (void)each_line(text.substr(0, bad));
      return false;
    }
    return each_line(to_valid_utf8(text));
  };

  std::string_view chunk = first;
  for (;;) {
    // The total never passes the cap, so the subtraction cannot wrap. With a cap of 100,000 and
    // full buffers, the first chunk gives 65,536 bytes and the second is cut to 34,464.
    if (read_total + chunk.size() > cap) chunk = chunk.substr(0, static_cast<std::size_t>(cap - read_total));
    read_total += chunk.size();
    while (go_on && !chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      const std::size_t take = nl == std::string_view::npos ? chunk.size() : nl;
      // The held part never exceeds 64 MiB, so this cannot wrap: text is added only as far as it
      // fits, and a full piece is handed over and cleared at once.
      const std::size_t room = kLongLinePiece - line.size();
      if (take > room) {
        line.append(chunk.substr(0, room));
        chunk.remove_prefix(room);
        go_on = hand_over(line);
        line.clear();
        continue;
      }
      if (nl == std::string_view::npos) {
        line.append(chunk);
        chunk = {};
        break;
      }
      // With nothing held from an earlier chunk, the line is passed as a view without copying. The
      // view is good only during the call, since the next read may refill the buffer.
      if (line.empty()) {
        go_on = hand_over(chunk.substr(0, nl));
      } else {
        line.append(chunk.substr(0, nl));
        go_on = hand_over(line);
        line.clear();
      }
      chunk.remove_prefix(nl + 1);
    }
    if (!go_on || read_total >= cap) break;
    if (!rest_buffer) rest_buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
    got = read_some(fd.get(), rest_buffer.get(), kReadBuffer);
    // Lines handed over before the error stay with the caller, so false does not mean that nothing
    // came.
    if (got < 0) return false;
    if (got == 0) break;
    chunk = std::string_view(rest_buffer.get(), static_cast<std::size_t>(got));
  }
  // The last line may lack a break or be cut by the cap: "a\nb" gives "a" in the loop and "b"
  // here. After a closing break the held line is empty, so no extra line comes.
  if (go_on && !line.empty()) (void)hand_over(line);
  return true;
}

bool is_document_name(std::string_view path) { return document_group(path).has_value(); }

TextReadOutcome stream_document_lines(const std::string& path, std::uint64_t limit,
                                      const std::function<void(std::string_view)>& each_line) {
  const auto group = document_group(path);
  if (!group) return TextReadOutcome::NotText;
  const bool slides = *group == DocumentGroup::Presentation;
  TextSink sink;
  sink.consumer = [&](std::string_view chunk) {
    // Declared outside the branch because `chunk` is made to point into it and is read until the
    // loop ends.
    std::string stripped;
    if (slides) {
      stripped = strip_slide_placeholders(chunk);
      chunk = stripped;
    }
    // Each chunk is split by itself, so its end also ends a line; nothing is carried over to the
    // next chunk.
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      each_line(chunk.substr(0, nl));
      if (nl == std::string_view::npos) break;
      chunk.remove_prefix(nl + 1);
    }
  };
  bool read = false;
  switch (*group) {
    case DocumentGroup::Spreadsheet:
      read = extract_xls(path, limit, sink);
      // Tried only when the workbook reader fails and the sniff says Other; with any other sniff
      // the outcome is NotText. This text is built whole before it is pushed, under the smaller of
      // `limit` and 64 MiB.
      if (!read && sniff_workbook(path) == WorkbookSniff::Other) {
        // Text saved under a workbook's name: web tables, XML workbooks, CSV.
        if (auto text = extract_spreadsheet(path, std::min(limit, kSpreadsheetTextCap))) text_sink_push(sink, *text);
        read = true;
      }
      break;
    case DocumentGroup::Presentation:
      read = extract_slides(path, limit, PRESENTATION_INDEX_BUDGET, sink);
      break;
    case DocumentGroup::WordProcessing:
      read = extract_word_document(path, limit, sink);
      break;
    case DocumentGroup::EbookOrPage: {
      // The book reader has no size limit of its own.
      struct stat facts {};
      // The size is checked before the book is opened, and a failed stat counts as unread. A file
      // of exactly `limit` bytes still passes.
      read = ::stat(path.c_str(), &facts) == 0 && static_cast<std::uint64_t>(facts.st_size) <= limit &&
             extract_epub(path, sink);
      break;
    }
  }
  // A failed read is NotText even if the time ran out; `over_time` only decides between Stopped
  // and Complete after a successful one.
  if (!read) return TextReadOutcome::NotText;
  text_sink_finish(sink);
  return sink.over_time ? TextReadOutcome::Stopped : TextReadOutcome::Complete;
}

TextReadOutcome stream_file_text(const std::string& path, const std::function<void(std::string_view)>& each_piece) {
  // One object serves the whole file, because the separator before a piece depends on the pieces
  // before it.
  PieceFlush flush(is_code_file(path).has_value(), each_piece);
  if (!is_document_name(path)) {
    const bool read = read_plain_text_pieces(path, STREAM_TEXT_CAP, [&](std::string_view line) {
      flush(line);
      return true;
    });
    return read ? TextReadOutcome::Complete : TextReadOutcome::NotText;
  }
  return stream_document_lines(path, UINT64_MAX, [&](std::string_view line) { flush(line); });
}

}  // namespace quendral
