/*
 * Opens a file for the viewer and answers what the screen asks of it afterwards: lines, title,
 * status and moves to the end. look_at_file does the first reads and sorts the file into streamed
 * text, UTF-16 lines or hex rows; viewer_of_look makes a Viewer of that and, for streamed text,
 * starts the loader on a second descriptor. The loader fills the shared LineIndex with line
 * starts, and the viewer turns those offsets into text through its own descriptor. A reload swaps
 * in a new index instead of clearing the old one. End during a load takes two steps:
 * viewer_go_to_end asks the loader for the last lines, and settle_viewer_end fetches them and
 * later trades them for numbered lines.
 */
#include "app/viewer/viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/viewer/choose_syntax.h"
#include "app/viewer/positioned_read.h"
#include "app/viewer/viewer_wrap.h"
#include "core/text/control_pictures.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/tr.h"
#include "core/platform/regular_file.h"
#include "core/text/text_decoding.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Reads up to `size` bytes from `offset` with positioned reads, until the
// buffer is full or a read returns 0. Nothing on a read error.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  std::optional<std::size_t> filled = read_at_most(fd, out.data(), size, offset);
  if (!filled) return std::nullopt;
  // A short read is no error: the string shrinks to what came, so callers go by its size and not
  // by the size they asked for.
  out.resize(*filled);
  return out;
}

// A line's bytes as shown: one line feed and then one carriage return taken
// off, decoded, and "…" after a cut. The UTF-8 byte-order mark that opens a
// file is no character of its first line.
std::string shown_line(std::string_view bytes, bool cut, bool utf8, bool file_start) {
  if (file_start && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // The order matters: "ab\r\n" ends in a carriage return only once the line feed is gone. One of
  // each goes, so "ab\r\r\n" keeps a carriage return.
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  std::string text = decode_utf8_or_cp1252(bytes, utf8);
  // Added after decoding, because the mark is UTF-8 already: read as Windows-1252 its three bytes
  // would become three characters.
  if (cut) text += "…";
  return text;
}

}  // namespace

// Stops the loader of the table being replaced. Letting go of the pointer would not end it, since
// the loader holds its own share of the index. Without the self check, an object assigned to
// itself would stop its own loader.
StreamedLines& StreamedLines::operator=(StreamedLines&& other) noexcept {
  if (this != &other) {
    if (index) index->stop = true;
    index = std::move(other.index);
    fd = std::move(other.fd);
    utf8 = other.utf8;
    loaded_seconds = other.loaded_seconds;
    loaded_nanoseconds = other.loaded_nanoseconds;
  }
  return *this;
}

// A moved-from object has an empty index, so its end does not stop the loader that now belongs to
// the object it was moved into.
StreamedLines::~StreamedLines() {
  if (index) index->stop = true;
}

std::string shown_file_name(const fs::path& path) {
  const std::string name = file_name_text(path.native());
  return control_pictures(name.empty() ? to_valid_utf8(path.native()) : name);
}

