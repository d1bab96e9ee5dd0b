#pragma once
// The screen: two cell buffers over the whole terminal. Each `draw` lets the
// caller fill a fresh frame, writes to the terminal only the cells that
// differ from the frame before (in one write), places or hides the cursor,
// and keeps the frame for the next comparison.

#include <functional>
#include <optional>
#include <string_view>

#include "app/term/buffer.h"
#include "app/term/diff.h"
#include "app/term/rect.h"
#include "core/base/result.h"

namespace quendral::term {

// What one `draw` call fills in.
class Frame {
 public:
  Frame(Buffer& buffer, Rect area) : buffer_(buffer), area_(area) {}
  Buffer& buffer() { return buffer_; }
  Rect area() const { return area_; }
  // The cursor is shown here after the frame is written; without a call it
  // is hidden.
  void set_cursor(Position p) { cursor_ = p; }
  const std::optional<Position>& cursor() const { return cursor_; }

 private:
  Buffer& buffer_;
  Rect area_;
  std::optional<Position> cursor_;
};

class Screen {
 public:
  using Output = std::function<Status(std::string_view)>;
  using SizeSource = std::function<Result<Size>()>;

  // Over an output and a size source; the terminal's cursor is taken to be
  // hidden already.
  Screen(Output output, SizeSource size, Size initial);
  // Over a terminal file descriptor: reads its size and hides the cursor.
  static Result<Screen> open(int fd);

  // Draws one frame. Before drawing, the terminal size is read again and a
  // changed size resizes the buffers and makes the frame a full redraw.
  // Errors of the size source or the output end the call.
  Status draw(const std::function<void(Frame&)>& fill);
  // The next `draw` writes every cell.
  void request_full_redraw() { full_ = true; }
  // How whole frames are written (every cell, until this is said).
  void set_whole_frame(WholeFrame whole) { whole_frame_ = whole; }
  // Sets the size now (the next `draw` writes every cell).
  void resize(Size size);
  // Fills the cells the next frame is drawn into now rather than when it
  // is drawn (a start does it while its folders are read).
  void ready();

  Size size() const { return Size{area_.width, area_.height}; }
  bool cursor_hidden() const { return cursor_hidden_; }
  // Shows the cursor when it is hidden (when the program gives the terminal up).
  Status show_cursor();
  // The last frame drawn.
  const Buffer& last_frame() const { return buffers_[1 - current_]; }

 private:
  Output output_;
  SizeSource size_source_;
  Rect area_;
  Buffer buffers_[2];
  int current_ = 0;
  bool full_ = true;
  WholeFrame whole_frame_ = WholeFrame::EveryCell;
  bool cursor_hidden_ = true;
  // Where the last frame left the shown cursor; an unchanged frame with the
  // cursor in the same place writes nothing at all.
  std::optional<Position> cursor_at_;
};

}  // namespace quendral::term
