#pragma once
// The file compare view: the result of comparing two files, full screen.
// A text compare walks from change to change, copies a change from one file
// into the other, undoes such copies and saves the changed files; a byte
// compare shows hex rows filled while the bytes are counted and searches
// for the next differing row on a job of its own; pictures show their
// facts. The compare runs on its job while the view reads its progress and
// looks into its outcome slot on every frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/modal.h"
#include "app/viewer/highlight.h"
#include "core/base/stop.h"
#include "core/compare/compare_changes.h"
#include "core/compare/file_compare.h"

namespace quendral {

enum class CompareQuestion : std::uint8_t { AskClose = 0, AskChanged = 1 };

// A running search of a byte compare; its answer comes through its job.
struct CompareSeek {
  std::uint64_t id = 0;  // which search the answer belongs to
  StopFlag stop;
  bool backward = false;
};

struct FileCompareView : ModalScreen {
  FileCompareView(FileCompareJob job, std::string left_title, std::string right_title)
      : job(std::move(job)), left_title(std::move(left_title)), right_title(std::move(right_title)) {}

  FileCompareJob job;
  std::string left_title, right_title;
  std::optional<std::string> status;
  std::optional<CompareLayout> layout_choice;  // none: by the width
  std::optional<CompareQuestion> question;
  std::optional<CompareSeek> seek;
  std::uint64_t seeks_started = 0;

  // Written by the drawer: the first row shown, the cursor (put on the
  // first change when a text outcome is first shown), the rows the body
  // shows and whether the view was wide.
  mutable std::uint64_t cursor = 0;
  mutable std::uint64_t top = 0;
  mutable std::uint64_t height = 20;
  mutable bool wide = true;
  mutable bool placed = false;
  std::uint64_t column = 0;

  // The syntax of each side by its name, once a job has chosen them (the
  // first choice opens the syntax module), and the scope-to-role cache the
  // highlighting of the drawn lines fills.
  std::optional<Syntax> left_syntax, right_syntax;
  mutable StyleCache scope_roles;

  // The work still moves: no outcome yet, a byte compare still counting,
  // or a search running. The view's clock redraws it while this holds.
  std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(true);

  CompareLayout layout() const;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("compare_files"); }
  void wheel(std::ptrdiff_t lines) override;
  // Its frame takes the whole screen at every size, however little of it
  // fits: the screen shows the view that takes the keys.
  bool covers_frame() const override { return true; }
};

// The rows of the outcome in the layout in force: the text's row table, one
// row per 16 bytes of the longer file, none otherwise.
std::uint64_t compare_row_count(const FileCompareView& view);
void move_compare_cursor(FileCompareView& view, std::int64_t delta);
// The mouse wheel: moves the first row shown by `delta` rows, kept between
// the first row and the last; a cursor left outside the rows shown then
// moves to the nearest of them (the frame shows the rows around the cursor).
void wheel_compare_view(FileCompareView& view, std::int64_t delta);

// A key of the view (the close key included): true closes it.
bool handle_compare_key(App& app, FileCompareView& view, const KeyChord& key, bool quit);

// Compares the same files again with these options, unless changes were
// copied and not saved.
void compare_again(App& app, FileCompareView& view, CompareOptions options);

// Saves the sides that received changes (32.112): both texts built and
// test-encoded before either is written. `force` saves over a file changed
// on the disk. True when everything was saved.
bool save_compare_sides(App& app, FileCompareView& view, bool force);

// Opens the view on two files and starts their compare; `app`'s panels are
// listed again when it closes.
void open_compare_view(App& app, const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace quendral
