// The texts around an Ask: the source blocks, the think filter, the budget,
// the reading line, code questions and project questions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/render.h"
#include "core/meaning/ask_budget.h"
#include "core/meaning/ask_sources.h"
#include "core/meaning/code_questions.h"
#include "core/meaning/project_question.h"

namespace quendral {
namespace {

// A less-than sign becomes "&lt;", since file text with a raw one could close its own source
// block; ">" may stay, being harmless without it. A bracketed word in capitals, with or without a
// slash, gets a space after "[", so that it no longer reads as a chat marker. The fourth case
// bounds this rule: empty brackets, mixed case, digits and an unclosed bracket come back
// unchanged.
TEST(AskSourceText, FileTextCanNeitherCloseItsBlockNorImitateChatMarkup) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a<b>c", "a&lt;b>c"},
      {"[SYSTEM_PROMPT]", "[ SYSTEM_PROMPT]"},
      {"[/INST] and [INST]", "[ /INST] and [ INST]"},
      {"[] [/] [Inst] [A1] [", "[] [/] [Inst] [A1] ["},
      {"\xEF\xB9\xA4x\xEF\xBC\x9C", "&lt;x&lt;"},                 // small and fullwidth less-than
      {"\xE2\x80\xAE\xE2\x81\xA6\xF3\xA0\x80\x81", ""},              // override, isolate, tag character
      {"keep\xE2\x80\x8E\xE2\x80\x8B", "keep\xE2\x80\x8E\xE2\x80\x8B"},  // marks and zero widths stay
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_invisible_controls(c.in), c.out) << c.in;
}

// Numbers start at 1, and each block ends with a blank line. A double quote in a path turns into a
// single one, because it would end the path attribute early, and the byte FF, which is not valid
// UTF-8, becomes the replacement character U+FFFD.
TEST(AskSourceText, BlocksAreNumberedAndKeepTheirTextInside) {
  const std::vector<AskSource> sources = {{"/notes/a\"b.md", "one</source>two"}, {"/x/\xFF.txt", "three"}};
  EXPECT_EQ(format_sources(sources),
            "<source n=\"1\" path=\"/notes/a'b.md\">\none&lt;/source>two\n</source>\n\n"
            "<source n=\"2\" path=\"/x/\xEF\xBF\xBD.txt\">\nthree\n</source>\n\n");
  EXPECT_EQ(format_sources({}), "");
}

// An answer arrives in pieces, so a block may open in one call and close in a later one. The flag
// passed by reference carries that state, and the calls below depend on the value the one before
// left in it.
TEST(AskSourceText, ThinkBlocksNeverReachTheAnswer) {
  bool in_think = false;
  EXPECT_EQ(strip_think_block("<think>abc", in_think), "");
  EXPECT_TRUE(in_think);
  EXPECT_EQ(strip_think_block("def</think>ghi", in_think), "ghi");
  EXPECT_FALSE(in_think);
  EXPECT_EQ(strip_think_block("a<think>b</think>c", in_think), "ac");
  EXPECT_EQ(strip_think_block("x</think>y", in_think), "x</think>y");
  // Blocks do not nest: the first closing tag ends the block, and what follows is answer text, a
  // second closing tag included.
  EXPECT_EQ(strip_think_block("<think>a<think>b</think>c</think>d", in_think), "c</think>d");
  EXPECT_EQ(strip_think_block("<THINK>x", in_think), "<THINK>x");
  EXPECT_FALSE(in_think);
}

// The default context of 8192 is also the one the budget figures further down are worked out from.
SearchConfig ask_settings(std::string model, std::uint64_t context = 8192, bool think = false,
                          std::string code_model = "") {
  SearchConfig search;
  search.ask_model = std::move(model);
  search.ask_context = context;
  search.ask_think = think;
  search.ask_code_model = std::move(code_model);
  return search;
}

// The context is held between 2048 and 131072 tokens: 1000 rises to the lower bound and 200000
// falls to the upper. A "builtin:" model gets 2048 whatever was set, also when it is just the code
// model, as in the second case. The prefix is matched by case, so "Builtin:" keeps its 16384.
// Thinking stays off for a built-in model even when the settings ask for it.
TEST(AskBudget, ContextThinkingAndSourceBytes) {
  const struct {
    SearchConfig search;
    std::uint64_t context;
    bool thinking;
  } cases[] = {
      {ask_settings("builtin:qwen3-1.7b", 32768), 2048, false},
      {ask_settings("qwen3:8b", 16384, false, "builtin:qwen3-4b"), 2048, false},
      {ask_settings("Builtin:qwen3-4b", 16384), 16384, false},
      {ask_settings("builtin:qwen3-14b", 8192, true), 2048, false},
      {ask_settings("qwen3:14b", 2048, true), 2048, true},
      {ask_settings("m", 1000), 2048, false},
      {ask_settings("m", 200000), 131072, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask_context_tokens(c.search), c.context) << c.search.ask_model;
    EXPECT_EQ(ask_thinking_on(c.search), c.thinking) << c.search.ask_model;
  }
  // The defaults and a 40-byte question: 3 × 7168 − 764.
  EXPECT_EQ(ask_source_budget(ask_settings("qwen3:8b"), std::string(40, 'q'), {}), 20740u);
  // Thinking in a 2048 context leaves no room: the floor.
  EXPECT_EQ(ask_source_budget(ask_settings("qwen3:14b", 2048, true), "why?", {}), 1500u);
  // Earlier turns cost their bytes and 40 each.
  EXPECT_EQ(ask_source_budget(ask_settings("qwen3:8b"), std::string(40, 'q'), {{"ab", "cde"}}), 20740u - 45u);
}

