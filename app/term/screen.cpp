#include "app/term/screen.h"

#include <string>

#include "app/term/terminal.h"

namespace quendral::term {

Screen::Screen(Output output, SizeSource size, Size initial)
    : output_(std::move(output)), size_source_(std::move(size)) {
  resize(initial);
}

Result<Screen> Screen::open(int fd) {
  auto size = terminal_size(fd);
  if (!size) return size.error();
  if (auto st = hide_cursor(fd); !st) return st.error();
  return Screen([fd](std::string_view bytes) { return write_all(fd, bytes); },
                [fd]() { return terminal_size(fd); }, *size);
}

void Screen::resize(Size size) {
  // The next frame is written whole, so the previous one is not needed to
  // compare with: it is dropped, and the buffer that frame is drawn into is
  // sized when it is drawn. Until its second frame a screen keeps one
  // buffer of cells, not two (a start has the other's pages to fill no
  // sooner than it draws again).
  area_ = Rect{0, 0, size.width, size.height};
  buffers_[1 - current_] = Buffer();
  full_ = true;
}

void Screen::ready() {
  Buffer& cur = buffers_[current_];
  if (cur.area() != area_) cur.resize(area_);
}

Status Screen::draw(const std::function<void(Frame&)>& fill) {
  if (size_source_) {
    auto size = size_source_();
    if (!size) return size.error();
    if (*size != this->size()) resize(*size);
  }
  Buffer& cur = buffers_[current_];
  Buffer& prev = buffers_[1 - current_];
  if (cur.area() == area_)
    cur.reset();
  else
    cur.resize(area_);
  Frame frame(cur, cur.area());
  fill(frame);

  std::string out = render_diff(prev, cur, full_, whole_frame_);
  const auto& at = frame.cursor();
  if (at && (full_ || !out.empty() || cursor_hidden_ || cursor_at_ != *at)) {
    out += "\x1b[";
    out += std::to_string(at->y + 1u);
    out += ';';
    out += std::to_string(at->x + 1u);
    out += 'H';
    if (cursor_hidden_) out += kShowCursor;
  } else if (!at && !cursor_hidden_) {
    out += kHideCursor;
  }
  if (!out.empty()) {
    if (auto st = output_(out); !st) {
      full_ = true;  // what the terminal shows is no longer known
      return st;
    }
  }
  cursor_hidden_ = !at.has_value();
  cursor_at_ = at;
  full_ = false;
  current_ = 1 - current_;
  return {};
}

Status Screen::show_cursor() {
  if (!cursor_hidden_) return {};
  if (auto st = output_(kShowCursor); !st) return st;
  cursor_hidden_ = false;
  return {};
}

}  // namespace quendral::term
