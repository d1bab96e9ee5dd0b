#pragma once
// Status lines rendered in English, as the terminal program renders them.

#include <string>
#include <variant>

#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "core/vcs/status_line.h"

namespace quendral::testing {

inline std::string rendered(const vcs::TextPieces& pieces) {
  set_language("en-GB");
  std::string out;
  for (const auto& piece : pieces) {
    if (const auto* text = std::get_if<std::string>(&piece))
      out += *text;
    else
      out += tr(std::get<Message>(piece).key, std::get<Message>(piece).args);
  }
  return out;
}

}  // namespace quendral::testing
