#include "app/term/cell_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/term/buffer.h"

namespace quendral::term {
namespace {

// Texts on either side of the bytes a cell keeps in itself.
constexpr size_t kInline = CellText::inline_capacity;
const std::string kTexts[] = {
    "",
    " ",
    "e\xCC\x81",                                  // a combining mark
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",           // an emoji with a skin tone, 8 bytes
    std::string(kInline, 'x'),                    // the longest kept inline
    std::string(kInline + 1, 'y'),                // the shortest kept apart
    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // a family emoji, 18 bytes
    "\x1b_Gf=100;" + std::string(200, 'A') + "\x1b\\",  // a picture's escape sequence
};

TEST(CellText, KeepsEveryTextThroughCopiesMovesAndAssignments) {
  for (const std::string& text : kTexts) {
    CellText a = text;
    EXPECT_EQ(a.view(), text);
    EXPECT_EQ(a.size(), text.size());
    EXPECT_EQ(a.empty(), text.empty());

    CellText copy = a;
    EXPECT_EQ(copy.view(), text);
    CellText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

    // Assignments over every other shape, both ways.
    for (const std::string& other : kTexts) {
      CellText b = other;
      b = a;
      EXPECT_EQ(b.view(), text) << other.size() << " <- " << text.size();
      CellText c = other;
      c = CellText(text);
      EXPECT_EQ(c.view(), text) << other.size() << " <- " << text.size();
      EXPECT_EQ(b, c);
      EXPECT_EQ(CellText(other) == a, other == text) << other.size() << " == " << text.size();
    }
    EXPECT_EQ(a.view(), text) << "the source of the copies is untouched";
  }
}

TEST(CellText, TakesAPieceOfItselfAndGrowsAcrossTheInlineLimit) {
  for (const std::string& text : kTexts) {
    if (text.size() < 2) continue;
    CellText a = text;
    a = a.view().substr(1);  // the new text lies inside the old one
    EXPECT_EQ(a.view(), text.substr(1));
    a = a;
    EXPECT_EQ(a.view(), text.substr(1));
  }
  CellText grown = std::string(kInline - 1, 'a');
  grown += "\xCC\x81";  // one byte more than fits inline
  EXPECT_EQ(grown.view(), std::string(kInline - 1, 'a') + "\xCC\x81");
  grown.clear();
  EXPECT_TRUE(grown.empty());
  EXPECT_EQ(grown, "");
}

TEST(CellText, CellsWithLongSymbolsCompareAndResetLikeShortOnes) {
  Buffer b(Rect{0, 0, 4, 1});
  b.set_picture(Rect{0, 0, 2, 1}, "\x1b_Gpicture-data-longer-than-a-cell\x1b\\");
  Buffer copy = b;
  EXPECT_EQ(copy.at(0, 0), b.at(0, 0));
  EXPECT_EQ(copy.at(0, 0).symbol, "\x1b_Gpicture-data-longer-than-a-cell\x1b\\");
  copy.at(0, 0).reset();
  EXPECT_EQ(copy.at(0, 0), Cell{});
  EXPECT_NE(copy.at(0, 0), b.at(0, 0));
}

}  // namespace
}  // namespace quendral::term
