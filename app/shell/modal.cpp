/*
 * Moves dialogs between the one front slot and the queue of waiting ones.
 */
#include "app/shell/modal.h"

namespace quendral {

std::optional<Modal> PendingDialogs::take_oldest() {
  if (queue_.empty()) return std::nullopt;
  Modal m = std::move(queue_.front());
  queue_.pop_front();
  return m;
}

bool open_pending_dialog(std::optional<Modal>& slot, PendingDialogs& pending) {
  // A filled slot is left alone, and the waiting dialogs keep their order for a later call.
  if (slot) return false;
  std::optional<Modal> next = pending.take_oldest();
  if (!next) return false;
  slot.emplace(std::move(*next));
  return true;
}

void open_job_dialog(std::optional<Modal>& slot, PendingDialogs& pending, Modal dialog) {
  // An empty slot takes the dialog at once, even while older ones wait.
  if (slot && (*slot)->keeps_front()) {
    pending.push(std::move(dialog));
    return;
  }
  slot.emplace(std::move(dialog));
}

}  // namespace quendral
