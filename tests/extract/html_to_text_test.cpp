/*
 * Checks the conversion of HTML to text by two routes: html_one_pass on a whole string, and
 * stream_html_to_sink, which reads a PiecewiseSource into a TextSink. The short cases pin down
 * what a construct turns into. The streaming tests then show that cuts at awkward bytes and
 * constructs longer than the buffers leave the result unchanged, and that a page past the text cap
 * stops in time.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/extract/html_to_text.h"
#include "tests/extract/html_support.h"

namespace quendral {
namespace {

using testing::html_one_pass;
using testing::PiecewiseSource;

// Uses limits so small that short test pages already cross them. The tests that need the real
// limits call stream_html_to_sink without the last two arguments.
std::string streamed(std::string_view html, std::size_t piece, bool keep_title = true) {
  PiecewiseSource source(html, piece);
  TextSink sink;
  stream_html_to_sink(source, sink, keep_title, 64, 256);
  return sink.text;
}

TEST(HtmlToText, BlocksCellsAndWhiteSpace) {
  struct Case {
    std::string_view html, text;
  } cases[] = {
      {"<p>Hello</p><p>World</p>", "\nHello\nWorld\n"},
      {"Hello <b>bold</b> world", "Hello bold world"},
      {"a<br>b", "a\nb"},
      {"a<br/><br/>b", "a\nb"},
      {"<td>1</td><td>2</td>", "\t1\t\t2\t"},
      {"<script>if (a < b) x();</script>after", "\nafter"},
      {"<style>p{}</style>after", "\nafter"},
      {"<textarea>x<y</textarea>", "x<y\n"},
      {"a<!-- c -->b", "ab"},
      {"a<!-->b", "ab"},
      {"a<![CDATA[<x>&amp;]]>b", "a<x>&amp;b"},
      {"3 < 4", "3 < 4"},
      {"x &amp; y", "x & y"},
      {"<!DOCTYPE html [ <!ENTITY a \">\"> ]>text", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_one_pass(c.html), c.text) << c.html;
}

TEST(HtmlToText, TitlesImagesAndNoteMarkers) {
  // A dropped title still leaves its line break in front of the body.
  EXPECT_EQ(html_one_pass("<title>T</title>body", false), "\nbody");
  EXPECT_EQ(html_one_pass("<title>T</title>body", true), "T\nbody");
  // An alt of one letter joins the text after it, while a longer one gets a space on both sides
  // and a missing one leaves just the two spaces.
  EXPECT_EQ(html_one_pass("<img alt=\"T\">he"), "The");
  EXPECT_EQ(html_one_pass("<img alt='a cat'>"), " a cat ");
  EXPECT_EQ(html_one_pass("<img src=x.png>"), "  ");
  // Note markers are set off by spaces so that they do not fuse with the word before them.
  // "Chapter 1" in a link is ordinary text and gains no space.
  EXPECT_EQ(html_one_pass("word<sup>12</sup>"), "word 12 ");
  EXPECT_EQ(html_one_pass("word<a href=#n>[3]</a>"), "word [3] ");
  EXPECT_EQ(html_one_pass("word<a href=#n><i>iv</i></a>"), "word iv ");
  EXPECT_EQ(html_one_pass("see <a href=#c>Chapter 1</a>"), "see Chapter 1");
  // An unterminated script drops the rest of a final text.
  EXPECT_EQ(html_one_pass("a<script>var x = 1; b"), "a");
}

TEST(HtmlToText, StreamingEqualsOnePassForAnyPieceSize) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>Doc</title><style>x{}</style></head><body>"
      "<p>First &amp; second<sup>1</sup></p><table><tr><td>a</td><td>b</td></tr></table>"
      "<!-- note --><img alt='X'>yz<![CDATA[raw]]><script>if(a<b){}</script>end &hellip; &eacute;</body></html>";
  const std::string whole = html_one_pass(page);
  // Pieces of one byte cut inside every tag, entity and closing mark; 1000 is more than the page
  // holds, so it arrives whole.
  for (std::size_t piece : {1, 2, 3, 7, 16, 100, 1000}) EXPECT_EQ(streamed(page, piece), whole) << piece;
}

TEST(HtmlToText, ConstructsLongerThanThePendingLimitPassInPieces) {
  // Small limits stand in for the real ones: a fill target of 64 bytes and
  // a pending limit of 256.
  const std::string comment = "a<!--" + std::string(5000, 'c') + "-->b";
  EXPECT_EQ(streamed(comment, 50), "ab");
  const std::string script = "a<script>" + std::string(5000, 's') + "</script>b";
  EXPECT_EQ(streamed(script, 50), "a\nb");
  const std::string plain(5000, 'w');
  EXPECT_EQ(streamed(plain, 50), plain);
  const std::string cdata = "<![CDATA[" + std::string(3000, 'd') + "]]>";
  EXPECT_EQ(streamed(cdata, 50), std::string(3000, 'd'));
  const std::string title = "<title>" + std::string(3000, 't') + "</title>x";
  EXPECT_EQ(streamed(title, 50, false), "\nx");
  const std::string tag = "a<div class='" + std::string(3000, 'q') + "'>b";
  EXPECT_EQ(streamed(tag, 50), "ab");
}

TEST(HtmlToText, HugeCommentStreamsInBoundedMemory) {
  // A 6 MiB comment with the real limits: the sink never sees it and the
  // reader finishes.
  std::string page = "x<!--";
  // Any dash of the run could begin the closing mark, yet only the last two before the ">" do.
  page.append(6u << 20, '-');
  page += "-->y";
  PiecewiseSource source(page, 65536);
  TextSink sink;
  stream_html_to_sink(source, sink, true);
  EXPECT_EQ(sink.text, "xy");
}

TEST(HtmlToText, StopsJustPastTheCap) {
  std::string page;
  while (page.size() < 2 * DOCUMENT_TEXT_CAP) page += "<p>some words here</p>";
  PiecewiseSource source(page, 65536);
  TextSink sink;
  stream_html_to_sink(source, sink, true);
  // With the check below this leaves a single passing size, DOCUMENT_TEXT_CAP + 1, so a cut text
  // can be told from one that just fits.
  EXPECT_GT(sink.text.size(), DOCUMENT_TEXT_CAP);
  EXPECT_LE(sink.text.size(), DOCUMENT_TEXT_CAP + 1);
}

}  // namespace
}  // namespace quendral
