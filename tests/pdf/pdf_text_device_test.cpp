#include "core/pdf/pdf_text_device.h"

#include <gtest/gtest.h>

#include "core/base/utf8.h"

namespace quendral::pdf {
namespace {

constexpr double kSize = 10;  // device-space size of every glyph here
constexpr double kAdvance = 5;

// Shows strings to a device as the interpreter would: each glyph one
// character, kAdvance wide, at a given place.
class Page {
 public:
  Page() : device_(out_, 0, std::chrono::steady_clock::now() + std::chrono::seconds(10), marker()) {}

  static SignalMarker marker() {
    SignalMarker m;
    m.x = -4194305.5;
    m.points = {1, 2, 3, 4, 5, 6, 7, 8};
    return m;
  }

  // One shown string, its glyphs `step` apart from x on the baseline y.
  Page& show(std::string_view text, double x, double y, double step = kAdvance, double size = kSize) {
    device_.string_started();
    for (const char32_t c : to_code_points(text)) {
      std::string glyph;
      append_utf8(glyph, c);
      device_.glyph_shown(Matrix{size / kSize, 0, 0, size / kSize, x, y}, kAdvance / kSize, 0, kSize, glyph);
      x += step;
    }
    return *this;
  }

  Page& fill(const std::vector<ContentOperation>& marker_path) {
    std::vector<PathElement> path;
    for (const ContentOperation& op : marker_path) {
      if (op.op == "m") path.push_back({PathElement::Kind::MoveTo, *op.operands[0].as_number(), *op.operands[1].as_number()});
      if (op.op == "l") path.push_back({PathElement::Kind::LineTo, *op.operands[0].as_number(), *op.operands[1].as_number()});
    }
    device_.path_filled(path);
    return *this;
  }

  std::string text() {
    device_.finish_line(true);
    return out_;
  }

