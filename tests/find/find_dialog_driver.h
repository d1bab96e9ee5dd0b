#pragma once
// Test helper: the find dialog of an App driven as a user drives it, keys
// routed to the dialog and the run loop's job pump run after each, and its
// screen read as drawn at 120x30. A fixture holds one, makes `app` and opens
// the dialog itself.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"
#include "app/term/buffer.h"
#include "core/config/key_chord.h"

namespace quendral::testing {

struct FindDialogDriver {
  std::unique_ptr<App> app;
  // The screen of the last pass of `shown_within`.
  std::string last;
  // The longest pass of the job pump in `shown_within`.
  std::chrono::steady_clock::duration longest_pass{};
  // Sees every screen `shown_within` draws, when set.
  std::function<void(const std::string&)> on_screen;

  void press(const KeyChord& key) {
    route_dialog_key(*app, key);
    app->jobs().pump(*app);
  }
  void type(std::string_view text) {
    for (char c : text) press(KeyChord{ChordKey::ch(static_cast<unsigned char>(c)), false, false, false});
  }
  // Ctrl+U: the query field emptied.
  void clear_query() { press(KeyChord{ChordKey::ch(U'u'), true, false, false}); }

  std::string screen() {
    term::Buffer buffer(term::Rect{0, 0, 120, 30});
    app->screens().modal->screen().draw(buffer, buffer.area(), *app);
    std::string text;
    for (std::uint16_t y = 0; y < 30; ++y) text += buffer.row_text(y) + "\n";
    return text;
  }

  // Passes of the run loop, 20 ms apart, until the dialog shows what `done`
  // looks for, at most `limit`.
  bool shown_within(std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto pass = std::chrono::steady_clock::now();
      app->jobs().pump(*app);
      longest_pass = std::max(longest_pass, std::chrono::steady_clock::now() - pass);
      last = screen();
      if (on_screen) on_screen(last);
      if (done(last)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

}  // namespace quendral::testing