Result<ViewerLook> look_at_file(const fs::path& path) {
  const std::string shown = to_valid_utf8(path.native());
  struct stat st {};
  auto opened = open_regular_at(AT_FDCWD, path.string(), RegularFileLinks::Follow, st);
  if (!opened) {
    if (is_not_regular_file(opened.error())) return Error::message("viewer.not_a_file");
    return Error::os(opened.error().os_code(), shown);
  }
  // The descriptor stays non-blocking: a file that waits for more (the
  // kernel's log) answers "nothing for now", which reads as its end.
  OwnedFd fd = std::move(*opened).into_fd();

  ViewerLook look;
  look.path = path;
  // Size and time are those at opening, before the first read. A write made while the loader runs
  // therefore shows up later as a changed time in reload_viewer_if_changed.
  look.size = static_cast<std::uint64_t>(st.st_size);
  look.seconds = st.st_mtim.tv_sec;
  look.nanoseconds = st.st_mtim.tv_nsec;
  std::optional<std::string> sniff = read_at(fd.get(), 0, kSniffBytes);
  if (!sniff) return Error::os(errno, shown);
  look.sniff = std::move(*sniff);

  // The byte-order mark is looked for before zero bytes: plain letters in UTF-16 carry a zero each
  // ("A" is 41 00 or 00 41), and such text would otherwise count as binary.
  const bool utf16 = look.sniff.starts_with("\xFF\xFE") || look.sniff.starts_with("\xFE\xFF");
  // Only the sniffed bytes are searched, so a file whose first zero byte comes after 8,192 bytes
  // is streamed as text.
  const bool binary = !utf16 && look.sniff.find('\0') != std::string::npos;
  if (!utf16 && !binary) {
    look.kind = ViewerKind::Utf8;  // streamed; the loader tells UTF-8 from Windows-1252 by the sniff
    // The open descriptor is what makes viewer_of_look stream the file. In the cases below `fd`
    // closes on return and `look.fd` stays closed, so the lines held in memory are used instead.
    look.fd = std::move(fd);
    return look;
  }

  // A UTF-16 file of 20 MiB gives its first 16 MiB, a binary file of 1 MiB its first 65,536 bytes.
  // The UTF-16 limit is even, so the cut falls between two-byte units.
  const std::size_t part =
      static_cast<std::size_t>(std::min<std::uint64_t>(look.size, utf16 ? kViewerSizeLimit : kBinaryPart));
  std::optional<std::string> bytes = read_at(fd.get(), 0, part);
  if (!bytes) return Error::os(errno, shown);
  std::optional<std::string> text = utf16 ? decode_text_lenient(*bytes) : std::nullopt;
  // Reached by binary files and also by marked UTF-16 that did not decode. In the second case up
  // to 16 MiB were read, and hex_rows cuts them to its own limit.
  if (!text) {
    look.kind = ViewerKind::Hex;
    look.lines = hex_rows(*bytes);
    return look;
  }
  look.kind = ViewerKind::Utf16;
  std::size_t start = 0;
  // A line feed ends a line and does not open another: "a\r\nb\n" gives "a" and "b", with no empty
  // third line. Text without a final line feed still gives its last line, and empty text gives
  // none.
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text->size();
    std::string_view line(text->data() + start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    look.lines.emplace_back(line);
    start = end + 1;
  }
  return look;
}

