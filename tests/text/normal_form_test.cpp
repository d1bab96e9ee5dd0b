#include "core/text/normal_form.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>

namespace quendral {
namespace {

std::string icu_normalized(const icu::Normalizer2* form, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = form->normalize(icu::UnicodeString::fromUTF8(text), status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

TEST(NormalForm, AsIcuNormalizes) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));

  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  const std::string texts[] = {
      "",
      ascii,
      "caf\xC3\xA9",                      // é composed
      "cafe\xCC\x81",                     // e + combining acute
      "\xE2\x84\xAB",                     // Ångström sign: A with ring in both forms
      "\xE1\x84\x80\xE1\x85\xA1",         // Hangul jamo that compose to 가
      "\xEA\xB0\x80",                     // 가
      "\xE1\xBA\x9B\xCC\xA3",             // long s with dot above, dot below: marks reorder
      "a\xCC\xA3\xCC\x81",                // two marks in canonical order
      "a\xCC\x81\xCC\xA3",                // and out of it
      "\xC3",                             // cut-off sequence
      "a\xE0\x80(",                       // broken sequence inside
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(to_nfc(text), icu_normalized(nfc, text)) << text;
    EXPECT_EQ(to_nfd(text), icu_normalized(nfd, text)) << text;
  }
}

}  // namespace
}  // namespace quendral
