/*
 * Decides from file names and from the question's wording whether program code is meant. One test
 * counts the program source files among the sources; the other splits the question into words and
 * looks at the shape of each. Both rest on is_program_source, which narrows is_code_file by taking
 * away project files, build scripts and data formats.
 */
#include "core/meaning/code_questions.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/code/code_file.h"
#include "core/code/project_marker.h"
#include "core/text/letter_class.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// Compared with exact case, which is why both Makefile and makefile are listed; extensions are put
// in lower case before their comparison.
constexpr std::array<std::string_view, 16> kBuildFileNames = {
    "BUILD",    "Gemfile",   "Makefile",    "makefile",    "Rakefile",    "Justfile",      "justfile",
    "PKGBUILD", "APKBUILD",  "WORKSPACE",   "Dockerfile",  "GNUmakefile", "Vagrantfile",   "meson.build",
    "Containerfile", "CMakeLists.txt"};

constexpr std::array<std::string_view, 21> kNotSourceExtensions = {
    "mk",   "tf",   "yml",   "ini",   "cfg",   "css",   "nix",    "hcl",     "edn",    "json",   "yaml",
    "toml", "conf", "scss",  "less",  "jsonc", "json5", "cmake",  "gradle",  "gemspec", "podspec"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_question_separator(char32_t c) {
  // Dots, colons, parentheses and underscores do not split, so main.cpp, a::b and run() each stay
  // one word.
  return is_white_space(c) || c == '?' || c == '!' || c == ',' || c == ';' || c == '"' || c == '\'' || c == '`';
}

bool is_code_word_char(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_camel_case(const std::u32string& t) {
  if (t.size() < 4 || !is_lowercase(t[0])) return false;
  if (!std::all_of(t.begin(), t.end(), is_code_word_char)) return false;
  // Looks for two lowercase letters, an uppercase and a lowercase in a row: parseFile matches at
  // "seFi", while iPhone and getURL do not match.
  for (std::size_t i = 0; i + 3 < t.size(); ++i)
    if (is_lowercase(t[i]) && is_lowercase(t[i + 1]) && is_uppercase(t[i + 2]) && is_lowercase(t[i + 3]))
      return true;
  return false;
}

bool is_snake_case(const std::u32string& t) {
  if (t.size() < 3) return false;
  // The underscore needs a letter or digit on both sides: max_size matches, __init__ does not.
  for (std::size_t i = 1; i + 1 < t.size(); ++i)
    if (t[i] == '_' && is_code_word_char(t[i - 1]) && is_code_word_char(t[i + 1])) return true;
  return false;
}

bool token_names_code(std::string_view token) {
  while (!token.empty() && (token.back() == ':' || token.back() == '.')) token.remove_suffix(1);
  // Empty when the word was only dots and colons. Stripping them lets a file name that ends a
  // sentence still be recognised.
  if (token.empty()) return false;
  if (token.find("::") != std::string_view::npos) return true;
  const std::u32string points = to_code_points(token);
  if (is_camel_case(points) || is_snake_case(points)) return true;
  if (token.ends_with("()")) return true;
  return token.find('.') != std::string_view::npos && is_program_source(token);
}

}  // namespace

bool is_program_source(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  if (!is_code_file(path)) return false;
  if (is_project_marker(name)) return false;
  if (listed(kBuildFileNames, name)) return false;
  return !listed(kNotSourceExtensions, extension);
}

bool sources_mostly_code(const std::vector<AskSource>& sources) {
  std::size_t counted = 0;
  std::size_t code = 0;
  for (const AskSource& source : sources) {
    const std::filesystem::path last = source.path.filename();
    const std::string name = last.native();
    if (name.empty() || name == "." || name == "..") continue;
    // .gitignore and README are not counted, since neither has a dot after its first byte.
    if (name.find('.', 1) == std::string::npos) continue;
    ++counted;
    if (is_program_source(to_valid_utf8(source.path.native()))) ++code;
  }
  // Two of four counted sources are enough, one of three is not; with none counted the answer is
  // false.
  return code >= 1 && 2 * code >= counted;
}

bool question_names_code(std::string_view question) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= question.size();) {
    std::size_t length = 1;
    // The end of the question acts as one more separator, so its last word is tested too.
    bool separator = at == question.size();
    if (!separator) {
      const Utf8Sequence s = decode_utf8_at(question, at);
      // Bytes that do not decode are passed one at a time and stay part of the word.
      length = s.length == 0 ? 1 : s.length;
      separator = s.length != 0 && is_question_separator(s.code_point);
    }
    if (separator) {
      if (at > start && token_names_code(question.substr(start, at - start))) return true;
      start = at + length;
    }
    at += length;
  }
  return false;
}

}  // namespace quendral
