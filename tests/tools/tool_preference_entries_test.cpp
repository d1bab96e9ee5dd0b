// The old per-tool preferences as entries of [preview.tools], alone and as
// the start-up's key migration moves them.

#include "core/tools/tool_preference_entries.h"

#include <gtest/gtest.h>

#include "core/config/key_migration.h"

namespace quendral {
namespace {

TEST(ToolPreferenceEntries, KindIdsAndModesOnly) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Eight entries go in and five come out, in their old order. Member names turn into kind ids, as
  // ffmpeg into video. The capitalised "Local", the missing mode and the unknown name are dropped.
  // Both video entries stay, so duplicates are not merged here.
  EXPECT_EQ(tool_preference_entries({{"imagemagick", "container"},
                                     {"video", "Local"},
                                     {"latex", std::nullopt},
                                     {"nonsense", "off"},
                                     {"ghostscript", "local"},
                                     {"ffmpeg", "off"},
                                     {"video", "container"},
                                     {"kicad_thumb", "off"}}),
            (Pairs{{"pictures", "container"}, {"postscript", "local"}, {"video", "off"}, {"video", "container"},
                   {"kicad", "off"}}));
  EXPECT_TRUE(tool_preference_entries({}).empty());
}

TEST(ToolPreferenceEntries, StartUpMovesTheOldTableUnderKindIds) {
  // The name lookup is handed in as a function, so the migration itself needs no tool table.
  const auto moved = migrate_config_text("[preview]\nprefer_tool = { ffmpeg = \"container\", nonsense = \"off\" }\n",
                                         tool_kind_of_name);
  ASSERT_TRUE(moved.ok());
  EXPECT_NE(moved->text.find("video = \"container\""), std::string::npos) << moved->text;
  EXPECT_EQ(moved->text.find("ffmpeg"), std::string::npos) << moved->text;
  EXPECT_EQ(moved->text.find("nonsense"), std::string::npos) << moved->text;
  // Two old entries, one moved and one dropped, are reported as a single change for the whole
  // table.
  EXPECT_EQ(moved->changes, std::vector<std::string>{"[preview] prefer_tool \u2192 tools"});
}

}  // namespace
}  // namespace quendral