Result<Viewer> viewer_of_look(ViewerLook look, std::string_view edit_key, std::string_view view_key,
                              LoaderStart start_loader, SyntaxChoice syntax) {
  // A reference into `look`, used down to the end of the function: the descriptor and the lines
  // may be moved out of `look`, but its path must stay.
  const fs::path& path = look.path;
  auto choose = [&](Viewer& viewer, std::string sample) {
    if (syntax == SyntaxChoice::Later) viewer.syntax_sample = std::move(sample);
    else viewer.highlighting = Highlighting(choose_syntax(path.native(), sample));
  };
  Viewer viewer;
  viewer.path = path;
  viewer.title = shown_file_name(path);
  viewer.keys_hint = tr("viewer.keys", {{"edit", std::string(edit_key)}, {"view", std::string(view_key)}});
  viewer.start_loader = std::move(start_loader);

  if (look.fd.is_open()) {
    StreamedLines lines;
    lines.utf8 = reads_as_utf8(look.sniff);
    lines.index = std::make_shared<LineIndex>();
    lines.loaded_seconds = look.seconds;
    lines.loaded_nanoseconds = look.nanoseconds;
    // Viewer and loader each own a descriptor, so either may close its own while the other still
    // reads. It is made before the loader starts: a failure here returns with no thread to stop.
    const int copy = ::fcntl(look.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return Error::os(errno, to_valid_utf8(path.native()));
    viewer.kind = lines.utf8 ? ViewerKind::Utf8 : ViewerKind::Windows1252;
    lines.fd = std::move(look.fd);
    // Must come before `lines` is moved into the content, because the move empties `lines.index`.
    // The loader's share points to the same table, so the move does not disturb it.
    viewer.start_loader(OwnedFd(copy), lines.index);
    viewer.content = std::move(lines);
    if (look.size <= kViewerSizeLimit)
      choose(viewer, decode_text_lenient(look.sniff).value_or(""));
    else
      viewer.notice = tr("viewer.plain_big");
    return viewer;
  }

  viewer.kind = look.kind;
  if (look.kind == ViewerKind::Utf16) {
    if (look.size <= kViewerSizeLimit) {
      std::string sample;
      // The first 20 lines, joined again with line feeds, stand in for the sniffed bytes, which
      // are still UTF-16 here.
      for (std::size_t i = 0; i < look.lines.size() && i < 20; ++i) {
        if (i > 0) sample += '\n';
        sample += look.lines[i];
      }
      choose(viewer, std::move(sample));
    } else {
      viewer.notice = tr("viewer.first_part");
    }
  }
  // Comes last because the sample above is built from these lines. Content held this way counts as
  // complete from the start, so the reload and End paths for streamed files pass it by.
  viewer.content = std::move(look.lines);
  return viewer;
}

Result<Viewer> open_viewer(const fs::path& path, std::string_view edit_key, std::string_view view_key,
                           LoaderStart start_loader, SyntaxChoice syntax) {
  Result<ViewerLook> look = look_at_file(path);
  if (!look) return std::move(look).error();
  return viewer_of_look(std::move(look).value(), edit_key, view_key, std::move(start_loader), syntax);
}

std::pair<std::size_t, bool> viewer_line_count(const Viewer& viewer) {
  if (const auto* lines = std::get_if<InMemoryLines>(&viewer.content)) return {lines->size(), true};
  const LineIndex& index = *std::get<StreamedLines>(viewer.content).index;
  // Read before the count: if the load is complete here, the count that follows is final. The
  // other way round, a load ending in between could pair an old count with "complete".
  const bool complete = index.complete;
  return {index.line_count(), complete};
}

std::vector<std::string> decoded_lines_range(const Viewer& viewer, std::size_t from, std::size_t to,
                                             std::size_t max_bytes) {
  if (const auto* lines = std::get_if<InMemoryLines>(&viewer.content)) {
    to = std::min(to, lines->size());
    if (from >= to) return {};
    return std::vector<std::string>(lines->begin() + static_cast<std::ptrdiff_t>(from),
                                    lines->begin() + static_cast<std::ptrdiff_t>(to));
  }
  const StreamedLines& streamed = std::get<StreamedLines>(viewer.content);
  if (to <= from) return {};
  const std::vector<std::uint64_t> bounds = streamed.index->boundaries(from, to);
  // Each line needs its start and the start of the next, so n lines come with n + 1 offsets. Fewer
  // than two mean that no line of the range is known yet.
  if (bounds.size() < 2) return {};
  std::optional<std::string> block;
  // Lines that together span at most 4 MiB come in one read: 50 lines of 80 bytes cost a single
  // read of 4,000. Over a wider span each line is read alone, up to `max_bytes`, so one huge line
  // does not bring in all its bytes. A block read that fails leaves `block` empty and falls back
  // to the same path.
  const std::uint64_t span = bounds.back() - bounds.front();
  // A file that shrank since it was read gives fewer bytes: the lines past
  // its end come out shorter or empty, never made up.
  if (span <= kBlockRead) block = read_at(streamed.fd.get(), bounds.front(), static_cast<std::size_t>(span));
  std::vector<std::string> out;
  out.reserve(bounds.size() - 1);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::uint64_t length = bounds[i + 1] - bounds[i];
    const bool cut = length > max_bytes;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, max_bytes));
    if (block) {
      // The line's place inside the block: with bounds 100, 140, 200 the second line starts at 40
      // and takes 60 bytes. The size check below it is needed because substr throws when it starts
      // past the end, as it would after the file shrank.
      const std::size_t from = static_cast<std::size_t>(bounds[i] - bounds.front());
      const std::string_view piece = from < block->size() ? std::string_view(*block).substr(from, take) : "";
      out.push_back(shown_line(piece, cut, streamed.utf8, bounds[i] == 0));
    } else {
      std::optional<std::string> bytes = read_at(streamed.fd.get(), bounds[i], take);
      out.push_back(bytes ? shown_line(*bytes, cut, streamed.utf8, bounds[i] == 0) : std::string());
    }
  }
  return out;
}

