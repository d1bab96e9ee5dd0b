#pragma once
// The app's whole screen drawn at the smallest sizes a terminal can have,
// down to 2 x 2: at each the double-line frame is whole, nothing is drawn
// over it, and a shown cursor stands inside it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "tests/ui/dialog_test_support.h"

namespace quendral::testing_support {

inline void expect_whole_frames_at_tiny_sizes(App& app) {
  const struct {
    std::uint16_t width, height;
  } sizes[] = {{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 6}, {12, 5}, {80, 4}, {80, 3}, {2, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    term::Buffer buffer(term::Rect{0, 0, size.width, size.height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    EXPECT_EQ(frame_breaks(buffer, buffer.area()), std::vector<std::string>()) << all_rows(buffer);
    if (frame.cursor()) {
      EXPECT_TRUE(buffer.area().inner(1, 1).contains(*frame.cursor()))
          << frame.cursor()->x << "," << frame.cursor()->y << "\n" << all_rows(buffer);
    }
  }
}

}  // namespace quendral::testing_support
