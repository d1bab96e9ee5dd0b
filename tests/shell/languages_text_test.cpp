// The --languages list: groups, alignment and the two marks.

#include <gtest/gtest.h>

#include <string>

#include "app/shell/one_shot_commands.h"
#include "core/i18n/language.h"

namespace quendral {
namespace {

TEST(LanguagesText, GroupsAlignmentAndMarks) {
  set_language("nb");
  const std::string before = languages_text("2026-11-14");
  const std::string on_the_day = languages_text("2026-11-15");
  set_language("en-GB");

  // Languages whose catalog this build lacks say so; English always reads.
  const std::string missing = "  (not available in this build: its screens show in English)";
  EXPECT_TRUE(before.starts_with("Nordic and Baltic\n  da     Dansk" + missing + "\n")) << before;
  EXPECT_NE(before.find("\n  nb     Norsk (bokm\u00e5l)  new  (current)" + missing + "\n"), std::string::npos) << before;
  EXPECT_NE(before.find("\n  nn     Norsk (nynorsk)  new" + missing + "\n"), std::string::npos);
  EXPECT_NE(on_the_day.find("\n  nb     Norsk (bokm\u00e5l)  (current)" + missing + "\n"), std::string::npos);
  EXPECT_NE(on_the_day.find("\n  nn     Norsk (nynorsk)" + missing + "\n"), std::string::npos);
  // A group title only where the group changes.
  EXPECT_EQ(before.find("Nordic and Baltic", 1), std::string::npos);
  EXPECT_NE(before.find("\nWestern Europe\n  ca "), std::string::npos);
  EXPECT_NE(before.find("\n  de-CH  Deutsch (Schweiz)" + missing + "\n"), std::string::npos);
  EXPECT_NE(before.find("\n  en-GB  English (United Kingdom)\n"), std::string::npos) << before;
  EXPECT_NE(before.find("\n  en-CA  English (Canada)\n"), std::string::npos);
  EXPECT_NE(before.find("\n\nlanguage = \"\u2026\" in "), std::string::npos);
}

}  // namespace
}  // namespace quendral
