#pragma once
// Modal: what stands in front of the panels: a dialog, a prompt, a menu, an
// overlay or a full view. It holds one screen object behind the small
// interface below: keys are offered to it first, it draws itself over the
// frame, it names its feature for help, it says what closing it does, and
// the jobs it started end with it. The App holds at most one in its slot
// (app/shell/screens.h); releasing it releases everything the screen holds.
//
// A new screen is a class deriving from ModalScreen, in a folder of its own
// under app/; nothing here grows with it.

#include <concepts>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/shell/job_owner.h"
#include "app/term/rect.h"

namespace quendral {

struct App;
class Modal;
struct KeyChord;
namespace term {
class Buffer;
}

// What a key did to the screen.
enum class KeyAnswer {
  Stay,   // it stays in front, over anything the key put in the slot meanwhile
  Leave,  // it goes; whatever the key put in the slot is what shows
  Behind,  // it waits behind the screen the key put in the slot, when that one
           // takes it back (the viewer, the editor); else it stays in front
};

class ModalScreen {
 public:
  virtual ~ModalScreen() = default;

  // One key other than the close keys (every key, for a screen that reads
  // those itself). The screen stands outside the slot while it handles
  // the key, so the key may open another screen there.
  virtual KeyAnswer key(App& app, const KeyChord& key) = 0;
  // The close key (Esc, or the key of the quit action): what closing the
  // screen does. It leaves by default; a screen may stay instead, such as
  // while its job runs.
  virtual KeyAnswer close(App& app) { return KeyAnswer::Leave; }
  // The screen reads Esc and the quit action's key as keys of its own (each
  // of its modes answers them its own way): they go to `key` with the rest.
  virtual bool reads_close_keys() const { return false; }
  // Draws the screen over `area`. Gives where the terminal cursor goes when
  // the screen has an input field.
  virtual std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const = 0;
  // The feature whose help F1 opens over the screen ("": the whole list);
  // none when the screen takes F1 itself.
  virtual std::optional<std::string> help_feature() const { return std::string(); }
  // Dialogs that jobs open wait behind this screen instead of replacing it.
  virtual bool keeps_front() const { return false; }
  // The screen paints every cell of the frame, so nothing behind it (the
  // panels, the command row, the key bar) is drawn while it stands.
  virtual bool covers_frame() const { return false; }
  // A screen that returns to the dialog it was opened from (the viewer, the
  // editor) takes `back` as that dialog and answers true; any other leaves
  // it and answers false.
  virtual bool take_back(std::unique_ptr<Modal>& back) { return false; }
  // Why a command run from this screen opened nothing (F3 on a file that
  // could not be read), as the screen comes back: a screen that hides the
  // status line says it on a row of its own and answers true; any other
  // answers false, and the status line says it.
  virtual bool take_note(const std::string& text) { return false; }
  // A paste (CR LF already made LF). A screen that takes pasted text whole
  // (the editor) does so and answers true; any other answers false, and
  // the first line of the text is typed into it instead.
  virtual bool paste(App& app, std::string_view text) { return false; }
  // The mouse wheel, turned by `lines` (down adds, up subtracts). A view
  // that scrolls (the viewer, the editor, the file compare) moves its first
  // shown line by them; any other screen ignores the mouse.
  virtual void wheel(std::ptrdiff_t lines) {}

  // The jobs this screen started: they end with it.
  const JobOwner& jobs() const { return jobs_; }

 private:
  JobOwner jobs_;
};

// One screen of any kind. Move-only: views own large state.
class Modal {
 public:
  template <std::derived_from<ModalScreen> T>
  Modal(T screen) : screen_(std::make_unique<T>(std::move(screen))) {}  // NOLINT: a screen is a Modal
  explicit Modal(std::unique_ptr<ModalScreen> screen) : screen_(std::move(screen)) {}

  template <class T>
  bool is() const {
    return dynamic_cast<const T*>(screen_.get()) != nullptr;
  }
  template <class T>
  T* as() {
    return dynamic_cast<T*>(screen_.get());
  }
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(screen_.get());
  }

  ModalScreen* operator->() { return screen_.get(); }
  const ModalScreen* operator->() const { return screen_.get(); }
  ModalScreen& screen() { return *screen_; }
  const ModalScreen& screen() const { return *screen_; }

 private:
  std::unique_ptr<ModalScreen> screen_;
};

// Dialogs that jobs opened while a screen that keeps the front stood
// there, waiting to be shown, oldest first.
class PendingDialogs {
 public:
  void push(Modal dialog) { queue_.push_back(std::move(dialog)); }
  // The oldest waiting dialog, taken out of the queue.
  std::optional<Modal> take_oldest();
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }

 private:
  std::deque<Modal> queue_;
};

// When the slot is empty, opens the oldest pending dialog in it. True when
// one was opened.
bool open_pending_dialog(std::optional<Modal>& slot, PendingDialogs& pending);

// Opens a dialog that a job's result brought: it replaces what stands in
// the slot, unless that keeps the front; the dialog then waits among the
// pending ones.
void open_job_dialog(std::optional<Modal>& slot, PendingDialogs& pending, Modal dialog);

}  // namespace quendral