std::vector<StyledLine> styled_lines(Viewer& viewer, std::size_t top, std::size_t rows) {
  if (!viewer.highlighting.syntax) {
    std::vector<StyledLine> lines;
    for (std::string& text : decoded_lines_range(viewer, top, top + rows, kScreenLineBytes))
      lines.push_back({{std::nullopt, std::move(text)}});
    return lines;
  }
  // Taken before the lines are read and stored with them. If the loader adds lines during the
  // highlighting, the next drawing finds another count and builds the window again.
  const std::size_t count = viewer_line_count(viewer).first;
  const std::optional<RenderCache>& cache = viewer.render_cache;
  if (cache && cache->top == top && cache->rows == rows && cache->line_count == count) return cache->lines;
  std::vector<StyledLine> lines =
      highlight_window(viewer.highlighting, top, rows, [&](std::size_t from, std::size_t to, std::size_t max) {
        return decoded_lines_range(viewer, from, to, max);
      });
  viewer.render_cache = RenderCache{top, rows, count, lines};
  return lines;
}

bool reload_viewer_if_shrunk(Viewer& viewer) {
  auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  // The last boundary stands for the file's end only after a full load: during one, or after the
  // line cap, it lies earlier and says nothing about shrinking.
  if (!streamed || !streamed->index->complete || streamed->index->capped) return false;
  struct stat st {};
  if (::fstat(streamed->fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) >= streamed->index->last_boundary())
    return false;
  // Can still refuse, for instance when the descriptor cannot be duplicated. The old table and the
  // view then stay as they were.
  if (!reload_viewer_if_changed(viewer)) return false;
  // What was read back from the end before the cut is gone with it.
  leave_viewer_tail(viewer);
  keep_viewer_top_in_file(viewer);
  return true;
}

bool keep_viewer_top_in_file(Viewer& viewer) {
  const auto [count, complete] = viewer_line_count(viewer);
  // With 10 lines a top of 50 comes back to 9, and with none to 0. An unfinished count moves
  // nothing, since the line may merely not be counted yet.
  const std::size_t last = count == 0 ? 0 : count - 1;
  if (!complete || viewer.top <= last) return false;
  viewer.top = last;
  return true;
}

