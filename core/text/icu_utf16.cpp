#include "core/text/icu_utf16.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

#include "core/text/icu_libraries.h"

namespace quendral {
namespace {

struct Conversions {
  decltype(&u_strFromUTF8WithSub) from_utf8 = nullptr;
  decltype(&u_strToUTF8WithSub) to_utf8 = nullptr;
};

const Conversions* conversions() {
  static const Conversions loaded{
      icu_function<decltype(&u_strFromUTF8WithSub)>(IcuLibrary::common, "u_strFromUTF8WithSub"),
      icu_function<decltype(&u_strToUTF8WithSub)>(IcuLibrary::common, "u_strToUTF8WithSub"),
  };
  return loaded.from_utf8 != nullptr && loaded.to_utf8 != nullptr ? &loaded : nullptr;
}

int32_t length_of(std::size_t n) { return static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)); }

// `text` through `convert`, one of ICU's two conversions (which take the
// same arguments), into `room` units that the result cannot outgrow;
// each broken sequence becomes U+FFFD.
template <class Out, class In, class Convert>
std::optional<Out> converted(In text, std::size_t room, Convert convert) {
  if (convert == nullptr) return std::nullopt;
  Out out(std::max<std::size_t>(room, 1), typename Out::value_type{});
  int32_t count = 0;
  UErrorCode status = U_ZERO_ERROR;
  convert(out.data(), length_of(out.size()), &count, text.data(), length_of(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(count));
  return out;
}

}  // namespace

std::optional<std::u16string> icu_utf16_from_utf8(std::string_view text) {
  const Conversions* c = conversions();
  // UTF-16 takes no more units than UTF-8 takes bytes.
  return converted<std::u16string>(text, text.size(), c != nullptr ? c->from_utf8 : nullptr);
}

std::optional<std::string> icu_utf8_from_utf16(std::u16string_view text) {
  const Conversions* c = conversions();
  // One UTF-16 unit takes at most three UTF-8 bytes.
  return converted<std::string>(text, text.size() * 3, c != nullptr ? c->to_utf8 : nullptr);
}

}  // namespace quendral
