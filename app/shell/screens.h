#pragma once
// The App's screens: the Modal slot, with what stands in front of the
// panels, and the dialogs that jobs opened while a screen that keeps the
// front stood there.

#include <optional>

#include "app/shell/modal.h"

namespace quendral {

struct Screens {
  std::optional<Modal> modal;
  PendingDialogs pending;
};

}  // namespace quendral
