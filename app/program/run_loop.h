#pragma once
// The run loop of the terminal program: draw the frame, hand the terminal
// to the shell when a command asked for it, wait for an input event (or a
// job's event, or a timer that falls due; after a hand-over it does not
// wait, so that the frame comes back at once), give it and every event already
// waiting behind it (up to a hand-over or quitting) to the keys, the mouse or
// the paste rules, then run the job pump, whether input came or not. It returns when quitting was
// asked and no file-writing job is left, or with the first terminal error.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell_request.h"
#include "app/term/event.h"
#include "app/term/event_reader.h"
#include "app/term/screen.h"
#include "core/base/result.h"

namespace quendral {

struct App;

struct LoopHooks {
  // Fills one frame from the App; it also records the panels' listing
  // areas for the mouse.
  std::function<void(term::Frame&, App&)> draw;
  // Carries out a terminal request (a shell command or the shell screen).
  // `command_has_run` tells whether a command ran before and is set once one
  // has. An error ends the loop.
  std::function<Status(App&, term::Screen&, term::EventReader&, TerminalRequest, bool& command_has_run)> hand_over;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Asked on every pass that brought neither input nor results: true when
  // the frame is out of date all the same (something the frame shows was
  // worked out on another thread and has arrived). While it is set, an
  // idle program draws nothing at all; without it the frame is drawn once
  // a second, for a window size or a result that nothing else reports.
  std::function<bool(App&)> frame_outdated;
  // Runs once, right after the first frame is on the screen: work that must
  // not compete with the start (the update check maps its network library).
  std::function<void(App&)> after_first_frame;
  // Runs once when the start has settled: `settle` after the first frame,
  // or as soon as input comes, before that input is handled. For work that
  // would take the processor from the terminal while it is still showing
  // the first frame: child processes, a search helper that starts.
  std::function<void(App&)> once_settled;
  std::chrono::milliseconds settle{0};
};

Status run_tui_loop(term::Screen& screen, term::EventReader& input, App& app, const LoopHooks& hooks);

// How long one iteration waits for input at most: 30 ms while a job runs
// whose answers stream in (a find, an Ask answer or check); otherwise until
// the next timer falls due: the five-second upkeep, or a job's own time
// (the folder watch's batch of changes). Everything else that comes (keys,
// job events, changes on disk) wakes the wait early.
std::optional<std::chrono::milliseconds> input_wait(const App& app, std::chrono::steady_clock::time_point now);

// The absolute paths a pasted text drops, or none when it is no drop of
// existing items ("file://" addresses are percent-decoded).
std::optional<std::vector<std::string>> dropped_paths(std::string_view text);

// Applies a paste.
void handle_paste(App& app, std::string_view text);

// Appends pasted text to the command line: its line ends (CR or LF) kept as
// LF, trailing ones dropped, a tab as a space, other control characters
// left out.
void append_pasted_lines(std::string& line, std::string_view text);

}  // namespace quendral
