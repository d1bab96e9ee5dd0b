#include "app/commands/held_keys.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/config/key_chord.h"

namespace quendral {
namespace {

std::atomic<std::uint64_t> last_hold{0};

struct KeyHoldScreen final : ModalScreen {
  explicit KeyHoldScreen(std::uint64_t id) : id(id) {}

  std::uint64_t id;
  std::vector<KeyChord> held;

  KeyAnswer key(App& app, const KeyChord& key) override {
    // The close key before anything else would close what opens: the wait
    // ends there. After other keys it waits with them, to close it then.
    const bool close = key.key.kind == ChordKey::Kind::Esc || action_of_key(app, key) == Action::Quit;
    if (close && held.empty()) return KeyAnswer::Leave;
    held.push_back(key);
    return KeyAnswer::Stay;
  }
  // Esc, the quit key and F1 wait in order with the rest.
  bool reads_close_keys() const override { return true; }
  std::optional<std::string> help_feature() const override { return std::nullopt; }
  bool keeps_front() const override { return true; }
  std::optional<term::Position> draw(term::Buffer&, term::Rect, const App&) const override { return std::nullopt; }
};

KeyHoldScreen* holding(App& app, KeyHold hold) {
  std::optional<Modal>& slot = app.screens().modal;
  KeyHoldScreen* screen = slot ? slot->as<KeyHoldScreen>() : nullptr;
  return screen && screen->id == hold.id ? screen : nullptr;
}

}  // namespace

KeyHold hold_keys(App& app) {
  const KeyHold hold{++last_hold};
  app.screens().modal.emplace(KeyHoldScreen(hold.id));
  return hold;
}

const JobOwner* held_keys_jobs(App& app, KeyHold hold) {
  KeyHoldScreen* screen = holding(app, hold);
  return screen ? &screen->jobs() : nullptr;
}

bool hand_on_held_keys(App& app, KeyHold hold, const std::function<void(App&)>& first) {
  KeyHoldScreen* screen = holding(app, hold);
  if (!screen) return false;
  const std::vector<KeyChord> held = std::move(screen->held);
  app.screens().modal.reset();
  if (first) first(app);
  for (const KeyChord& key : held) {
    // A command given to the shell, or quitting, takes the terminal before
    // the keys after it; those would otherwise act on the wrong screen.
    if (has_terminal_request(app.input().terminal_request) || app.session().quit_requested) break;
    handle_key_event(app, key);
  }
  return true;
}

void go_to_folder_holding_keys(App& app, unsigned side, std::filesystem::path target, FolderRefusal refusal) {
  // The check is not one of the holding screen's jobs: Esc that closes the
  // screen lets the keys through at once, but the panel still moves.
  const KeyHold hold = hold_keys(app);
  go_to_folder(app, side, std::move(target), std::move(refusal),
               [hold](App& app) { hand_on_held_keys(app, hold); });
}

}  // namespace quendral
