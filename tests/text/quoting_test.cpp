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

}  // namespace
}  // namespace quendral
