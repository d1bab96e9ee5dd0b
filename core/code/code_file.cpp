/*
 * Decides from the path alone, without opening the file, whether it names source code and how that
 * code writes comments. The last path component is first compared with a list of build file names,
 * then its final extension is lowered and looked up in a table of extensions grouped by comment
 * style. The style found steers the bracket scan in code_passages.cpp.
 */
#include "core/code/code_file.h"

#include "core/base/ascii_case.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace quendral {
namespace {

// Compared with case kept, and before any extension is looked at. That order is what lets
// "CMakeLists.txt" and "meson.build" count, since neither "txt" nor "build" stands in kFamilies.
constexpr std::string_view kBuildFiles[] = {
    "BUILD",   "Gemfile",    "Makefile", "makefile", "Rakefile",      "Justfile",      "justfile",       "PKGBUILD",
    "APKBUILD", "WORKSPACE", "Dockerfile", "GNUmakefile", "Vagrantfile", "meson.build", "Containerfile", "CMakeLists.txt"};

struct Family {
  CommentStyle style;
  std::initializer_list<std::string_view> extensions;
};

// The values follow the field order of CommentStyle, so a field added in the middle shifts the
// meaning of each constant here. Single quotes do not delimit strings in this style, so a Rust
// lifetime such as 'a opens nothing.
constexpr CommentStyle kC{true, false, false, false, false};
constexpr CommentStyle kScript{true, false, false, false, true};
constexpr CommentStyle kHash{false, true, false, false, true};
constexpr CommentStyle kDash{false, false, true, false, true};
constexpr CommentStyle kSemicolon{false, false, false, true, false};
// No comment marker is known for these languages: their comments are scanned like code, and only
// the strings are skipped.
constexpr CommentStyle kOther{false, false, false, false, true};

// Extensions must be in lower case and without the dot, because the lookup lowers the path's
// extension first. The first row that holds it wins.
const Family kFamilies[] = {
    {kC, {"rs", "c", "h", "cc", "cpp", "cxx", "hpp", "hh", "hxx", "m", "mm", "java", "kt", "kts", "scala", "sc",
          "swift", "go", "cs", "fs", "fsx", "dart", "zig", "groovy", "gradle", "proto", "d", "sol", "v", "glsl",
          "hlsl", "wgsl", "cu", "sv", "svh", "vh", "ino", "pde", "scad", "hx", "vala", "dts", "zon", "frag", "vert",
          "as", "sbt", "fsi"}},
    {kScript, {"js", "ts", "jsx", "mjs", "cjs", "tsx", "mts", "cts", "vue", "php", "css", "rex", "pli", "pl1", "prg",
               "json", "scss", "less", "rexx", "jsonc", "json5", "svelte"}},
    {kHash, {"py", "pyi", "rb", "sh", "bash", "zsh", "fish", "ksh", "pl", "pm", "r", "jl", "ex", "exs", "nim", "cr",
             "tcl", "ps1", "psm1", "yaml", "yml", "toml", "ini", "cfg", "conf", "cmake", "nix", "mk", "coffee", "gd",
             "awk", "sed", "rake", "gemspec", "podspec", "tf", "hcl", "tk", "nims", "psd1"}},
    {kDash, {"sql", "lua", "hs", "lhs", "elm", "ada", "adb", "ads", "vhd", "vhdl", "purs", "applescript"}},
    {kSemicolon, {"lisp", "lsp", "el", "clj", "cljs", "cljc", "edn", "scm", "ss", "rkt", "fnl", "asm", "s", "ahk",
                  "cl", "nasm"}},
    {kOther, {"erl", "hrl", "ml", "mli", "vb", "bas", "f90", "f", "pas", "pp", "cob", "cbl", "cpy", "for", "f77",
              "f95", "f03", "f08", "ftn", "dpr", "lpr", "dpk", "bi", "bat", "cmd", "mod", "def", "st", "pro", "sml",
              "sig", "inc", "vbs"}},
};

}  // namespace

std::optional<CommentStyle> is_code_file(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (std::find(std::begin(kBuildFiles), std::end(kBuildFiles), name) != std::end(kBuildFiles)) return kHash;
  // Only the last dot counts: "src/Main.RS" gives "rs", while "notes." and "README" give none. A
  // leading dot counts too, so ".rs" is taken as code.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  lower_ascii_in_place(extension);
  for (const Family& family : kFamilies)
    for (std::string_view e : family.extensions)
      if (e == extension) return family.style;
  return std::nullopt;
}

}  // namespace quendral
