#pragma once
// Viewer: one file shown over the whole screen as text (UTF-8,
// Windows-1252 or UTF-16), as highlighted code, or as hex rows. Opening
// never reads the whole file: text in UTF-8 or Windows-1252 is streamed by a
// loader thread that records where every line starts (LineIndex), and the
// frame reads only the lines it shows, so the first lines appear at once
// and the line count grows while the file is read. UTF-16 text (up to
// 16 MiB) and the first 64 KiB of a binary file are read into memory.
//
// The viewer lives on the run loop's thread; its loader shares only the
// LineIndex with it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/viewer/highlight.h"
#include "app/viewer/line_index.h"
#include "app/viewer/viewer_tail.h"
#include "core/base/owned_fd.h"
#include "core/base/result.h"

namespace quendral {

inline constexpr std::size_t kSniffBytes = 8'192;
inline constexpr std::uint64_t kViewerSizeLimit = 16'777'216;
inline constexpr std::size_t kBinaryPart = 65'536;
inline constexpr std::size_t kBlockRead = 4'194'304;
inline constexpr std::size_t kScreenLineBytes = 1'048'576;

// The encoding label of the title.
enum class ViewerKind : std::uint8_t { Utf8 = 0, Windows1252 = 1, Utf16 = 2, Hex = 3 };

// A streamed text file: the shared line table, the viewer's own descriptor
// (the loader reads through a duplicate), how bytes that are not UTF-8 are
// read, and the size and time the table was loaded for. Dropping it tells
// the loader to stop.
struct StreamedLines {
  StreamedLines() = default;
  StreamedLines(StreamedLines&&) noexcept = default;
  StreamedLines& operator=(StreamedLines&& other) noexcept;
  ~StreamedLines();

