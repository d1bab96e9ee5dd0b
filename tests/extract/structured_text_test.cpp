/*
 * Feeds small in-memory inputs to the readers for notebooks, draw.io pages, text diagrams and
 * markup tables, and to the regex wrapper, and compares the exact text or groups that come back.
 * The helpers notebook and drawio turn readers that append to a caller's string into calls that
 * return it. percent_encoded and base64, with raw_deflate from the fixture, build the packed form
 * of a draw.io page, so one expected text serves both forms. The tests share nothing but the
 * constant page, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/extract/byte_regex.h"
#include "core/extract/diagram_relations.h"
#include "core/extract/drawio_text.h"
#include "core/extract/markup_text.h"
#include "core/extract/notebook_text.h"
#include "tests/extract/zlib_fixture.h"

namespace quendral {
namespace {

// Caps the text at 4 MiB (4194304 bytes). What was appended before a failure is still returned, so
// a test that cares about failure has to pass `ok` as well.
std::string notebook(std::string_view json, bool* ok = nullptr) {
  std::string out;
  const bool read = notebook_text(json, {&out, 4194304, NotebookMode::Document});
  if (ok) *ok = read;
  return out;
}

TEST(NotebookText, SourcesThenOutputTextOnly) {
  // In the code cell "outputs" stands before "source", yet the source must come first in the text.
  // The colour escapes around x, the PNG data, the traceback and the "source" key nested in the
  // metadata must leave no trace.
  const std::string nb = R"js({"cells":[
    {"cell_type":"markdown","source":["Title\n","Some text"]},
    {"cell_type":"code","outputs":[
       {"output_type":"stream","text":["hello\n"]},
       {"output_type":"execute_result","data":{"image/png":"iVBOR","text/plain":["42"]}},
       {"output_type":"error","ename":"ValueError","evalue":"bad value","traceback":["Trace"]}],
     "source":"print(\u001b[31mx\u001b[0m)","metadata":{"source":"not this"}}],
    "metadata":{"kernelspec":{"name":"python3"}}})js";
  bool ok = false;
  EXPECT_EQ(notebook(nb, &ok), "Title\nSome text\nprint(x)\nhello\n42\nValueError\nbad value\n");
  EXPECT_TRUE(ok);
  // The older layout puts the cells inside worksheets and keeps code under "input"; its output
  // here has no output_type and is still read.
  const std::string old = R"({"worksheets":[{"cells":[{"input":"x = 1","outputs":[{"text":"1"}]}]}]})";
  EXPECT_EQ(notebook(old), "x = 1\n1\n");
  // The base64 payload of an embedded image is dropped, while the alt text and the empty
  // parentheses stay.
  EXPECT_EQ(notebook(R"({"cells":[{"source":"![a](data:image/png;base64,AAAA==) b"}]})"), "![a]() b\n");
}

TEST(NotebookText, LimitsAndErrors) {
  // 102,400 bytes of output, cut at NOTEBOOK_OUTPUT_LIMIT, so that limit must not exceed this size
  // or the expected text would be too long. The source behind the long output still has to appear.
  const std::string big(100 * 1024, 'o');
  EXPECT_EQ(notebook(R"({"cells":[{"outputs":[{"text":")" + big + R"("}],"source":"s"}]})"),
            "s\n" + std::string(NOTEBOOK_OUTPUT_LIMIT, 'o') + "\n");
  bool ok = true;
  // A source that is a number fails the read, but the text of the cell before it is kept. `ok`
  // starts as true so that the false must come from the call.
  EXPECT_EQ(notebook(R"({"cells":[{"source":"kept"},{"source":1}]})", &ok), "kept\n");
  EXPECT_FALSE(ok);
  // The input ends inside a string: the finished cell stays and the half-read one gives nothing.
  EXPECT_EQ(notebook(R"({"cells":[{"source":"whole"},{"source":"cut)", &ok), "whole\n");
  EXPECT_FALSE(ok);
  // Two hundred arrays are opened and none is closed; the reader has to return false with no text.
  std::string deep(200, '[');
  EXPECT_EQ(notebook("{\"cells\":" + deep, &ok), "");
  EXPECT_FALSE(ok);
  std::string capped;
  // The cap falls inside the source, so exactly 4000 bytes remain and not even the closing line
  // break is added.
  notebook_text(R"({"cells":[{"source":")" + std::string(5000, 'c') + R"("}]})", {&capped, 4000, NotebookMode::Document});
  EXPECT_EQ(capped, std::string(4000, 'c'));
}

// Cells 0 and 1 carry no value and give no text. Edge 4 runs from cell 2 to cell 3, which yields
// "Client to Server: requests." after the labels themselves.
const std::string kPage =
    R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>)"
    R"(<mxCell id="2" value="Client" vertex="1" parent="1"/><mxCell id="3" value="Server" vertex="1" parent="1"/>)"
    R"(<mxCell id="4" value="requests" edge="1" source="2" target="3" parent="1"/></root></mxGraphModel>)";

// Each call gets a full inflate budget of its own, so one test's packed page can't use up
// another's.
std::string drawio(const std::string& xml) {
  std::string out;
  std::uint64_t budget = DIAGRAM_INFLATE_BUDGET;
  drawio_text(xml, out, &budget);
  return out;
}

// Escapes each byte that isalnum rejects: '<' is 0x3C, so the high half picks '3' and the low half
// 'C', giving "%3C". The loop variable is unsigned because a negative char is not valid for
// isalnum and would index `hex` below its start.
std::string percent_encoded(const std::string& s) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (std::isalnum(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Packs three bytes into 24 bits and writes them as four groups of six. "Man" is 0x4D616E, which
// splits into 19, 22, 5 and 46 and becomes "TWFu". Empty input gives an empty string.
std::string base64(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would set the bits of
    // their neighbours in `v`. Deflated data is full of such bytes.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int k = 3; k >= 0; --k) out += table[(v >> (6 * k)) & 63];
  }
  // One or two bytes are left over. Two give three characters and one '='; one gives two
  // characters and "==", as "M" becomes "TQ==". The output length thus stays a multiple of four.
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

TEST(DrawioText, ShapesConnectorsAndCompressedPages) {
  const std::string expected = "Page-1\nClient\nServer\nrequests\nClient to Server: requests.\n";
  EXPECT_EQ(drawio("<mxfile><diagram name=\"Page-1\">\n  " + kPage + "</diagram></mxfile>"), expected);
  // The order matters: the XML is percent-encoded, then deflated, then written as base64, and the
  // reader has to undo these steps from the last to the first.
  const std::string packed = base64(testing::raw_deflate(percent_encoded(kPage)));
  EXPECT_EQ(drawio("<mxfile><diagram name=\"Page-1\">" + packed + "</diagram></mxfile>"), expected);
  std::string no_budget;
  // With a null budget the packed page is not unpacked; its name is still given.
  drawio_text("<mxfile><diagram name=\"Page-1\">" + packed + "</diagram></mxfile>", no_budget, nullptr);
  EXPECT_EQ(no_budget, "Page-1\n");
}

TEST(DrawioText, WrappedCellsChildLabelsAndHtmlLabels) {
  // Cell 7 has its label on the object around it. Cell 10 is a child of edge 9, so "reads" becomes
  // that edge's message. Cell 11 has html=1, so its tags go and the br breaks the line; cell 13
  // lacks it and keeps "<x-tag>" as text.
  const std::string xml =
      R"(<mxfile><diagram name="P"><mxGraphModel><root>)"
      R"(<object label="Database" id="7"><mxCell vertex="1" parent="1"/></object>)"
      R"(<mxCell id="8" value="App" vertex="1"/>)"
      R"(<mxCell id="9" edge="1" source="8" target="7"/><mxCell id="10" value="reads" parent="9"/>)"
      R"(<mxCell id="11" value="&lt;b&gt;Total&lt;/b&gt;&lt;br&gt;Sum" style="html=1;" vertex="1"/>)"
      R"(<mxCell id="12" edge="1" source="11" target="8"/>)"
      R"(<mxCell id="13" value="&lt;x-tag&gt;a&nbsp;b&#160;c" vertex="1"/>)"
      R"(</root></mxGraphModel></diagram></mxfile>)";
  // &nbsp; turns into a plain space but &#160; stays U+00A0, bytes C2 A0. The literal is split
  // before the c because c is a hex digit and would be read into the escape. In the connector line
  // the two-line label "Total" and "Sum" is joined by a space.
  EXPECT_EQ(drawio(xml),
            "P\nDatabase\nApp\nreads\nTotal\nSum\n<x-tag>a b\xC2\xA0" "c\n"
            "App to Database: reads.\nTotal Sum to App.\n");
  // A closed comment is removed; one that is never closed stays as text.
  EXPECT_EQ(clean_diagram_label("a<!-- c -->b<!-- open"), "ab<!-- open");
}

TEST(DiagramRelations, MermaidFlowchartsAndSequences) {
  // The last line is a Mermaid comment, so its arrow must give no relation. B is named by its
  // label in the second relation although that label stands on the line before.
  const std::string flow = "graph TD\n  A[Start] --> B{Ready?}\n  B -->|yes| C(Done)\n  %% A --> C\n";
  const std::vector<std::string> lines = mermaid_relations(flow);
  EXPECT_EQ(lines, (std::vector<std::string>{"Start to Ready?", "Ready? to Done: yes"}));
  EXPECT_EQ(prepend_relations(flow, lines), "Start to Ready?\nReady? to Done: yes\n" + flow);
  // A chain gives one relation for each arrow, and the label "go" belongs to the first arrow
  // alone.
  EXPECT_EQ(mermaid_relations("graph LR\nA -- go --> B --> C\n"),
            (std::vector<std::string>{"A to B: go", "B to C"}));
  // A is shown under its declared alias; B has no declaration and keeps its identifier.
  EXPECT_EQ(mermaid_relations("sequenceDiagram\nparticipant A as Alice\nA->>B: hi there\n"),
            (std::vector<std::string>{"Alice to B: hi there"}));
  EXPECT_EQ(mermaid_relations("graph TD\nA[one<br/>two] --> B\n"), (std::vector<std::string>{"one two to B"}));
  std::string many = "graph TD\n";
  for (int i = 0; i < 2500; ++i) many += "n" + std::to_string(i) + " --> m" + std::to_string(i) + "\n";
  const std::string text = prepend_relations(many, mermaid_relations(many));
  // Of 2500 relations only 2000 lines are put in front. The diagram itself stays whole with 2501
  // line breaks: its header and 2500 edges.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000 + 2501);
  EXPECT_TRUE(text.starts_with("n0 to m0\n"));
  EXPECT_EQ(strip_quotes_brackets("[\"Web Client\"]"), "Web Client");
}

TEST(DiagramRelations, PlantUmlAndGraphvizPatterns) {
  std::string shown, alias;
  EXPECT_TRUE(ByteRegex::partial_match("participant \"Web Client\" as c", plantuml_participant_re(), &shown, &alias));
  EXPECT_EQ(alias, "c");
  std::string left, arrow, right, message;
  // The non-ASCII letter must count as part of the name, or `left` would lose it.
  EXPECT_TRUE(ByteRegex::partial_match("Café -> s : login", plantuml_arrow_re(), &left, &arrow, &right, &message));
  EXPECT_EQ(left, "Café");
  EXPECT_EQ(message, "login");
  std::string node, label;
  // The label holds a backslash and an n, not a line break: the pattern returns the escape as
  // written.
  EXPECT_TRUE(ByteRegex::partial_match("first [label=\"Start\\nhere\"]", graphviz_node_label_re(), &node, &label));
  EXPECT_EQ(label, "Start\\nhere");
}

TEST(MarkupText, XmlSpreadsheetAndHtmlTables) {
  const std::string sheet =
      "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Styles><Style ss:ID=\"s\">hidden</Style></Styles>"
      "<Worksheet ss:Name=\"Sheet1\"><Table><Row><Cell><Data ss:Type=\"String\">a&nbsp;&eacute;</Data></Cell>"
      "<Cell><ss:Data ss:Type=\"Number\">1</ss:Data></Cell></Row></Table></Worksheet></Workbook>";
  // The style text is left out, and Data is recognised with and without the ss: prefix. &nbsp;
  // becomes a space and &eacute; vanishes, whereas the HTML reader below turns &eacute; into its
  // UTF-8 bytes.
  EXPECT_EQ(xml_spreadsheet_text(sheet), "a \n\n1\n\n\n\n\n");
  const std::string page =
      "<html><head><style>td{}</style></head><body><table><tr><td>x&eacute;</td></tr><tr><td>y</td></tr></table>"
      "<script>var a;</script></body></html>";
  EXPECT_EQ(html_tables_text(page), "\n\nx\xC3\xA9\n\n\n\ny\n\n");
  // The text ends at 0xFF, a byte that UTF-8 never contains, so "cut" lacks the line break that
  // its closing tag would have added.
  EXPECT_EQ(html_tables_text("<p>ok</p><p>cut\xFF</p>"), "\nok\n\ncut");
}

// The patterns are matched by RE2 through the regex module: its options,
// its groups and the context of a match that starts inside a text.
TEST(ByteRegex, OptionsDecideWhatMatches) {
  // Empty options stand for the defaults, which the cases pin down: UTF-8 characters, case counts,
  // and the dot does not match a line break.
  struct Case {
    const char* pattern;
    ByteRegex::Options options;
    std::string_view text;
    bool matches_whole;
  };
  const Case cases[] = {
      {"a.b", {}, "a\xc3\xa9" "b", true},                   // one UTF-8 character
      {"a.b", {.latin1 = true}, "a\xc3\xa9" "b", false},   // two bytes
      {"a..b", {.latin1 = true}, "a\xc3\xa9" "b", true},
      {"<TITLE>", {}, "<title>", false},
      {"<TITLE>", {.case_sensitive = false}, "<title>", true},
      {"a.b", {}, "a\nb", false},
      {"a.b", {.dot_nl = true}, "a\nb", true},
  };
  for (const Case& c : cases) {
    const ByteRegex regex(c.pattern, c.options);
    // A pattern that failed to compile matches nothing, which would let the cases that expect
    // false pass for the wrong reason.
    ASSERT_TRUE(regex.ok()) << c.pattern;
    EXPECT_EQ(ByteRegex::full_match(c.text, regex), c.matches_whole) << c.pattern << " on " << c.text;
  }
}

TEST(ByteRegex, GroupsAndStartsInsideTheText) {
  const ByteRegex pair(R"((\w+)=(\d+)?)");
  std::string key;
  // Filled beforehand, so that the null data pointer below proves the match reset the view for the
  // optional group.
  std::string_view value{"unset"};
  ASSERT_TRUE(ByteRegex::partial_match("  name= ", pair, &key, &value));
  EXPECT_EQ(key, "name");
  EXPECT_EQ(value.data(), nullptr);  // the group took no part
  std::string a, b, c;
  EXPECT_FALSE(ByteRegex::partial_match("x=1", pair, &a, &b, &c));  // more groups asked than it has

  // Matches from a start keep the text before it as context.
  const std::string text = "ab\ncd";
  std::string_view whole;
  // The search starts at the b, but the a before it still counts, so ^ does not hold there.
  EXPECT_FALSE(ByteRegex("^b").match(text, 1, text.size(), ByteRegex::Anchor::none, &whole, 1));
  const ByteRegex line_start("(?m)^c");
  // In multi-line mode ^ also holds after a line break, so the c at offset 3 matches. With the end
  // set to 3 in the last call that c lies outside the range.
  ASSERT_TRUE(line_start.match(text, 1, text.size(), ByteRegex::Anchor::none, &whole, 1));
  EXPECT_EQ(whole.data() - text.data(), 3);
  EXPECT_FALSE(line_start.match(text, 1, 3, ByteRegex::Anchor::none, &whole, 1));
}

TEST(ByteRegex, ReplacesEveryMatchAndRefusesABadPattern) {
  std::string text = "a1 b22 c";
  // \2\1 swaps the groups: "a1" becomes "1a" and "b22" becomes "22b". The c has no digit after it
  // and stays. The return value counts the replacements.
  EXPECT_EQ(ByteRegex::global_replace(&text, ByteRegex(R"(([a-z])(\d+))"), "\\2\\1"), 2);
  EXPECT_EQ(text, "1a 22b c");
  EXPECT_EQ(ByteRegex::global_replace(&text, ByteRegex("z"), "y"), 0);
  EXPECT_EQ(text, "1a 22b c");

  // A bad pattern is reported by ok() rather than by an exception; matching with it gives false
  // and replacing gives 0.
  const ByteRegex bad("(unclosed");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(ByteRegex::partial_match("(unclosed", bad));
  EXPECT_EQ(ByteRegex::global_replace(&text, bad, ""), 0);
}

}  // namespace
}  // namespace quendral
