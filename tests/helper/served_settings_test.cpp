// The marks of what a helper read of config.toml: what changes them, and
// which helpers they show to work by other settings.
#include <gtest/gtest.h>

#include <functional>

#include "core/helper/served_settings.h"

namespace quendral::helper {
namespace {

// The mark must change with each setting listed as read by the helper and stay the same for the
// Ask settings, so that a new Ask model does not make a running helper look outdated.
TEST(ServedSettings, EveryKeyTheHelperReadsChangesTheMarkAndTheAskOnesDoNot) {
  const SearchConfig base = [] {
    SearchConfig s = default_search_config();
    s.name_roots = {"/home/u/a"};
    return s;
  }();
  const std::string mark = helper_settings_mark(base, false);
  EXPECT_EQ(mark.size(), 32u);
  // Equal settings must give equal marks on each call, otherwise comparing two marks would say
  // nothing.
  EXPECT_EQ(helper_settings_mark(base, false), mark);

  // The change is applied to a copy of base; ebooks is passed beside it, as it is an argument of
  // its own and not part of SearchConfig.
  struct Case {
    const char* what;
    std::function<void(SearchConfig&)> change;
    bool ebooks;
    bool other;
  };
  // The split root guards the borders between list items: "/home/u" and "/a" joined without a
  // separator read "/home/u/a", the same as the single root in base.
  const Case cases[] = {
      {"other name roots", [](SearchConfig& s) { s.name_roots = {"/home/u/b"}; }, false, true},
      {"one more name root", [](SearchConfig& s) { s.name_roots.push_back("/home/u/b"); }, false, true},
      {"a root split in two", [](SearchConfig& s) { s.name_roots = {"/home/u", "/a"}; }, false, true},
      {"another folder left out", [](SearchConfig& s) { s.name_exclude.push_back("/home/u/a/big"); }, false, true},
      {"other text roots", [](SearchConfig& s) { s.text_roots = {"/home/u/a"}; }, false, true},
      {"words of files off", [](SearchConfig& s) { s.text = false; }, false, true},
      {"a larger file size", [](SearchConfig& s) { s.text_max_size += 1; }, false, true},
      {"another long-files rule", [](SearchConfig& s) { s.long_files = "whole"; }, false, true},
      {"e-books read", [](SearchConfig&) {}, true, true},
      {"another Ask model", [](SearchConfig& s) { s.ask_model = "builtin:qwen3-4b"; }, false, false},
      {"a larger Ask context", [](SearchConfig& s) { s.ask_context *= 2; }, false, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the changes from piling up.
    SearchConfig changed = base;
    c.change(changed);
    EXPECT_EQ(helper_settings_mark(changed, c.ebooks) != mark, c.other) << c.what;
  }
}

// Two things must hold together for a helper to count as serving other settings: it read the same
// file, and its mark differs. Settings a under another path, or under no path, give false although
// their roots differ from b.
TEST(ServedSettings, OnlyAHelperOfTheSameFileWithOtherSettingsServesOthers) {
  SearchConfig a = default_search_config();
  a.name_roots = {"/home/u/a"};
  SearchConfig b = a;
  b.name_roots = {"/home/u/b"};
  const std::filesystem::path file = "/home/u/.config/quendral/config.toml";
  // Stands for the asking program, which sees the file after the edit, with the roots of b.
  const SettingsRead mine = settings_read(file, b, false);
  struct Case {
    const char* what;
    std::optional<SettingsRead> served;
    bool other;
  };
  const Case cases[] = {
      {"the file before an edit", settings_read(file, a, false), true},
      {"the file as it is", settings_read(file, b, false), false},
      {"a config.toml of its own", settings_read("/tmp/scratch/quendral/config.toml", a, false), false},
      {"no config folder at all", settings_read(std::nullopt, a, false), false},
      {"a helper that gives no marks", std::nullopt, false},
  };
  // A helper without marks is passed as nullopt and gives false, so missing knowledge is not taken
  // for a difference.
  for (const Case& c : cases) EXPECT_EQ(serves_other_settings(mine, c.served), c.other) << c.what;
}

}  // namespace
}  // namespace quendral::helper