bool reload_viewer_if_changed(Viewer& viewer) {
  auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  if (!streamed || !streamed->index->complete || streamed->index->capped) return false;
  const std::uint64_t loaded = streamed->index->last_boundary();
  struct stat st {};
  if (::fstat(streamed->fd.get(), &st) != 0) return false;
  // The size is compared with the bytes the loader covered, not with the size at opening, so a
  // file that grew while it was first read is not taken as changed for that alone. The time
  // catches edits that keep the length.
  if (static_cast<std::uint64_t>(st.st_size) == loaded && st.st_mtim.tv_sec == streamed->loaded_seconds &&
      st.st_mtim.tv_nsec == streamed->loaded_nanoseconds)
    return false;
  // Duplicated before anything is touched, so that a failure leaves the old table in use.
  const int copy = ::fcntl(streamed->fd.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  // The old loader may still run for a moment. It writes to its own share of the old index, so
  // nothing of it reaches the new table.
  streamed->index->stop = true;
  streamed->index = std::make_shared<LineIndex>();
  streamed->loaded_seconds = st.st_mtim.tv_sec;
  streamed->loaded_nanoseconds = st.st_mtim.tv_nsec;
  viewer.start_loader(OwnedFd(copy), streamed->index);
  // Saved highlighting states and cached lines belong to the old text. The cache is matched by
  // top, rows and line count, so an edit that keeps the count would go on showing the old lines.
  viewer.highlighting.forget_from_line(0);
  viewer.render_cache.reset();
  return true;
}

namespace {

// 100 lines on 30 rows give a top of 70; 20 lines fit and give 0, where a plain subtraction would
// wrap round.
std::size_t last_page_top(std::size_t count, std::size_t rows) { return count > rows ? count - rows : 0; }

// The top that shows the last page of `count` lines; of their last rows
// when lines are wrapped.
void go_to_last_page(Viewer& viewer, std::size_t count) {
  viewer.top = last_page_top(count, viewer.rows);
  wrapped_go_to_end(viewer);
}

// The view of the file's end the loader read for End, taken when it has
// come and End still stands.
bool take_end_look(Viewer& viewer) {
  auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  // An answer that comes after the user moved elsewhere is not taken, and a view already shown is
  // not replaced, so the screen does not jump.
  if (!streamed || !viewer.end_pending || viewer.tail) return false;
  std::optional<TailView> found = streamed->index->end_look.take();
  if (!found) return false;
  viewer.tail = std::move(found);
  return true;
}

}  // namespace

bool settle_viewer_end(Viewer& viewer) {
  if (!viewer.end_pending && !viewer.tail) return false;
  const auto [count, complete] = viewer_line_count(viewer);
  if (!complete) return take_end_look(viewer);
  // With End still pending the last page wins, even if lines from the file's end are on screen.
  // Without it the user has scrolled among those lines, and the first one shown keeps its place:
  // its offset is looked up in the finished table to give the new top.
  if (viewer.end_pending) {
    go_to_last_page(viewer, count);
  } else if (const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
             streamed && viewer.tail->first < viewer.tail->starts.size()) {
    // A count that stopped at the line cap may end above the lines shown:
    // those past the table have no number, and the view would stand on its
    // last line alone. It takes the last page of the lines held, as End.
    const std::size_t line = streamed->index->line_of(viewer.tail->starts[viewer.tail->first]);
    if (line > last_page_top(count, viewer.rows)) go_to_last_page(viewer, count);
    else viewer.top = line;
  }
  viewer.end_pending = false;
  viewer.tail.reset();
  return true;
}

void viewer_go_to_end(Viewer& viewer) {
  viewer.tail.reset();
  // Comes before the count, which must be that of the new table if a reload starts. During a first
  // load nothing is reloaded, and the view moves to the last page of the lines known so far while
  // it waits.
  const bool reloaded = reload_viewer_if_changed(viewer);
  const auto [count, complete] = viewer_line_count(viewer);
  // A new load that has not ended knows too few lines to move by.
  if (complete || !reloaded) go_to_last_page(viewer, count);
  viewer.end_pending = !complete;
  if (complete) return;
  // The last lines are read back by the loader, never here.
  if (const auto* streamed = std::get_if<StreamedLines>(&viewer.content)) streamed->index->end_look.ask(viewer.rows);
}

void scroll_viewer_tail(Viewer& viewer, std::ptrdiff_t delta) {
  const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  if (!streamed || !viewer.tail) return;
  // Scrolling gives up the pending End, so that settle_viewer_end later numbers the lines in view
  // instead of jumping to the last page.
  viewer.end_pending = false;
  if (!scroll_tail(streamed->fd.get(), *viewer.tail, delta, viewer.rows)) leave_viewer_tail(viewer);
}

void leave_viewer_tail(Viewer& viewer) {
  // Without such a view nothing moves, so callers need not check first; reload_viewer_if_shrunk
  // relies on this.
  if (!viewer.tail) return;
  viewer.tail.reset();
  viewer.end_pending = false;
  go_to_last_page(viewer, viewer_line_count(viewer).first);
}

std::vector<std::string> decoded_tail_lines(const Viewer& viewer, std::size_t max_bytes) {
  const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  if (!streamed || !viewer.tail) return {};
  const std::vector<std::uint64_t>& starts = viewer.tail->starts;
  std::vector<std::string> out;
  // The last offset only closes the last line, hence `i + 1`: starts of 500, 520, 560 hold two
  // lines, of 20 and 40 bytes.
  for (std::size_t i = viewer.tail->first; i + 1 < starts.size() && out.size() < viewer.rows; ++i) {
    const std::uint64_t length = starts[i + 1] - starts[i];
    const bool cut = length > max_bytes;
    std::optional<std::string> bytes =
        read_at(streamed->fd.get(), starts[i], static_cast<std::size_t>(std::min<std::uint64_t>(length, max_bytes)));
    out.push_back(bytes ? shown_line(*bytes, cut, streamed->utf8, starts[i] == 0) : std::string());
  }
  return out;
}

std::vector<std::string> hex_rows(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  bytes = bytes.substr(0, kBinaryPart);
  std::vector<std::string> rows;
  // Rounded up: 17 bytes make two rows.
  rows.reserve((bytes.size() + 15) / 16);
  for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
    const std::string_view row = bytes.substr(offset, 16);
    char address[24];
    std::snprintf(address, sizeof address, "%08zx", offset);
    std::string line = address;
    line += "  ";
    std::string digits;
    for (char c : row) {
      // A plain char may be negative, and shifting it would index before the digit table. As
      // unsigned, the byte 0xE9 gives "e9".
      const unsigned char b = static_cast<unsigned char>(c);
      digits += kDigits[b >> 4];
      digits += kDigits[b & 15];
      digits += ' ';
    }
    // 16 bytes at three characters each make 48. A shorter last row is padded to that, so its
    // characters line up with those above.
    digits.resize(48, ' ');
    line += digits;
    line += ' ';
    for (char c : row) line += (c >= 0x20 && c <= 0x7E) ? c : '.';
    rows.push_back(std::move(line));
  }
  return rows;
}

