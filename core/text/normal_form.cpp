/*
 * Normalizes in UTF-16: a non-ASCII text is converted, run through ICU's normalizer for the wanted
 * form and converted back; the original text is returned when a step fails.
 */
#include "core/text/normal_form.h"

#include <unicode/unorm2.h>

#include <algorithm>
#include <optional>

#include "core/base/utf8.h"
#include "core/text/icu_libraries.h"
#include "core/text/icu_utf16.h"

namespace quendral {
namespace {

using Instance = decltype(&unorm2_getNFCInstance);

struct Normalizer {
  const UNormalizer2* form = nullptr;
  decltype(&unorm2_normalize) normalize = nullptr;
};

Normalizer load(const char* instance_name) {
  const auto instance = icu_function<Instance>(IcuLibrary::common, instance_name);
  const auto normalize = icu_function<decltype(&unorm2_normalize)>(IcuLibrary::common, "unorm2_normalize");
  // The empty Normalizer has a null form, the one member normalized() checks, so a form is never
  // handed on without its function.
  if (instance == nullptr || normalize == nullptr) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The instance is ICU's own shared one and must not be closed.
  const UNormalizer2* form = instance(&status);
  if (U_FAILURE(status) || form == nullptr) return {};
  return {form, normalize};
}

std::optional<std::string> normalized(std::string_view text, const Normalizer& n) {
  if (n.form == nullptr) return std::nullopt;
  std::optional<std::u16string> source = icu_utf16_from_utf8(text);
  if (!source) return std::nullopt;
  // Room that spares most texts a second pass: 10 units get 28. A longer result is written again
  // into a buffer of its reported length.
  return icu_written_text(source->size() * 2 + 8, [&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return n.normalize(n.form, source->data(), static_cast<int32_t>(source->size()), buffer, capacity, status);
  });
}

}  // namespace

std::string to_nfc(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  static const Normalizer nfc = load("unorm2_getNFCInstance");
  return normalized(text, nfc).value_or(std::string(text));
}

std::string to_nfd(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  static const Normalizer nfd = load("unorm2_getNFDInstance");
  return normalized(text, nfd).value_or(std::string(text));
}

}  // namespace quendral
