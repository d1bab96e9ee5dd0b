/*
 * Builds the help on the query language as plain text lines from a fixed table. One pass turns
 * each pair of example and catalog key into an indented two-column row, looking its meaning up
 * with tr on the way.
 */
#include "app/ui/find_syntax.h"

#include <array>
#include <string>
#include <string_view>

#include "core/i18n/tr.h"

namespace quendral {

namespace {

struct SyntaxExample {
  std::string_view example;
  std::string_view meaning;  // the catalog key
};

constexpr std::array<SyntaxExample, 9> kSyntaxExamples{{
    {"foo bar", "syntax.both"},
    {"foo|bar", "syntax.either"},
    {"!foo", "syntax.not"},
    {"*.rs  a?c", "syntax.wildcards"},
    {"ext:rs;toml", "syntax.ext"},
    {"file: folder:", "syntax.kind"},
    {"src/ foo", "syntax.path"},
    {"case:", "syntax.case"},
    {"\"a b\"", "syntax.phrase"},
}};

// The longest example, "file: folder:", has 13 characters. One of more than 14 would make the
// unsigned subtraction in find_syntax_lines wrap around.
constexpr std::size_t kExampleField = 14;

}  // namespace

std::vector<term::Line> find_syntax_lines() {
  std::vector<term::Line> lines;
  lines.emplace_back(tr("help.syntax"));
  for (const SyntaxExample& e : kSyntaxExamples) {
    std::string line = "  ";
    line += e.example;
    line.append(kExampleField - e.example.size(), ' ');
    line += ' ';
    line += tr(e.meaning);
    lines.emplace_back(std::move(line));
  }
  lines.emplace_back(std::string());
  lines.emplace_back(tr("find.help_prefixes"));
  return lines;
}

}  // namespace quendral