std::size_t viewer_gutter_width(std::size_t line_count) {
  // 999 lines give a width of 4 and 1,000 give 5; no lines count as one digit and give 2.
  std::size_t digits = 1;
  for (std::size_t n = line_count; n >= 10; n /= 10) ++digits;
  return digits + 1;
}

std::string viewer_title(const Viewer& viewer) {
  // Indexed by the number of ViewerKind, so both must keep the same order.
  static constexpr std::string_view kKinds[] = {"UTF-8", "Windows-1252", "UTF-16", "hex"};
  const std::string name = viewer.label                    ? *viewer.label
                           : viewer.highlighting.syntax     ? viewer.highlighting.syntax->name
                                                            : tr("viewer.plain");
  const auto [count, complete] = viewer_line_count(viewer);
  const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  // The cap is asked first, because a capped load can be complete too and its count would then
  // pass for that of the whole file.
  const char* key = streamed && streamed->index->capped ? "viewer.first_lines"
                    : complete                            ? "viewer.lines"
                                                          : "viewer.lines_so_far";
  return " " + viewer.title + " · " + name + " · " + std::string(kKinds[static_cast<int>(viewer.kind)]) + " · " +
         tr_plural(key, count) + " ";
}

std::string viewer_status_text(const Viewer& viewer) {
  // The prompt hides the notice, and the notice hides the position, so a notice that stays set
  // keeps the line number and per cent from showing.
  if (viewer.prompt) {
    const char* label = viewer.prompt->kind == ViewerPrompt::Kind::Search ? "viewer.search" : "viewer.go_to_line";
    return tr(label) + ": " + viewer.prompt->text + "▏";
  }
  if (viewer.notice) return *viewer.notice;
  if (const auto* streamed = std::get_if<StreamedLines>(&viewer.content); streamed && viewer.tail) {
    const std::vector<std::uint64_t>& starts = viewer.tail->starts;
    const std::uint64_t size = starts.empty() ? 0 : starts.back();
    // The offset just below the last row shown, held to the last entry when fewer lines than rows
    // remain. With a size of 1,000, 800 here and 300 bytes indexed, the text says 80 and 30 per
    // cent.
    const std::uint64_t below = starts.empty() ? 0 : starts[std::min(viewer.tail->first + viewer.rows, starts.size() - 1)];
    // The file may have grown since its end was read back, so the loader can be past that size;
    // the limit keeps the figure at 100 or less.
    const std::uint64_t read = std::min(streamed->index->last_boundary(), size);
    return tr("viewer.at_unnumbered", {{"pct", std::to_string(size == 0 ? 100 : below * 100 / size)},
                                       {"read", std::to_string(size == 0 ? 100 : read * 100 / size)}});
  }
  const std::size_t count = viewer_line_count(viewer).first;
  // Counts the last row shown, not the top: of 120 lines on 30 rows, a top of 0 gives 25 per cent
  // and a top of 90 gives 100. An empty file counts as 100.
  const std::size_t below = std::min(count, viewer.top + viewer.rows);
  // Of the lines shown: a file cut at the line cap (its title says so) or a
  // binary file shown in its first 64 KiB is at 100% on the last row one
  // can reach.
  const std::size_t pct = count == 0 ? 100 : std::min<std::size_t>(100, below * 100 / count);
  return tr("viewer.at", {{"line", std::to_string(viewer.top + 1)}, {"pct", std::to_string(pct)}});
}

}  // namespace quendral
