#include "core/text/normal_form.h"

#include <unicode/unorm2.h>

#include <algorithm>
#include <optional>

#include "core/platform/icu_libraries.h"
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
  if (instance == nullptr || normalize == nullptr) return {};
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* form = instance(&status);
  if (U_FAILURE(status) || form == nullptr) return {};
  return {form, normalize};
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> normalized(std::string_view text, const Normalizer& n) {
  if (n.form == nullptr) return std::nullopt;
  std::optional<std::u16string> source = icu_utf16_from_utf8(text);
  if (!source) return std::nullopt;
  std::u16string out(source->size() * 2 + 8, u'\0');
  for (int round = 0; round < 2; ++round) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = n.normalize(n.form, source->data(), static_cast<int32_t>(source->size()), out.data(),
                                       static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return icu_utf8_from_utf16(out);
  }
  return std::nullopt;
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
