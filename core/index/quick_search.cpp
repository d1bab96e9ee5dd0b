#include "core/index/quick_search.h"

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/index/fold_name.h"
#include "core/text/normal_form.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

// Whether the folded `name` begins with `needle`, without folding what is
// plain ASCII: its folded form is its ASCII lower case.
bool folded_starts_with(std::string_view name, std::string_view needle) {
  if (is_ascii(name)) {
    if (name.size() < needle.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
      char c = name[i];
      c = ascii_lower(c);
      if (c != needle[i]) return false;
    }
    return true;
  }
  return fold_for_match(name).starts_with(needle);
}

}  // namespace

std::string fold_for_match(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  return lower_case(to_nfc(text));
}

std::optional<std::size_t> find_name_prefix(std::size_t count,
                                            const std::function<std::string_view(std::size_t)>& name_at,
                                            std::string_view typed) {
  const std::string needle = fold_for_match(typed);
  for (std::size_t i = 0; i < count; ++i)
    if (folded_starts_with(name_at(i), needle)) return i;
  return std::nullopt;
}

}  // namespace quendral