 private:
  std::string out_;
  PdfTextDevice device_;
};

// One letter per string, `gap` × the size apart.
std::string spaced_letters(std::string_view letters, double gap) {
  Page page;
  double x = 0;
  for (const char c : letters) {
    page.show(std::string(1, c), x, 0);
    x += kAdvance + gap * kSize;
  }
  return page.text();
}

TEST(PdfTextDeviceTest, BuildsWordsAndLines) {
  EXPECT_EQ(Page().show("Hello", 0, 0, 20).text(), "Hello\n");  // one string, however wide
  EXPECT_EQ(spaced_letters("HELLO", 0.15), "HELLO\n");
  EXPECT_EQ(spaced_letters("HELLO", 0.3), "H E L L O\n");
  EXPECT_EQ(Page().show("two", 0, 0).show("words", 15 + 2, 0).text(), "two words\n");
  EXPECT_EQ(Page().show("one", 0, 0).show("word", 15 + 0.5, 0).text(), "oneword\n");
  // More than 1.5 sizes down: a new line. 0.6 sizes down goes on the
  // line unless the glyph also moves back.
  EXPECT_EQ(Page().show("up", 0, 0).show("down", 0, -16).text(), "up\ndown\n");
  EXPECT_EQ(Page().show("base", 0, 0).show("sub", 22, -6).text(), "base sub\n");
  EXPECT_EQ(Page().show("base", 0, 0).show("back", 0, -6).text(), "base\nback\n");
}

TEST(PdfTextDeviceTest, JoinsHyphenatedWordsAtLineEnds) {
  const auto lines = [](std::string_view first, std::string_view second) {
    return Page().show(first, 0, 0).show(second, 0, -20).text();
  };
  EXPECT_EQ(lines("exam-", "ple"), "example\n");
  EXPECT_EQ(lines("e-", "Mail"), "eMail\n");
  EXPECT_EQ(lines("Exam-", "2024"), "Exam-\n2024\n");
  EXPECT_EQ(lines("-", "word"), "-\nword\n");  // nothing before the hyphen
}

TEST(PdfTextDeviceTest, ExpandsLigaturesAndDropsDuplicates) {
  EXPECT_EQ(Page().show("\xEF\xAC\x81nd", 0, 0).text(), "find\n");
  EXPECT_EQ(Page().show("co\xC2\xAD" "op", 0, 0).text(), "co-op\n");
  // A control character is dropped; its advance still parts the letters.
  EXPECT_EQ(Page().show("a\x01" "b", 0, 0).text(), "a b\n");
  // Each glyph printed twice at nearly the same place for a bold effect:
  // once.
  Page bold;
  double x = 0;
  for (const char c : std::string("Bold")) {
    bold.show(std::string(1, c), x, 0).show(std::string(1, c), x + 0.2, 0);
    x += kAdvance;
  }
  EXPECT_EQ(bold.text(), "Bold\n");
  // A double letter at its normal advance stays double.
  EXPECT_EQ(Page().show("ll", 0, 0).text(), "ll\n");
}

TEST(PdfTextDeviceTest, PutsRightToLeftLinesIntoLogicalOrder) {
  // Glyphs arrive left to right as they stand on the page.
  EXPECT_EQ(Page().show("\u05DD\u05D5\u05DC\u05E9", 0, 0).text(), "\u05E9\u05DC\u05D5\u05DD\n");
  // A Latin line with one Hebrew word: only that word turns.
  EXPECT_EQ(Page().show("see", 0, 0).show("\u05DD\u05D5\u05DC\u05E9", 17, 0).show("now", 39, 0).text(),
            "see \u05E9\u05DC\u05D5\u05DD now\n");
  // A number in a Hebrew line keeps its digits in order.
  EXPECT_EQ(Page().show("2024", 0, 0).show("\u05EA\u05E0\u05E9", 22, 0).text(), "\u05E9\u05E0\u05EA 2024\n");
  EXPECT_EQ(Page().show("PDF", 0, 0).show("\u05EA\u05E0\u05E9\u05D1", 17, 0).show("\u05D4\u05D6", 39, 0).text(),
            "\u05D6\u05D4 \u05D1\u05E9\u05E0\u05EA PDF\n");
}

TEST(PdfTextDeviceTest, IgnoresGlyphsTooSmallToRead) {
  EXPECT_EQ(Page().show("tiny", 0, 0, kAdvance, 1.5).text(), "");
  EXPECT_EQ(Page().show("ok", 0, 0, kAdvance, 2).text(), "ok\n");
}

TEST(PdfTextDeviceTest, ObeysMarkers) {
  const SignalMarker m = Page::marker();
  std::u16string fi = u"fi";
  EXPECT_EQ(Page().fill(actual_text_marker(m, fi)).show("XY", 0, 0).fill(actual_text_end_marker(m)).show("ne", 10, 0).text(),
            "fine\n");
  // A span that shows no glyph gives nothing.
  EXPECT_EQ(Page().fill(actual_text_marker(m, fi)).fill(actual_text_end_marker(m)).show("ne", 10, 0).text(), "ne\n");
  EXPECT_EQ(Page().show("seen", 0, 0).fill(hidden_marker(m, true)).show("unseen", 30, 0).fill(hidden_marker(m, false)).show("again", 70, 0).text(),
            "seen again\n");
  // A marker from another run is an ordinary fill.
  SignalMarker other = m;
  other.points[3] = 99;
  EXPECT_EQ(Page().fill(hidden_marker(other, true)).show("kept", 0, 0).text(), "kept\n");
}

TEST(PdfTextDeviceTest, StopsAtTheTextCap) {
  std::string out(4194300, 'x');
  PdfTextDevice device(out, 0, std::chrono::steady_clock::now() + std::chrono::seconds(10), Page::marker());
  bool go_on = true;
  int shown = 0;
  for (; go_on && shown < 100; ++shown) go_on = device.glyph_shown(Matrix{1, 0, 0, 1, shown * 5.0, 0}, 0.5, 0, 10, "a");
  EXPECT_FALSE(go_on);
  EXPECT_LT(shown, 10);
}

TEST(PdfTextDeviceTest, StopsWithin64EventsOfTheDeadline) {
  std::string out;
  PdfTextDevice device(out, 0, std::chrono::steady_clock::now() - std::chrono::seconds(1), Page::marker());
  int events = 0;
  while (device.string_started() && events < 1000) ++events;
  EXPECT_LT(events, 64);
}

}  // namespace
}  // namespace quendral::pdf
