/*
 * Translates the catalog key that action_label_key gives for the action.
 */
#include "app/shell/action_label.h"

#include "core/i18n/tr.h"

namespace quendral {

std::string action_label(Action action) { return tr(action_label_key(action)); }

}  // namespace quendral
