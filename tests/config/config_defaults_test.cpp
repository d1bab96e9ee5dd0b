/*
 * Pins down the default configuration value by value, then checks the functions that work on a
 * configuration. default_config() supplies the starting point for most tests, which either compare
 * its fields or change a few and ask again. The completion tests start from partly filled maps and
 * show that gaps are filled while the user's entries stay. The last test passes whole
 * configurations to a RunningSettings object and reads back the two switches it shares between
 * threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/config/archive_config.h"
#include "core/config/config.h"
#include "core/config/git_config.h"
#include "core/config/pinned_images.h"
#include "core/config/running_settings.h"

namespace quendral {
namespace {

// registry "/" owner "/" image ":" tag "@sha256:" and 64 lower-case hex digits.
bool is_pinned_reference(const std::string& ref) {
  // Cuts the reference at the digest marker and checks both halves. For "r/o/i:t" before the
  // marker, the slashes are at 1 and 3 and the colon at 5, so each of the four parts has at least
  // one character.
  auto at = ref.find("@sha256:");
  if (at == std::string::npos) return false;
  // The marker "@sha256:" is 8 characters long, so the digest starts right after it.
  std::string digest = ref.substr(at + 8);
  if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  std::string name = ref.substr(0, at);
  auto first = name.find('/');
  // With no first slash, npos + 1 wraps round to 0 and the search simply fails again; the test
  // below then rejects the name.
  auto second = name.find('/', first + 1);
  if (first == std::string::npos || first == 0 || second == std::string::npos || second == first + 1) return false;
  // A third slash is refused, so a deeper repository path does not count as a pinned reference
  // here.
  if (name.find('/', second + 1) != std::string::npos) return false;
  // The search starts at the second slash, so the colon of a registry port, as in
  // "localhost:5000/me/tex:1", is not mistaken for the one before the tag.
  auto colon = name.find(':', second);
  return colon != std::string::npos && colon > second + 1 && colon + 1 < name.size();
}

TEST(ConfigDefaults, TopLevelKeys) {
  Config c = default_config();
  EXPECT_EQ(c.theme, "nc");
  EXPECT_EQ(c.glyphs, "nerd");
  EXPECT_FALSE(c.glyph_set.has_value());
  EXPECT_EQ(c.language, "auto");
  EXPECT_EQ(c.right_click, "mark");
  EXPECT_FALSE(c.editor.has_value());
  EXPECT_FALSE(c.viewer.has_value());
  EXPECT_FALSE(c.user_menu.has_value());
  for (bool flag : {c.show_hidden, c.folder_sizes, c.bom_viewer, c.provenance_viewer, c.confirm_delete, c.hints,
                    c.check_updates})
    EXPECT_TRUE(flag);
  EXPECT_TRUE(c.unknown_actions.empty());
  EXPECT_TRUE(c.problems.empty());
  // One entry for each action, so this number moves together with the action table.
  EXPECT_EQ(c.keys.size(), 105u);
  EXPECT_EQ(c.keys, default_key_table());
  EXPECT_EQ(c.themes.size(), 33u);
}

TEST(ConfigDefaults, SearchSection) {
  SearchConfig s = default_config().search;
  // The section can be had on its own or as part of the whole configuration, and both ways must
  // give the same values.
  EXPECT_EQ(s, default_search_config());
  EXPECT_TRUE(s.name_roots.empty());
  EXPECT_EQ(s.name_exclude, (std::vector<std::string>{"/proc", "/dev", "/tmp/.X11-unix"}));
  EXPECT_EQ(s.text_exclude, (std::vector<std::string>{"node_modules", "target", "build", "dist", "out", "obj",
                                                      "vendor", "__pycache__", "Trash"}));
  EXPECT_EQ(s.max_results, 10000u);
  EXPECT_EQ(s.ask_context, 8192u);
  // 20 MiB, which is 20,971,520 bytes.
  EXPECT_EQ(s.text_max_size, 20u * 1024 * 1024);
  EXPECT_TRUE(s.watch && s.text && s.archives && s.history);
  EXPECT_FALSE(s.meaning || s.ask_think || s.archives_everywhere || s.tika || s.whisper);
  EXPECT_EQ(s.meaning_engine, "builtin");
  EXPECT_EQ(s.meaning_device, "auto");
  EXPECT_EQ(s.cloud, "local-only");
  EXPECT_EQ(s.long_files, "sample");
  EXPECT_TRUE(s.meaning_url.empty() && s.meaning_model.empty() && s.ask_model.empty() && s.whisper_model.empty());
}

TEST(ConfigDefaults, SmallSections) {
  Config c = default_config();
  EXPECT_TRUE(c.git.last_commit);
  EXPECT_TRUE(c.git.tool.empty());
  EXPECT_FALSE(c.git.prefer_git);
  EXPECT_FALSE(c.archive.disk_images);

  EXPECT_EQ(c.gui.theme, "cyber");
  EXPECT_EQ(c.gui.font_size, 13.0f);
  // 1.9 has no exact binary form. The f suffix makes both sides round the same way; a double 1.9
  // would not equal the float.
  EXPECT_EQ(c.gui.line_height, 1.9f);
  EXPECT_EQ(c.gui.mono_font, "'JetBrains Mono', 'Cascadia Code', 'MesloLGS Nerd Font', Menlo, Consolas, monospace");

  const ChessConfig& ch = c.chess;
  EXPECT_EQ(ch.notation, "figurines");
  EXPECT_EQ(ch.board, "theme");
  EXPECT_EQ(ch.pieces, "auto");
  EXPECT_TRUE(ch.book.empty() && ch.engine.empty());
  EXPECT_FALSE(ch.analysis);
  EXPECT_EQ(ch.engine_time, 1000u);
  EXPECT_EQ(ch.engine_lines, 3u);
  EXPECT_EQ(ch.review_time, 500u);
  EXPECT_EQ(ch.engine_limit, "time");
  EXPECT_EQ(ch.review_limit, "time");
  EXPECT_EQ(ch.engine_depth, 20u);
  EXPECT_EQ(ch.review_depth, 14u);
  EXPECT_EQ(ch.engine_nodes, 1000000u);
  EXPECT_EQ(ch.review_nodes, 300000u);
  EXPECT_TRUE(ch.engines.empty());
}

TEST(ConfigDefaults, PreviewSectionAndPinnedImages) {
  PreviewConfig p = default_config().preview;
  EXPECT_EQ(p.prefer, "auto");
  EXPECT_EQ(p.container, "auto");
  EXPECT_EQ(p.image_updates, "off");
  EXPECT_EQ(p.timeout, 120u);
  EXPECT_TRUE(p.latex_auto);
  EXPECT_FALSE(p.image_prune || p.ebooks || p.drawio || p.virus_scan);
  EXPECT_TRUE(p.tools.empty());

  // A default image is a built-in one pinned by digest, never a reference
  // by tag alone: an engine whose digest is not known yet has no entry.
  std::map<std::string, std::string> pinned;
  for (const PinnedImage& image : pinned_images())
    if (!image.reference.empty() && !image.digest.empty())
      pinned.emplace(std::string(image.engine),
                     std::string(image.reference) + "@sha256:" + std::string(image.digest));
  // Whole maps are compared, so an engine lacking a reference or a digest must be absent, not
  // present with an empty value.
  EXPECT_EQ(p.images, pinned);
  for (const auto& [key, ref] : p.images) EXPECT_TRUE(is_pinned_reference(ref)) << key << ": " << ref;
  EXPECT_FALSE(p.images.contains("gxps"));
}

TEST(ConfigDefaults, CompletingImagesKeepsUserEntries) {
  // Three kinds of user entry: a built-in engine with another image, a built-in engine set to
  // empty, and a key the user made up. None of them may be changed.
  std::map<std::string, std::string> images{{"latex", "example.org/me/tex:1"}, {"ffmpeg", ""}, {"mine", "x"}};
  complete_preview_images(images);
  EXPECT_EQ(images.at("latex"), "example.org/me/tex:1");
  EXPECT_EQ(images.at("ffmpeg"), "");  // present but empty: not refilled
  EXPECT_EQ(images.at("mine"), "x");
  // Engines the user did not mention must have been added with their pinned reference.
  for (const auto& [key, ref] : pinned_preview_images())
    if (key != "latex" && key != "ffmpeg") {
      EXPECT_EQ(images.at(key), ref) << key;
    }

  // The built-in themes fill in around a theme of the user's under a
  // built-in name, which stays.
  Config user;
  Theme mine;
  mine.look = "win95";
  // The look differs from the default, so an overwrite by the built-in "nc" would show below.
  user.themes["nc"] = mine;
  user.themes["own"] = Theme{};
  complete_config(user);
  // 33 built-in themes plus "own" make 34; the user's "nc" takes the place of a built-in one and
  // adds nothing to the count.
  EXPECT_EQ(user.themes.size(), 34u);
  EXPECT_EQ(user.themes.at("nc").look, "win95");
  EXPECT_EQ(user.preview.images, pinned_preview_images());

  // Completion is idempotent on a whole configuration.
  Config c = default_config();
  EXPECT_EQ(c.themes.size(), 33u);
  // The copy is taken before completing again, so any entry that a second pass added or altered
  // would break the equality.
  Config again = c;
  complete_config(again);
  EXPECT_EQ(again, c);
}

TEST(ConfigDefaults, EmptyEditorOrViewerCountsAsUnset) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> used;
  };
  // A value of blanks alone counts as unset too. A command with arguments comes back as one
  // string, not split.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"vim", "vim"},
      {"code --wait", "code --wait"},
  };
  for (const auto& k : cases) {
    Config c = default_config();
    c.editor = k.given;
    // Both fields get the same value, so the editor and the viewer are held to the same rule.
    c.viewer = k.given;
    EXPECT_EQ(c.configured_editor(), k.used) << (k.given ? *k.given : "<absent>");
    EXPECT_EQ(c.configured_viewer(), k.used);
  }
}

TEST(ConfigDefaults, WordsAreMatchedExactly) {
  Config c = default_config();
  // The first element is a spelled-out std::pair, which gives the list its type; the braces after
  // it are converted to that type.
  for (auto [value, menu] : {std::pair{"menu", true}, {"Menu", false}, {"mark", false}, {"", false}}) {
    c.right_click = value;
    EXPECT_EQ(c.right_click_opens_menu(), menu) << value;
  }
  for (auto [value, ascii] : {std::pair{"ascii", true}, {"ASCII", false}, {" ascii", false}, {"nerd", false}}) {
    c.glyphs = value;
    EXPECT_EQ(c.ascii_glyphs(), ascii) << value;
  }
  EXPECT_EQ(user_command_when_from_name("git"), UserCommandWhen::git);
  EXPECT_EQ(user_command_when_from_name("file"), UserCommandWhen::file);
  EXPECT_FALSE(user_command_when_from_name("File").has_value());
  EXPECT_FALSE(user_command_when_from_name("").has_value());
}

TEST(ConfigDefaults, RunningSettingsAreSharedAcrossThreads) {
  RunningSettings settings(default_config());
  EXPECT_FALSE(settings.prefer_git());
  EXPECT_FALSE(settings.disk_images());
  // The thread builds its own configuration, which is gone once the lambda returns, so the values
  // read later must be held by settings itself.
  std::thread writer([&settings] {
    Config config = default_config();
    config.git.prefer_git = true;
    config.archive.disk_images = true;
    settings.follow(config);
  });
  // Joining orders the write before the reads below, so their result does not depend on timing.
  writer.join();
  EXPECT_TRUE(settings.prefer_git());
  EXPECT_TRUE(settings.disk_images());
  // Following the defaults again must clear both switches: each call replaces the earlier state
  // and does not add to it.
  settings.follow(default_config());
  EXPECT_FALSE(settings.prefer_git());
  EXPECT_FALSE(settings.disk_images());
}

}  // namespace
}  // namespace quendral
