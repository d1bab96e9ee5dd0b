/*
 * Checks how a file's syntax is picked from its path and a sample of its text. language_token
 * gives a name from fixed rules, and choose_syntax goes on to a real entry of the installed syntax
 * set, so the second test needs the syntax module beside the program.
 */
#include "app/viewer/choose_syntax.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(LanguageTokenTest, NamesExtensionsContentAndFirstLines) {
  struct Case {
    const char* path;
    const char* sample;
    std::optional<std::string_view> token;
  };
  // A plain extension settles the matter without the sample. An ambiguous one is decided by the
  // sample and may fall back to a default, as .pl does to perl, or to no token, as .pro does. A
  // file without an extension is judged by its first line: env and its options are skipped,
  // python3.12 loses its version, and byte order marks are passed over, even two.
  const Case cases[] = {
      {"/src/CMakeLists.txt", "", "cmake"},
      {"dir\\Makefile", "", "makefile"},      // the base name ends at either separator
      {"go.mod", "", "plaintext"},
      {"tool.jsx", "", "javascript"},
      {"x.CPP", "", "cpp"},
      {".pl", "use strict;", "perl"},         // a leading dot counts here
      {"lib.pl", "use strict;\n", "perl"},
      {"facts.pl", "fact(a).\n  :- initialization(main).\n", "prolog"},
      {"facts.pl", "", "perl"},               // nothing Prolog-like in an empty sample
      {"app.pro", "QT += core\n", std::nullopt},  // and the first line is not asked
      {"rules.pro", "a :- b.\n", "prolog"},
      {"prog.bas", "10 PRINT\n\n20 GOTO 10\n", "basic"},
      {"prog.bas", "", "vbnet"},
      {"calc.m", "function y = f(x)\n", "matlab"},
      {"view.m", "#import <UIKit/UIKit.h>\n", "objectivec"},
      {"boot.s", "movq %rsp, %rbp\n", "x86asm"},
      {"boot.s", "ldr r0, =msg\n", "armasm"},
      {"proof.v", "Theorem plus_0 : True.\n", "coq"},
      {"run", "#!/usr/bin/env -S python3 -u\n", "python"},
      {"run", "#!/usr/bin/python3.12\n", "python"},
      {"run", "#!/usr/bin/env\n", std::nullopt},
      {"run", "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version='1.0'?>", "xml"},
      {"page", "<!DOCTYPE html>\n", "xml"},
      {"page", "<htm", std::nullopt},
      {"notes", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_token(c.path, c.sample), c.token) << c.path << " " << c.sample;
}

TEST(ChooseSyntaxTest, TheSetsLookupThenTheTablesThenTheContent) {
  // Stops here with one clear message; without the module, the rows that expect a syntax would all
  // fail below.
  ASSERT_TRUE(syntax_for_file_name("x.py")) << "the syntax module is not found beside the test program";
  struct Case {
    const char* path;
    const char* sample;
    std::optional<std::string_view> syntax;
  };
  const Case cases[] = {
      {"SCRIPT.PY", "", "Python"},                     // the lower-cased extension
      {"/etc/CMakeLists.txt", "", "CMake"},            // the whole name
      {"run", "#!/usr/bin/env -S python3\n", "Python"},  // the interpreter
      {"lib.pl", "use strict;\n", "Perl"},              // an ambiguous extension's test
      {"notes.txt", "just words\n", std::nullopt},
      {"setup", "#!/bin/sh\necho hi\n", "Bash"},
  };
  for (const Case& c : cases) {
    const std::optional<Syntax> chosen = choose_syntax(c.path, c.sample);
    // The names are compared as optionals, so a row that expects no syntax fails if one is chosen.
    EXPECT_EQ(chosen ? std::optional<std::string_view>(chosen->name) : std::nullopt, c.syntax) << c.path;
  }
}

}  // namespace
}  // namespace quendral