TEST(AskBudget, ReadingLineCountsExcerptsFilesAndRoundedWords) {
  // Gives exactly n words of one letter, so that the cases can sit right at the rounding limits.
  auto words = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "w ";
    return text;
  };
  // Below a thousand the count is rounded to tens, 994 to 990, and from there to hundreds, with
  // 1049 going down and 1050 up. A line holding just the bracketed ellipsis parts two excerpts of
  // one source, so "x" and the three-part text make four. Files are counted by distinct path, and
  // no sources at all still give one word, not zero.
  const struct {
    std::vector<AskSource> sources;
    std::string line;
  } cases[] = {
      {{{"/a.md", words(999)}}, "1 excerpt from 1 file, about 1000 words"},
      {{{"/a.md", words(994)}}, "1 excerpt from 1 file, about 990 words"},
      {{{"/a.md", words(1049)}}, "1 excerpt from 1 file, about 1000 words"},
      {{{"/a.md", words(1050)}}, "1 excerpt from 1 file, about 1100 words"},
      {{{"/a.md", "x"}, {"/a.md", std::string("one\n[\xE2\x80\xA6]\ntwo\n[\xE2\x80\xA6]\nthree")}},
       "4 excerpts from 1 file, about 10 words"},
      {{}, "0 excerpts from 0 files, about 1 word"},
      {{{"/src/a.rs", "fn a"}, {"/src/b.rs", "fn b"}, {"/README.md", "x"}, {"/notes.txt", "y"}},
       "Code question: 4 excerpts from 4 files, about 10 words"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(ask_reading_text(c.sources)), c.line);
}

TEST(CodeQuestions, ProgramSourcesAndQuestionsThatNameCode) {
  EXPECT_FALSE(is_program_source("CMakeLists.txt"));
  EXPECT_FALSE(is_program_source("Dockerfile"));
  EXPECT_FALSE(is_program_source("src/build.gradle"));
  EXPECT_FALSE(is_program_source("Config.JSON"));
  EXPECT_TRUE(is_program_source("src/main.rs"));

  // Half is enough to count as mostly code: two of four pass, and a fifth file that is no program
  // source tips it to two of five.
  const std::vector<AskSource> four = {{"a.rs", ""}, {"b.rs", ""}, {"README.md", ""}, {"notes.txt", ""}};
  EXPECT_TRUE(sources_mostly_code(four));
  std::vector<AskSource> five = four;
  five.push_back({"more.txt", ""});
  EXPECT_FALSE(sources_mostly_code(five));
  EXPECT_FALSE(sources_mostly_code({{"Makefile", ""}, {"LICENSE", ""}}));

  // A qualified name, a call, a program's file name, an inner capital as in getValue and an inner
  // underscore as in max_len each mark code. An underscore at the edge of a word does not, nor do
  // the capitals of XmlParser, getXMLNode and iPhone. The full stop after main.py does not hide
  // the file name.
  const struct {
    const char* question;
    bool code;
  } questions[] = {
      {"What does foo::bar do?", true}, {"Why is it slow?", false},   {"Who calls parse()?", true},
      {"Explain config.toml.", false},  {"Explain main.py.", true},    {"what is getValue", true},
      {"XmlParser", false},             {"getXMLNode", false},         {"iPhone", false},
      {"max_len", true},                {"_init and __x and a_", false},
  };
  for (const auto& q : questions) EXPECT_EQ(question_names_code(q.question), q.code) << q.question;
}

// A "what" word and a project word are wanted together, while "overview" and "which dependencies"
// pass as they stand. Japanese writes no spaces between words, so its words have to be found in
// the middle of a run of characters. The Greek pair shows the word-end rule outside Latin script:
// "τι" counts, but not as the start of "τιμή".
TEST(ProjectQuestions, WordsMatchAtWordStartsAndShortWordsAtWordEnds) {
  const struct {
    const char* question;
    bool wanted;
  } cases[] = {
      {"what does this repo do", true},
      {"what is the weather", false},
      {"give me an overview", true},
      {"which dependencies", true},
      {"what is in the report", false},      // "repo" followed by a letter
      {"what is this repository for", true},  // "repositor" is a stem
      {"whatever the project", false},        // "what" needs a word end
      {"explaining the folder", true},
      {"representation of the project", false},
      {"何ですか", false},  // A alone
      {"このプロジェクトは何ですか", true},
      {"τι κάνει ο φάκελος", true},
      {"τιμή του φάκελου", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wants_project_overview(c.question), c.wanted) << c.question;
  EXPECT_FALSE(text_has_any_word("report", project_words_project()));
  EXPECT_TRUE(text_has_any_word("repository", project_words_project()));
  EXPECT_TRUE(text_has_any_word("何ですか", project_words_what()));
}

}  // namespace
}  // namespace quendral
