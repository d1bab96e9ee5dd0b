/*
 * Checks the entry functions that turn document files into plain text: game collections, diagram
 * sources, notebooks, spreadsheets, RTF, web pages and mailboxes. The fixture's cases write files
 * into a scratch folder, pass the path with a byte limit and look at the optional text that comes
 * back. UINT64_MAX serves as no practical limit; an empty optional means that the file gave no
 * text. Some checks reuse a file written earlier in the same case, so their order matters. The
 * last two cases build mailboxes larger than one read.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/extract/extractor_entries.h"
#include "core/extract/go_game_line.h"
#include "core/extract/mail_message.h"
#include "tests/extract/scratch_dir.h"

namespace quendral {
namespace {

class DocumentEntriesTest : public testing::ScratchDirTest {};

TEST_F(DocumentEntriesTest, GoCollectionsGiveALinePerGame) {
  // The empty "()" gives no line, while a game with nothing but a comment gives an empty one. The
  // last game is never closed and still counts, so a truncated collection keeps its final line.
  const std::string text =
      extract_sgf_games(write("games.sgf", "(;GM[1]PB[Alpha]BR[9p]PW[Beta]EV[Cup]RE[B+R];B[pd];W[dp])\n"
                                           "()\n(;GN[Second game]DT[2020-01-02](;B[aa])(;B[bb]))\n"
                                           "(;C[no summary])\n(;PB[Last]PW[Open]RE[W+1.5]"),
                        UINT64_MAX)
          .value();
  EXPECT_EQ(text, "Alpha 9p \u2013 Beta \u00B7 Cup \u00B7 B+R\nSecond game \u00B7 2020-01-02\n\nLast \u2013 Open \u00B7 W+1.5\n");
  EXPECT_FALSE(extract_sgf_games(path("missing.sgf"), UINT64_MAX).has_value());
}

TEST(GoSummaryLine, AppendsOnlyBelowTheLimit) {
  GoGameSummary game;
  game.black = "abcd";
  std::string text(95, 'x');
  // Five characters and the line feed would make 95 + 6 = 101, one over the limit, so the text
  // must stay untouched rather than take part of the line.
  EXPECT_FALSE(append_capped(text, 100, [] { GoGameSummary g; g.game_name = "12345"; return g; }()));
  EXPECT_EQ(text.size(), 95u);
  // Four characters and the line feed make exactly 100: reaching the limit is allowed, passing it
  // is not.
  EXPECT_TRUE(append_capped(text, 100, [] { GoGameSummary g; g.game_name = "1234"; return g; }()));
  EXPECT_EQ(text.size(), 100u);
}

TEST_F(DocumentEntriesTest, DiagramsReadAsSentencesBeforeTheirSource) {
  const std::string puml = "@startuml\nparticipant \"Web Client\" as c\nc -> s : login\na --> b\nx <- y : hi\n@enduml\n";
  // The alias c is replaced by its quoted name, and the arrow "x <- y" is turned round to read "y
  // to x". The whole source follows the sentences, so a search for the original wording still
  // finds it.
  EXPECT_EQ(extract_plantuml(write("a.puml", puml), UINT64_MAX).value(),
            "Web Client to s: login\na to b\ny to x: hi\n" + puml);
  const std::string dot =
      "digraph {\n  first [label=\"Start\\nhere\"];\n  first -> second [label=\"next\"];\n  x -- y -- z\n}\n";
  // The escaped line break inside the label becomes a blank, and the chain x -- y -- z is split
  // into one sentence per edge.
  EXPECT_EQ(extract_graphviz(write("g.dot", dot), UINT64_MAX).value(),
            "Start here to second: next\nx to y\ny to z\n" + dot);
  const std::string md = "# Notes\n  ```mermaid\n  graph LR\n  A[Start] --> B[Stop]\n  ~~~\nplain\n```mermaid\nA-->B\n";
  const std::string md_text = extract_markdown_diagrams(write("n.md", md), UINT64_MAX).value();
  // Only the first block yields a sentence: "A-->B" stands after a last fence line that nothing
  // closes. The indented fence is recognised too.
  EXPECT_EQ(md_text, "Start to Stop\n" + md);
  EXPECT_EQ(extract_markdown_diagrams(write("plain.md", "just words\n"), UINT64_MAX).value(), "just words\n");
}

TEST_F(DocumentEntriesTest, NotebooksDiagramsAndSpreadsheetsByTheirFirstBytes) {
  // Leading blanks are skipped, and the first real byte decides: an array is not a notebook.
  EXPECT_FALSE(extract_notebook_or_drawio(write("a.ipynb", "  [1, 2]"), UINT64_MAX).has_value());
  // The JSON breaks off inside the second cell. The first cell must survive, so damage late in a
  // notebook does not lose what came before it.
  const auto notebook = extract_notebook_or_drawio(
      write("b.ipynb", R"j({"cells":[{"cell_type":"code","source":"print(1)","outputs":[]},{"source":"broken)j"),
      UINT64_MAX);
  ASSERT_TRUE(notebook.has_value());
  EXPECT_NE(notebook->find("print(1)"), std::string::npos);
  // A byte order mark and blanks stand before the first tag and must not hide that this is XML.
  const auto drawio = extract_notebook_or_drawio(
      write("c.drawio", "\xEF\xBB\xBF\n  <mxfile><diagram name=\"Page\"><mxGraphModel><root>"
                        "<mxCell id=\"2\" value=\"Box label\" vertex=\"1\"/></root></mxGraphModel></diagram></mxfile>"),
      UINT64_MAX);
  ASSERT_TRUE(drawio.has_value());
  EXPECT_NE(drawio->find("Box label"), std::string::npos);
  // The file has two bytes and the limit is one.
  EXPECT_FALSE(extract_notebook_or_drawio(write("d.ipynb", "{}"), 1).has_value());

  // Despite the .xls name this is comma-separated text, which comes back unchanged; the next file
  // holds an HTML table under the same extension.
  EXPECT_EQ(extract_spreadsheet(write("t.xls", "name,count\napples,3\n"), UINT64_MAX).value(),
            "name,count\napples,3\n");
  const auto html = extract_spreadsheet(write("h.xls", "<table><tr><td>cell one</td></tr></table>"), UINT64_MAX);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("cell one"), std::string::npos);
  EXPECT_FALSE(extract_spreadsheet(path("none.xlsx"), UINT64_MAX).has_value());
}

TEST_F(DocumentEntriesTest, RtfIsCutAtTheLimitAndHtmlRefusedOverIt) {
  // The limit counts bytes of the file, not of the text: the 7 bytes up to the blank after "rtf1"
  // leave 10 of the 17, which is "Hello worl".
  EXPECT_EQ(extract_rtf(write("a.rtf", "{\\rtf1 Hello world}"), 17).value(), "Hello worl");
  // A document with nothing but blanks gives no value instead of an empty string.
  EXPECT_FALSE(extract_rtf(write("b.rtf", "{\\rtf1   }"), UINT64_MAX).has_value());
  const std::string page = "<html><body><p>Words</p></body></html>";
  EXPECT_FALSE(extract_html_or_epub(write("p.html", page), page.size() - 10).has_value());
  // Reads the file written by the check above, this time without the tight limit. value_or keeps a
  // refusal from throwing and turns it into a failed search.
  EXPECT_NE(extract_html_or_epub(path("p.html"), UINT64_MAX).value_or("").find("Words"), std::string::npos);
}

TEST_F(DocumentEntriesTest, MailboxesAreCutAtTheirEnvelopeLines) {
  const std::string box =
      "From alice@example.org Tue Jul  1 10:52:37 2003\n"
      "From: Alice <alice@example.org>\nSubject: First\n\nFrom the start of the body\n\x1b[31mred\x1b[0m\n"
      "From bob@example.org Wed Jul  2 11:00:00 2003\n"
      "From: Bob <bob@example.org>\nSubject: Second\n\nSecond body\n";
  // The body line "From the start of the body" opens like an envelope line but has no sender and
  // date, so it must stay part of the first message.
  const std::string text = extract_mail(write("in.mbox", box), UINT64_MAX).value();
  EXPECT_NE(text.find("First"), std::string::npos);
  EXPECT_NE(text.find("From the start of the body"), std::string::npos);
  EXPECT_NE(text.find("Second body"), std::string::npos);
  EXPECT_LT(text.find("First"), text.find("Second"));
  // The escape byte is removed while the word it coloured stays.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("red"), std::string::npos);
  EXPECT_FALSE(extract_mail(write("blank.eml", "  \n\n "), UINT64_MAX).has_value());
  // One byte less than the file's size is enough to refuse the mailbox as a whole.
  EXPECT_FALSE(extract_mail(path("in.mbox"), box.size() - 1).has_value());
}

// Lines of `fill` (each ending in a line feed) that take exactly `bytes`.
std::string filler_lines(std::size_t bytes, char fill) {
  // Full lines are 64 bytes with their line feed, and the last line takes the remaining 1 to 64.
  // For 100 bytes that is 64 and then 35 letters with a line feed; for 0 the result is empty.
  std::string out;
  out.reserve(bytes);
  while (bytes - out.size() > 64) out.append(63, fill).push_back('\n');
  if (out.size() < bytes) out.append(bytes - out.size() - 1, fill).push_back('\n');
  return out;
}

// A mailbox is read in pieces of 8 MiB; an envelope line that one piece
// ends inside of, or that starts right at a piece's edge, still starts a
// message of its own.
TEST_F(DocumentEntriesTest, AnEnvelopeLineAcrossTwoPiecesStillStartsAMessage) {
  constexpr std::size_t kPiece = 8388608;
  const std::string first =
      "From alice@example.org Tue Jul  1 10:52:37 2003\nFrom: Alice <alice@example.org>\nSubject: Opening\n\n";
  const std::string rest =
      "From bob@example.org Wed Jul  2 11:00:00 2003\nFrom: Bob <bob@example.org>\nSubject: Middle\n\n"
      "Middle body\n"
      "From carol@example.org Thu Jul  3 12:00:00 2003\nFrom: Carol <carol@example.org>\nSubject: Closing\n\n"
      "Closing body\n";
  // Where the second envelope line starts: inside it, its first letter,
  // its line feed before it and the line itself at the edge.
  for (const std::size_t start : {kPiece - 20, kPiece - 1, kPiece, kPiece + 1}) {
    SCOPED_TRACE(start);
    const std::string box = first + filler_lines(start - first.size(), 'x') + rest;
    // Guards the fixture itself: if the filler were off by a byte, the cases would miss the edge
    // they are meant for.
    ASSERT_EQ(box.compare(start, 5, "From "), 0);
    const std::string text = extract_mail(write("big.mbox", box), UINT64_MAX).value();
    // The first message's own text is cut at its budget; the others are
    // read whole, each from its own header.
    EXPECT_LT(text.size(), 2 * MAILBOX_MESSAGE_BUDGET);
    const std::size_t opening = text.find("Opening");
    const std::size_t middle = text.find("Middle body");
    const std::size_t closing = text.find("Closing body");
    ASSERT_NE(opening, std::string::npos);
    ASSERT_NE(middle, std::string::npos);
    ASSERT_NE(closing, std::string::npos);
    EXPECT_LT(opening, middle);
    EXPECT_LT(middle, closing);
    // First and last match agree only if the name occurs no more than once, so a message read
    // again from the next piece would show. The address is in lower case and does not match.
    EXPECT_EQ(text.find("Bob"), text.rfind("Bob"));
  }
}

// Of a message over 64 MiB only its first 64 MiB are read, in a mailbox
// and in a file of its own; the messages after it are read as usual.
TEST_F(DocumentEntriesTest, AMessageIsReadOnlyToItsFirst64MiB) {
  constexpr std::size_t kRead = 67108864;
  const auto part = [](const char* name) {
    return std::string("--cut\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"") +
           name + "\"\n\n";
  };
  std::string huge =
      "From alice@example.org Tue Jul  1 10:52:37 2003\nFrom: Alice <alice@example.org>\nSubject: Huge\n"
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"cut\"\n\n" +
      part("first.bin");
  // The headers of "early.bin" end 64 bytes before the limit, those of
  // "late.bin" begin 64 bytes after it.
  const std::string early = part("early.bin");
  // The size is taken before anything is appended, so the message is exactly kRead - 64 bytes long
  // after this line.
  huge += filler_lines(kRead - 64 - early.size() - huge.size(), 'A') + early;
  huge += filler_lines(64 + 64, 'A') + part("late.bin");
  ASSERT_EQ(huge.size() - part("late.bin").size(), kRead + 64);
  // Ten more mebibytes follow the limit, so the reader has to pass over a long unread rest before
  // it reaches the next envelope line.
  huge += filler_lines(10 * 1048576, 'A') + "--cut--\n";
  const std::string after = "From bob@example.org Wed Jul  2 11:00:00 2003\nFrom: Bob <bob@example.org>\nSubject: After\n\n"
                            "After body\n";

  const std::string box = extract_mail(write("huge.mbox", huge + after), UINT64_MAX).value();
  const std::string single = extract_mail(write("huge.eml", huge), UINT64_MAX).value();
  for (const std::string& text : {box, single}) {
    EXPECT_NE(text.find("Huge"), std::string::npos);
    EXPECT_NE(text.find("first.bin"), std::string::npos);
    EXPECT_NE(text.find("early.bin"), std::string::npos);
    EXPECT_EQ(text.find("late.bin"), std::string::npos);
  }
  EXPECT_NE(box.find("After body"), std::string::npos);
  EXPECT_LT(box.find("Huge"), box.find("After body"));
}

}  // namespace
}  // namespace quendral
