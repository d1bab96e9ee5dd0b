/*
 * Checks how source text is cut into passages, from a single line up to a whole file.
 * scan_code_lines turns text and a CommentStyle into lines with a bracket depth;
 * split_code_into_passages and split_lines_by_size take a range of those lines and fill a caller's
 * vector with pieces, half-open line ranges that carry a context. The lines must therefore be
 * scanned first, with the style of the language. definition_label and name_token are tested apart,
 * on single lines.
 */
#include "core/code/code_passages.h"

#include <gtest/gtest.h>

#include "core/code/definition_label.h"
#include "core/store/text_passages.h"

namespace quendral {
namespace {

TEST(DefinitionLabel, LabelsAcrossLanguages) {
  struct Case {
    const char* line;
    const char* label;
    bool definition;
  };
  // Modifiers such as pub, async or private(set) fall away and the keyword stays with the name;
  // const is dropped before fn but kept when it is the keyword itself. A C function header and a
  // [[package]] line get a label without counting as definitions, while calls and control
  // statements get none.
  const Case cases[] = {
      {"func (s *Server) Start(ctx context.Context) error {", "func Start", true},
      {"private(set) var count = 0", "var count", true},
      {"pub async fn run(&self) {", "fn run", true},
      {"export default function App() {", "function App", true},
      {"const fn size() -> usize {", "fn size", true},
      {"const MAX: u32 = 5;", "const MAX", true},
      {"CREATE TABLE IF NOT EXISTS files (", "CREATE TABLE files", true},
      {"CREATE OR REPLACE FUNCTION f(", "CREATE FUNCTION f", true},
      {"impl Display for Point {", "impl Display for Point", true},
      {"impl<T> From<T> for Box<T> {", "", false},
      {"int main(int argc, char **argv) {", "main()", false},
      {"main(argc, argv);", "", false},
      {"x = f(1)", "", false},
      {"obj.run(1) {", "", false},
      {"if (ready) {", "", false},
      {"while(x) {", "", false},
      {"return foo(x)", "", false},
      {"[[package]]", "[[package]]", false},
      {"public static", "", false},
      {"class", "", false},
      {"(defun fact (n)", "defun fact", true},
  };
  for (const Case& c : cases) {
    const DefinitionLabel got = definition_label(c.line);
    EXPECT_EQ(got.label, c.label) << c.line;
    EXPECT_EQ(got.is_definition, c.definition) << c.line;
  }
  EXPECT_EQ(name_token("Foo::bar()"), "Foo::bar");
  EXPECT_EQ(name_token("ready?"), "ready?");
  EXPECT_EQ(name_token("Name:"), "Name");
  EXPECT_EQ(name_token("(x"), "");
  // The label would be 3 + 100 = 103 bytes long and is cut to 80.
  EXPECT_EQ(definition_label("fn " + std::string(100, 'a')).label.size(), 80u);
}

TEST(CodeScan, StringsCommentsAndCharactersKeepOutOfTheDepth) {
  const CommentStyle c_family{true, false, false, false, false};
  // A line's depth is the one it starts with: the brace that ends the third line shows up in
  // lines[3]. The string runs over the first line break, so its state has to carry over between
  // lines.
  const auto lines = scan_code_lines(
      "a = \"{\n}\" + '{';\nb /* ( */ = &'a str {\n}}}\nafter\n", c_family);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].depth, 0);  // the string's bracket stayed out
  EXPECT_EQ(lines[2].depth, 0);  // and so did the character literal's
  EXPECT_EQ(lines[3].depth, 1);  // the lifetime's quote was passed over, its brace counted
  EXPECT_EQ(lines[4].depth, 0);  // extra closers never go below zero
  EXPECT_TRUE(scan_code_lines("", c_family).empty());
}

std::string python_method(const std::string& name, int lines) {
  std::string text = "    def " + name + "(self):\n";
  for (int i = 0; i < lines; ++i) text += "        self.value_" + std::to_string(i) + " = compute_something(" +
                                         std::to_string(i) + ")\n";
  return text;
}

