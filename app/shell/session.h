#pragma once
// What the App keeps for the length of the session: the undo list, the
// notices dismissed, the connection to the search helper, the time of the
// last upkeep and whether quitting was asked.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ask_conversation.h"
#include "app/shell/selection_facts.h"
#include "core/base/message.h"
#include "core/fs/undo_entry.h"

namespace quendral {

struct App;
struct CountedSelection;

namespace helper {
struct HelperClient;
}

struct Session {
  std::deque<UndoEntry> undo_list;  // oldest at the front
  std::vector<std::string> notices_dismissed;
  // The program's client of its search helper; none in a session that never
  // reaches one (tests).
  std::shared_ptr<helper::HelperClient> helper;
  std::chrono::steady_clock::time_point last_upkeep = std::chrono::steady_clock::now();
  bool quit_requested = false;
  // What the jobs that ended while the program quit had to say, which the
  // screen no longer shows: printed once the terminal is given back.
  std::vector<std::string> said_while_quitting;
  // The window title as written last; none before the first frame.
  std::optional<std::string> window_title;
  // The facts (with the transcription switch) the hint line was last
  // worked out for, and the name of the hint it shows.
  std::optional<SelectionFacts> last_hint_facts;
  std::string_view hint_name;
  // The counts of the last large selection a job counted
  // (selection_count_job.h).
  std::shared_ptr<const CountedSelection> counted_selection;
  // A notice the upkeep picked while the status line was taken.
  std::optional<Message> waiting_notice;
  // Plain tars whose check for a container image ended in an error: taken
  // for the tars they are named, as the listing takes them.
  std::vector<std::string> image_checks_failed;
  // The find dialog's questions to Ask and their answers.
  AskConversation ask;
  // What waits for the first-run guide to be answered (the update check,
  // which its last page offers to turn off); run once when the guide closes.
  std::function<void(App&)> after_guide;
};

}  // namespace quendral
