/*
 * Orders names by the collator of the current UI language, with bytes to break ties, either
 * pairwise or through keys that can be stored and compared bytewise. Both ways get their collator
 * from a per-thread holder that follows language changes. Without a collator both still work, on
 * bytes alone.
 */
#include "core/text/collation.h"

#include <memory>

#include "core/base/utf8.h"
#include "core/i18n/language.h"
#include "core/text/loaded_collator.h"

namespace quendral {
namespace {

// This thread's collator and the language it was made for.
struct ThreadCollator {
  std::string language;
  // Tells "not tried yet" from "tried, no collator", so a failed open is not repeated for every
  // comparison.
  bool made = false;
  std::unique_ptr<LoadedCollator> collator;  // nullptr without ICU: bytes order
};

const LoadedCollator* thread_collator() {
  thread_local ThreadCollator held;
  const std::string_view language = current_language();
  if (!held.made || held.language != language) {
    held.collator.reset();
    held.collator = LoadedCollator::open(language);
    held.language = language;
    held.made = true;
  }
  // The holder keeps ownership; a later call on this thread after a language change destroys this
  // collator.
  return held.collator.get();
}

std::strong_ordering bytes_order(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::size_t append_collation_key(std::string_view text, std::string& out) {
  const std::size_t at = out.size();
  out.reserve(at + text.size() * 3 + 1);
  if (const LoadedCollator* collator = thread_collator()) collator->append_sort_key(text, out);
  out.push_back('\0');
  out.append(text);
  return out.size() - at;
}

std::string collation_key(std::string_view text) {
  std::string key;
  append_collation_key(text, key);
  return key;
}

std::strong_ordering collate_names(std::string_view a, std::string_view b) {
  // One broken name sends both through conversion; valid pairs are compared without copying.
  const bool valid = is_valid_utf8(a) && is_valid_utf8(b);
  const std::string a_text = valid ? std::string() : to_valid_utf8(a);
  const std::string b_text = valid ? std::string() : to_valid_utf8(b);
  const std::string_view x = valid ? a : std::string_view(a_text);
  const std::string_view y = valid ? b : std::string_view(b_text);
  if (const LoadedCollator* collator = thread_collator()) {
    const int c = collator->compare(x, y);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (const auto c = bytes_order(x, y); c != 0) return c;
  // "a\xFE" and "a\xFF" both read as "a" and U+FFFD; only raw bytes separate them.
  return bytes_order(a, b);
}

}  // namespace quendral
