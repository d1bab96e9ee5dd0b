/*
 * Turns a history scope into its display word; a value outside the three enumerators also comes
 * out as "Branch".
 */
#include "core/vcs/history_location.h"

namespace quendral::vcs {

std::string_view history_scope_name(HistoryScope scope) {
  switch (scope) {
    case HistoryScope::All:
      return "All";
    case HistoryScope::Upstream:
      return "Upstream";
    case HistoryScope::Branch:
      break;
  }
  return "Branch";
}

}  // namespace quendral::vcs