TEST(CodePassages, ALargePythonClassIsOpenedIntoItsMethods) {
  // The sizes matter: the two methods of 12 lines take about 550 bytes apiece and the third about
  // 200, which puts the class alone over 1200 bytes, so it cannot stay one passage.
  std::string text = "import os\n\n\nclass Name:\n    \"\"\"A class that holds things.\"\"\"\n    limit = 4\n\n";
  text += python_method("first", 12) + "\n" + python_method("second", 12) + "\n" + python_method("third", 4);
  text += "\n\ndef helper(path):\n    return os.path.basename(path) + ' of the helper function here'\n";
  ASSERT_GT(text.size(), 1200u);

  const CommentStyle python{false, true, false, false, true};
  const auto lines = scan_code_lines(text, python);
  std::vector<CodePiece> pieces;
  split_code_into_passages(lines, 0, lines.size(), "", pieces);
  std::vector<std::string> contexts;
  for (const CodePiece& piece : pieces) contexts.push_back(piece.context);
  // A method's context is prefixed with its class. The third method is not listed, so the test
  // does not fix which piece holds it.
  for (const char* context : {"class Name", "class Name \xE2\x80\xBA def first", "class Name \xE2\x80\xBA def second",
                              "def helper"})
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), context), contexts.end()) << context;

  const auto passages = passages_of_text(text, "/src/name.py");
  ASSERT_FALSE(passages.empty());
  // A passage has a heading exactly when it starts something, and its text stays within 1200
  // bytes.
  for (const Passage& p : passages) {
    EXPECT_LE(p.text.size(), 1200u);
    EXPECT_EQ(p.starts, !p.heading.empty());
  }
}

TEST(CodePassages, PiecesCoverEveryLineOnceAndInOrder) {
  const CommentStyle c_family{true, false, false, false, false};
  std::string text;
  // Function f has f + 5 lines with its comment and the blank line after it, so the units run from
  // 5 to 34 lines.
  for (int f = 0; f < 30; ++f) {
    text += "// the function number " + std::to_string(f) + "\nint f" + std::to_string(f) + "(int x) {\n";
    for (int i = 0; i < f; ++i) text += "  x = x * " + std::to_string(i) + " + 1;\n";
    text += "  return x;\n}\n\n";
  }
  const auto lines = scan_code_lines(text, c_family);
  std::vector<CodePiece> pieces;
  split_code_into_passages(lines, 0, lines.size(), "", pieces);
  // Each piece must begin where the one before ended, so a gap and an overlap both fail; the last
  // check catches lines lost at the end.
  std::size_t next = 0;
  for (const CodePiece& piece : pieces) {
    EXPECT_EQ(piece.first_line, next);
    EXPECT_GE(piece.end_line, piece.first_line);
    next = piece.end_line;
  }
  EXPECT_EQ(next, lines.size());
  // Each small function is a unit with the comment above it.
  EXPECT_EQ(pieces[0].context, "f0()");
  EXPECT_EQ(lines[pieces[1].first_line].text, "// the function number 1");
}

TEST(CodePassages, ARangeCutBySizeEndsBeforeABlankLineOnlyAfterFiveHundredBytes) {
  const CommentStyle none{};
  // Builds 13 lines of 100 bytes with one blank line among them, 1301 bytes in all, so at least
  // one cut is needed. Returns where the first piece ends.
  const auto run = [&](int before_blank) {
    std::vector<std::string> owned;
    std::string text;
    for (int i = 0; i < before_blank; ++i) text += std::string(99, 'x') + "\n";
    text += "\n";
    for (int i = 0; i < 13 - before_blank; ++i) text += std::string(99, 'y') + "\n";
    const auto lines = scan_code_lines(text, none);
    std::vector<CodePiece> pieces;
    split_lines_by_size(lines, 0, lines.size(), "", pieces);
    return pieces.empty() ? std::size_t{0} : pieces[0].end_line;
  };
  EXPECT_EQ(run(6), 6u);   // 600 bytes, then the blank line opens the next piece
  // Twelve lines hold 11 * 100 + 1 = 1101 bytes; the next would make 1201, one over the limit of
  // 1200.
  EXPECT_EQ(run(3), 12u);  // 300 bytes: cut where the next line does not fit
}

}  // namespace
}  // namespace quendral
