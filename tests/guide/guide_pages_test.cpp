/*
 * Checks what the guide's pages show at two levels: guide_page_lines read as plain text, and
 * draw_guide on a term::Buffer in memory, read back by row and by cell. A test picks the page
 * through GuideState, where pages count from 0 although the titles count from 1, and sets the
 * fields of the App's configuration that the page depends on.
 */
#include "app/guide/guide_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/app.h"
#include "app/shell/looks.h"

namespace quendral {
namespace {

std::string guide_screen_text(const term::Buffer& buf) {
  std::string out;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) out += buf.row_text(y) + "\n";
  return out;
}

std::vector<std::string> page(const App& app, std::size_t n, std::size_t width = 100) {
  GuideState g;
  g.page = n;
  std::vector<std::string> out;
  for (const auto& l : guide_page_lines(app, g, width)) out.push_back(l.plain());
  return out;
}

TEST(GuidePages, TooSmallInsideShowsOnlyTheBox) {
  App app;
  // The first area is too narrow, the second too low; either one alone must hide the page's text
  // while the title stays.
  for (term::Rect area : {term::Rect{0, 0, 31, 20}, term::Rect{0, 0, 80, 7}}) {
    term::Buffer buf(area);
    draw_guide(buf, area, app, GuideState{});
    std::string text = guide_screen_text(buf);
    EXPECT_NE(text.find("Two panels · 1 of 4"), std::string::npos);
    EXPECT_EQ(text.find("Two folders"), std::string::npos);
  }
}

TEST(GuidePages, KeyHintsOfTheLastPageClose) {
  App app;
  for (std::size_t p = 0; p < 4; ++p) {
    term::Buffer buf(term::Rect{0, 0, 120, 30});
    GuideState g;
    g.page = p;
    draw_guide(buf, buf.area(), app, g);
    // The hints stand in the last row but one, row 28 of 30.
    std::string last = buf.row_text(28);
    EXPECT_NE(last.find(p == 3 ? "Enter done · Backspace back · Esc close" : "Enter next · Backspace back · Esc skip"),
              std::string::npos)
        << p;
  }
}

TEST(GuidePages, ErrorStatusReplacesTheHintsInRed) {
  App app;
  GuideState g;
  g.message = "cannot write";
  g.message_is_error = true;
  term::Buffer buf(term::Rect{0, 0, 80, 24});
  draw_guide(buf, buf.area(), app, g);
  EXPECT_NE(buf.row_text(22).find("cannot write"), std::string::npos);
  EXPECT_EQ(buf.at(3, 22).fg, term::Color::named(term::NamedColor::Red));
}

TEST(GuidePages, SearchLevelFollowsTheConfiguration) {
  App app;
  struct Case {
    bool text, meaning;
    std::string ask;
    std::optional<std::size_t> level;
  } cases[] = {{false, false, "", 0}, {true, false, "", 1}, {true, true, "", 2},
               {true, true, "qwen", 3}, {false, true, "", std::nullopt}};
  // The levels build on each other: text, then meaning, then a model to ask. Meaning without text
  // fits none of them, so it gives no level rather than the nearest one.
  for (const auto& c : cases) {
    app.looks().config.search.text = c.text;
    app.looks().config.search.meaning = c.meaning;
    app.looks().config.search.ask_model = c.ask;
    EXPECT_EQ(guide_search_level(app.looks().config), c.level);
  }
  app.looks().config.search.text = false;
  app.looks().config.search.meaning = true;
  // With no level to match, no choice on the page may carry the mark.
  for (const auto& line : page(app, 1)) EXPECT_EQ(line.find("(•)"), std::string::npos) << line;
}

TEST(GuidePages, LooksPageNamesPlainCharactersForAGlyphSet) {
  App app;
  auto nerd = page(app, 2);
  EXPECT_EQ(nerd[2].rfind(" Theme of the terminal app: ‹ ", 0), 0u);
  EXPECT_NE(nerd[4].find("Nerd Font"), std::string::npos);
  EXPECT_NE(nerd[6].find("A folder and a file?"), std::string::npos);
  EXPECT_EQ(nerd.size(), 8u);  // three choices, no install row

  // The line that asks about a folder and a file belongs to the Nerd Font choice and goes once
  // plain characters are in use.
  app.looks().config.glyph_set = ascii_glyphs();
  auto plain = page(app, 2);
  EXPECT_NE(plain[4].find("Plain characters (ASCII)"), std::string::npos);
  for (const auto& line : plain) EXPECT_EQ(line.find("A folder and a file?"), std::string::npos);
}

TEST(GuidePages, PrivacyPageListsWhatLeaves) {
  App app;
  app.looks().config.check_updates = true;
  auto on = page(app, 3, 200);
  EXPECT_EQ(on[2].rfind(" [x] When the app starts", 0), 0u);
  EXPECT_NE(on[2].find("(api.github.com)"), std::string::npos);
  EXPECT_EQ(on[5], "  The version check → api.github.com");

  app.looks().config.check_updates = false;
  auto off = page(app, 3);
  EXPECT_EQ(off[2].rfind(" [ ] ", 0), 0u);
  EXPECT_EQ(off[5], "  Nothing leaves this machine.");
}

}  // namespace
}  // namespace quendral
