#pragma once
// Sets the UI language for one test and puts "en-GB" back afterwards.

#include <string_view>

#include "core/i18n/language.h"

namespace quendral {

class LanguageGuard {
 public:
  explicit LanguageGuard(std::string_view tag) { set_language(tag); }
  ~LanguageGuard() { set_language("en-GB"); }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;
};

}  // namespace quendral