  std::shared_ptr<LineIndex> index;
  OwnedFd fd;
  bool utf8 = true;  // undecodable bytes read as UTF-8 with U+FFFD, else as Windows-1252
  std::int64_t loaded_seconds = 0;
  std::int64_t loaded_nanoseconds = 0;
};

using InMemoryLines = std::vector<std::string>;
using ViewerContent = std::variant<InMemoryLines, StreamedLines>;

// Starts a loader: the thread that runs index_lines with this descriptor
// and index. The App starts it as a job of the viewer's screen; tests may
// run it on a thread of their own.
using LoaderStart = std::function<void(OwnedFd, std::shared_ptr<LineIndex>)>;

struct ViewerPrompt {
  enum class Kind { Search, GoToLine };
  Kind kind = Kind::Search;
  std::string text;
};

// A search still running (viewer_search.h).
struct PendingSearch {
  std::string needle;  // lower-cased
  std::size_t pos = 0;
  std::size_t limit = 0;
  std::size_t span_start = 0;
  std::size_t span_end = 0;
  bool backward = false;
  // A streamed file searched by its bytes: the offset its scan had got to
  // when the step ended (the bytes before it searched, or backward those
  // from it on), which may lie inside a line.
  std::optional<std::uint64_t> resume;
  // The per cent the status line showed last: a file that grows while it
  // is searched never takes it back.
  std::size_t shown_pct = 0;
};

// The highlighted lines of the last drawing, reused while the top line, the
// rows and the line count stay the same.
struct RenderCache {
  std::size_t top = 0;
  std::size_t rows = 0;
  std::size_t line_count = 0;
  std::vector<StyledLine> lines;
};

struct Viewer {
  std::filesystem::path path;
  std::string title;
  std::optional<std::string> label;                  // shown instead of the syntax's name
  std::optional<std::filesystem::path> source_path;  // the file a derived text was made from
  // The place the file is a copy of (a member of an archive, a file at a
  // commit): the edit keys refuse as the panel does on it.
  std::optional<std::filesystem::path> origin;
  // Opened with SyntaxChoice::Later: the sample its syntax is to be chosen
  // from, until the opener has chosen it.
  std::optional<std::string> syntax_sample;
  std::string keys_hint;
  ViewerContent content;
  ViewerKind kind = ViewerKind::Utf8;
  Highlighting highlighting;
  std::optional<RenderCache> render_cache;
  std::size_t top = 0;
  std::size_t column = 0;
  std::size_t rows = 20;
  bool line_numbers = true;
  bool wrap = false;
  // With lines wrapped: the rows of the top line scrolled past, which hold
  // only while `top` is still `top_row_line` (any other move of the top
  // drops them), and the text width of the last drawing, which lines are
  // wrapped at and a search hit is brought into view by (0 before the first).
  std::size_t top_row = 0;
  std::size_t top_row_line = 0;
  std::size_t wrap_width = 0;
  std::optional<std::size_t> matched;
  std::optional<ViewerPrompt> prompt;
  std::string search_text;
  std::optional<PendingSearch> pending_search;
  std::optional<std::string> notice;
  // End was pressed while the file was (read again and) still being read:
  // the view goes to its end once the loader is done. Any other key forgets it.
  bool end_pending = false;
  // Meanwhile the last lines show once the loader has read them back from
  // the file's end, without their numbers (viewer_tail.h); once the loader
  // is done the view takes the numbers of the lines it shows.
  std::optional<TailView> tail;
  LoaderStart start_loader;
};

// What a look at a file finds before the viewer shows it: its size and
// time, its first 8 KiB, and either the open file (text that is streamed)
// or the lines shown (UTF-16 text read whole, or the hex rows of a binary
// file's first 64 KiB). The look reads the file and may wait on the file
// system: F3 takes it on a job.
struct ViewerLook {
  std::filesystem::path path;
  OwnedFd fd;  // open for streamed text only
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::string sniff;
  ViewerKind kind = ViewerKind::Utf8;
  InMemoryLines lines;
};

// Looks at `path`: refuses anything but a regular file ("viewer.not_a_file",
// never waiting on a pipe or a device) and tells text from binary by the
// first 8 KiB. Errors are the system's, or the refusal.
Result<ViewerLook> look_at_file(const std::filesystem::path& path);

// With SyntaxChoice::Later the syntax is not chosen when the viewer opens:
// the first choice opens the syntax module (Qt and its syntax definitions),
// which takes a while; the sample to choose from waits in `syntax_sample`.
enum class SyntaxChoice { Now, Later };

// The viewer of a look: starts the loader of streamed text through
// `start_loader` and picks the syntax for files of at most 16 MiB.
// `edit_key` and `view_key` fill the key line.
Result<Viewer> viewer_of_look(ViewerLook look, std::string_view edit_key, std::string_view view_key,
                              LoaderStart start_loader, SyntaxChoice syntax = SyntaxChoice::Now);

// Both at once, for a file the program has just written or was shown
// already. Blocks on the file system for the first reads.
Result<Viewer> open_viewer(const std::filesystem::path& path, std::string_view edit_key, std::string_view view_key,
                           LoaderStart start_loader, SyntaxChoice syntax = SyntaxChoice::Now);

// (lines known, the load is complete).
std::pair<std::size_t, bool> viewer_line_count(const Viewer& viewer);

// Lines [from, to), clamped to what is known, without their line ends: a
// streamed line is read at most `max_bytes` long ("…" marks a cut) and
// decoded as the file's encoding; read errors give empty lines.
std::vector<std::string> decoded_lines_range(const Viewer& viewer, std::size_t from, std::size_t to,
                                             std::size_t max_bytes);

// The lines `top` to `top + rows` as the frame draws them: highlighted,
// resuming from the saved states and reused from the render cache while
// the top line, the rows and the line count stay the same; without a syntax
// each line is one plain piece, read anew.
std::vector<StyledLine> styled_lines(Viewer& viewer, std::size_t top, std::size_t rows);

// Reads a streamed file again when its size or modification time differs
// from what was loaded (not while the first load runs, nor after the line
// cap). True when a new load started.
bool reload_viewer_if_changed(Viewer& viewer);

// Reads a streamed file again when it is shorter than what was loaded, so
// that its lines past the new end are not shown, and leaves the view of the
// file's end; true when it did. The keys ask it before they move, and the
// viewer's screen every second while no key comes.
bool reload_viewer_if_shrunk(Viewer& viewer);

// Once the lines are counted, a top past the last line comes back to it
// (a file read again after it shrank). True when the view moved.
bool keep_viewer_top_in_file(Viewer& viewer);

// Moves to the last page (End): the file is read again when it changed;
// while it is being read the key asks the loader for the file's last lines
// (read back from its end on the loader's thread) and returns at once; the
// view shows them when they come and takes their numbers once the load is
// done, without waiting for it.
void viewer_go_to_end(Viewer& viewer);
// Called as the loader reports: shows the last lines the loader read for
// End, settles a pending End, or numbers the lines shown from the file's
// end (when the count stopped at the line cap above them, the view takes
// the last page of the lines held). True when the view moved.
bool settle_viewer_end(Viewer& viewer);
// Moves the view of the file's end by `delta` lines (reading further back
// when needed).
void scroll_viewer_tail(Viewer& viewer, std::ptrdiff_t delta);
// Leaves the view of the file's end for the numbered lines: the last page
// of the lines known.
void leave_viewer_tail(Viewer& viewer);
// The lines the view of the file's end shows, as decoded_lines_range gives them.
std::vector<std::string> decoded_tail_lines(const Viewer& viewer, std::size_t max_bytes);

// The name a view shows for a file: its last component (invalid UTF-8 as
// U+FFFD, control characters as their pictures), or the whole path when it
// has none.
std::string shown_file_name(const std::filesystem::path& path);

// At most 4,096 rows of 16 bytes: offset, hex digits, characters.
std::vector<std::string> hex_rows(std::string_view bytes);

// " {title} · {syntax or label} · {kind} · {lines} ".
std::string viewer_title(const Viewer& viewer);
// The prompt, the notice, or "Line {line} · {pct}%" (of the lines shown).
std::string viewer_status_text(const Viewer& viewer);
// Columns of the line-number gutter: the digits of the line count, plus one.
std::size_t viewer_gutter_width(std::size_t line_count);

}  // namespace quendral
