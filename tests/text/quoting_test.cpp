/*
 * Pins the quoting of words for a shell in two ways. Tables give the exact spelling expected, so
 * even another valid quoting of the same word fails them. A separate round trip hands quoted words
 * to a real shell through a pipe and compares what comes back, which shows that the POSIX spelling
 * means what it should.
 */
#include "core/text/quoting.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace quendral {
namespace {

TEST(ShellQuote, PlainWordsStayAsTheyAre) {
  for (const char* word : {"/home/user/notes.txt", "a-b_c.d", "1.2+rc,3:x", "user@host", "ABCxyz0189"})
    EXPECT_EQ(shell_quote(word), word);
}

TEST(ShellQuote, EverythingElseIsSingleQuoted) {
  // A quote cannot stand inside single quotes, so the POSIX form closes them, adds \' and opens
  // them again: it's becomes 'it'\''s'. The empty word needs its '' or the argument would vanish
  // from the command line.
  const struct {
    std::string word;
    const char* quoted;
  } cases[] = {
      {"", "''"},
      {"my file", "'my file'"},
      {"$HOME", "'$HOME'"},
      {"~/x", "'~/x'"},
      {"*.txt", "'*.txt'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"a\nb", "'a\nb'"},
      {"back\\slash", "'back\\slash'"},
      {"-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quote(c.word), c.quoted) << c.word;
}

// The shell itself must read each quoted word back as exactly that word.
TEST(ShellQuote, ShellReadsTheWordBack) {
  const std::string words[] = {"it's", "a b  c", "$(touch x)", "`id`", "!x", "\"q\"", "tab\there", "''", "\\"};
  for (const std::string& word : words) {
    // printf repeats its format for each argument, so two words that stay whole print as
    // word|word|. A word that split at its spaces would bring extra bars.
    const std::string command = "printf '%s|' " + shell_quote(word) + " " + shell_quote(word);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe) != nullptr) out += buf.data();
    ::pclose(pipe);
    EXPECT_EQ(out, word + "|" + word + "|") << word;
  }
}

// fish reads \\ and \' inside single quotes as escapes; every other shell
// (by the last part of its path, exactly "fish") gets the POSIX rules.
TEST(QuoteForUserShell, FishHasItsOwnEscapes) {
  // In fish a backslash goes before each backslash and quote inside the quotes: a\'b becomes
  // 'a\\\'b'.
  const struct {
    const char* shell;
    std::string word;
    const char* quoted;
  } cases[] = {
      {"/usr/local/bin/fish", "notes.txt", "notes.txt"},
      {"/usr/local/bin/fish", "my file", "'my file'"},
      {"/usr/local/bin/fish", "it's", "'it\\'s'"},
      {"/usr/local/bin/fish", "a\\b", "'a\\\\b'"},
      {"/usr/local/bin/fish", "a\\'b", "'a\\\\\\'b'"},
      {"fish", "", "''"},
      {"/usr/local/bin/fish", "\xC3\x84.txt", "'\xC3\x84.txt'"},
      {"/bin/sh", "it's", "'it'\\''s'"},
      {"", "notes.txt", "notes.txt"},
      {"", "a\\b", "'a\\b'"},
      {"/usr/bin/fish3", "it's", "'it'\\''s'"},
      {"/usr/bin/Fish", "it's", "'it'\\''s'"},
      {"/", "it's", "'it'\\''s'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_for_user_shell(c.shell, c.word), c.quoted) << c.shell << " " << c.word;
}

}  // namespace
}  // namespace quendral
