/*
 * Chooses a language for a file from its path and a sample of its text. language_token gives a
 * token by the special file names, then by the extension, with content tests for extensions that
 * languages share, and then by the first line. choose_syntax asks the syntax set first, by
 * extension and by whole name; failing that, it turns the token into an extension the set is asked
 * for, and last lets the content decide. The tables are constant and searched from the top, and
 * the tokens point to string literals, so they outlive the path and the sample.
 */
#include "app/viewer/choose_syntax.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/code/line_prefix.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// One row maps several exact spellings to one token. The comparison is case-sensitive, so each
// accepted spelling needs its own entry.
struct NamedToken {
  std::initializer_list<std::string_view> names;
  std::string_view token;
};

// Compared with the whole base name before its extension is looked at. That is why
// "CMakeLists.txt" gives "cmake" and not the "plaintext" of "txt", and why "go.mod" never reaches
// the content test for "mod".
const NamedToken kSpecialFileNames[] = {
    {{"Makefile", "makefile", "GNUmakefile", "Justfile", "justfile"}, "makefile"},
    {{"Dockerfile", "Containerfile"}, "dockerfile"},
    {{"CMakeLists.txt"}, "cmake"},
    {{"Rakefile", "Gemfile", "Vagrantfile"}, "ruby"},
    {{"BUILD", "WORKSPACE", "meson.build"}, "python"},
    {{"PKGBUILD", "APKBUILD", ".bashrc", ".bash_profile", ".profile", ".zshrc"}, "bash"},
    {{".vimrc"}, "vim"},
    {{".gitconfig", ".editorconfig"}, "ini"},
    {{".htaccess"}, "apache"},
    {{"nginx.conf"}, "nginx"},
    {{"go.mod", "go.sum"}, "plaintext"},
};

// Names stand here without a version, because first_line_token takes trailing digits and dots off
// before the search: "python3.11" is looked up as "python". An entry that ends in a digit would
// never be found.
const NamedToken kInterpreters[] = {
    {{"python"}, "python"},
    {{"node"}, "javascript"},
    {{"deno"}, "typescript"},
    {{"bash", "sh", "zsh", "ksh", "dash", "fish"}, "bash"},
    {{"perl"}, "perl"},
    {{"ruby"}, "ruby"},
    {{"php"}, "php"},
    {{"lua"}, "lua"},
    {{"tclsh", "wish"}, "tcl"},
    {{"Rscript"}, "r"},
    {{"awk", "gawk"}, "awk"},
    {{"pwsh"}, "powershell"},
    {{"julia"}, "julia"},
    {{"elixir"}, "elixir"},
    {{"escript"}, "erlang"},
    {{"runhaskell"}, "haskell"},
    {{"ocaml"}, "ocaml"},
    {{"make"}, "makefile"},
};

// Each language's extensions, separated by single spaces; the first row
// that lists an extension decides.
struct LanguageExtensions {
  std::string_view token;
  // Written in lower case, since the extension compared with them has been lower-cased.
  std::string_view extensions;
};

// Extensions listed in kAmbiguous are decided before this table is searched, so a row for one of
// them here would have no effect.
const LanguageExtensions kLanguageExtensions[] = {
    {"actionscript", "as"},
    {"ada", "ada adb ads"},
    {"applescript", "applescript"},
    {"arduino", "ino"},
    {"asciidoc", "adoc asciidoc"},
    {"autohotkey", "ahk"},
    {"autoit", "au3"},
    {"awk", "awk"},
    {"bash", "sh bash zsh ksh fish"},
    {"brainfuck", "bf"},
    {"c", "c"},
    {"capnproto", "capnp"},
    {"clojure", "clj cljs cljc edn"},
    {"cmake", "cmake"},
    {"cobol", "cob cbl cpy cobol"},
    {"coffeescript", "coffee cson"},
    {"cpp", "cc cpp cxx c++ hpp hh hxx h++ h cu"},
    {"crystal", "cr"},
    {"csharp", "cs csx"},
    {"css", "css"},
    {"d", "d"},
    {"dart", "dart"},
    {"delphi", "pas dpr dpk lpr dfm"},
    {"diff", "diff patch"},
    {"django", "jinja j2"},
    {"dns", "zone"},
    {"dockerfile", "dockerfile containerfile"},
    {"dos", "bat cmd"},
    {"dts", "dts dtsi"},
    {"elixir", "ex exs"},
    {"elm", "elm"},
    {"erb", "erb"},
    {"erlang", "erl hrl"},
    {"fortran", "f for f77 f90 f95 f03 f08 ftn fpp"},
    {"fsharp", "fsx fsi"},
    {"gcode", "gcode"},
    {"gherkin", "feature"},
    {"glsl", "glsl vert frag geom comp"},
    {"go", "go"},
    {"gradle", "gradle"},
    {"graphql", "graphql gql"},
    {"groovy", "groovy gvy"},
    {"haml", "haml"},
    {"handlebars", "hbs handlebars"},
    {"haskell", "hs lhs"},
    {"haxe", "hx"},
    {"http", "http"},
    {"ini", "ini cfg toml"},
    {"java", "java"},
    {"javascript", "js jsx mjs cjs"},
    {"json", "json jsonc json5 geojson ipynb"},
    {"julia", "jl"},
    {"kotlin", "kt kts"},
    {"latex", "tex ltx sty"},
    {"less", "less"},
    {"lisp", "lisp lsp el"},
    {"llvm", "ll"},
    {"lua", "lua"},
    {"makefile", "mk mak make"},
    {"markdown", "md markdown mdx"},
    {"mathematica", "wl"},
    {"nim", "nim nims"},
    {"nix", "nix"},
    {"nsis", "nsi nsh"},
    {"objectivec", "mm"},
    {"ocaml", "ml mli"},
    {"openscad", "scad"},
    {"perl", "pm"},
    {"php", "php phtml"},
    {"plaintext", "txt text"},
    {"powershell", "ps1 psm1 psd1"},
    {"processing", "pde"},
    {"properties", "properties"},
    {"protobuf", "proto"},
    {"purebasic", "pb pbi"},
    {"python", "py pyi pyw"},
    {"qml", "qml"},
    {"r", "r"},
    {"reasonml", "re rei"},
    {"ruby", "rb rake gemspec podspec ru"},
    {"rust", "rs"},
    {"sas", "sas"},
    {"scala", "scala sc sbt"},
    {"scheme", "scm ss sld rkt"},
    {"scilab", "sci sce"},
    {"scss", "scss"},
    {"smali", "smali"},
    {"smalltalk", "st"},
    {"sml", "sml sig"},
    {"solidity", "sol"},
    {"sql", "sql"},
    {"stata", "ado"},
    {"stylus", "styl"},
    {"svelte", "svelte"},
    {"swift", "swift"},
    {"tcl", "tcl tk"},
    {"terraform", "tf tfvars hcl"},
    {"thrift", "thrift"},
    {"twig", "twig"},
    {"typescript", "ts tsx mts cts"},
    {"vala", "vala"},
    {"vbnet", "vb bi"},
    {"vbscript", "vbs"},
    {"verilog", "sv svh vh"},
    {"vhdl", "vhd vhdl"},
    {"vim", "vim"},
    {"wasm", "wat wast"},
    {"x86asm", "asm nasm"},
    {"xml", "xml xsd xsl xslt svg plist rss atom xaml csproj vbproj fsproj vcxproj props targets resx wsdl kml gpx vue"},
    {"xquery", "xq xquery"},
    {"yaml", "yaml yml"},
    {"zig", "zig zon"},
};

// The extension the set is asked for a token's syntax.
struct HighlighterExtension {
  std::string_view token;
  std::string_view extension;
};

// A token without a row, such as "prolog", "basic" or "coq", gives no syntax by this way, and
// choose_syntax goes on to the content. An entry need not be a real extension: "Dockerfile" and
// "nginx.conf" are whole names, which syntax_for_extension tries after the "*.ext" form.
const HighlighterExtension kHighlighterExtensions[] = {
    {"actionscript", "as"},
    {"ada", "adb"},
    {"applescript", "applescript"},
    {"asciidoc", "adoc"},
    {"awk", "awk"},
    {"bash", "sh"},
    {"c", "c"},
    {"clojure", "clj"},
    {"cmake", "cmake"},
    {"coffeescript", "coffee"},
    {"cpp", "cpp"},
    {"crystal", "cr"},
    {"csharp", "cs"},
    {"css", "css"},
    {"d", "d"},
    {"dart", "dart"},
    {"delphi", "pas"},
    {"diff", "diff"},
    {"django", "j2"},
    {"dockerfile", "Dockerfile"},
    {"dos", "bat"},
    {"elixir", "ex"},
    {"elm", "elm"},
    {"erb", "erb"},
    {"erlang", "erl"},
    {"fortran", "f90"},
    {"fsharp", "fsx"},
    {"glsl", "glsl"},
    {"go", "go"},
    {"gradle", "gradle"},
    {"graphql", "graphql"},
    {"groovy", "groovy"},
    {"haml", "haml"},
    {"haskell", "hs"},
    {"http", "http"},
    {"ini", "ini"},
    {"java", "java"},
    {"javascript", "js"},
    {"json", "json"},
    {"julia", "jl"},
    {"kotlin", "kt"},
    {"latex", "tex"},
    {"less", "less"},
    {"lisp", "lisp"},
    {"llvm", "ll"},
    {"lua", "lua"},
    {"makefile", "mk"},
    {"markdown", "md"},
    {"matlab", "matlab"},
    {"nginx", "nginx.conf"},
    {"nim", "nim"},
    {"nix", "nix"},
    {"nsis", "nsi"},
    {"objectivec", "m"},
    {"ocaml", "ml"},
    {"perl", "pl"},
    {"php", "php"},
    {"properties", "properties"},
    {"protobuf", "proto"},
    {"puppet", "pp"},
    {"python", "py"},
    {"qml", "qml"},
    {"r", "r"},
    {"ruby", "rb"},
    {"rust", "rs"},
    {"scala", "scala"},
    {"scheme", "rkt"},
    {"scss", "scss"},
    {"sml", "sml"},
    {"solidity", "sol"},
    {"sql", "sql"},
    {"stylus", "styl"},
    {"svelte", "svelte"},
    {"swift", "swift"},
    {"tcl", "tcl"},
    {"terraform", "tf"},
    {"twig", "twig"},
    {"typescript", "ts"},
    {"verilog", "v"},
    {"vhdl", "vhd"},
    {"vim", "vim"},
    {"x86asm", "asm"},
    {"xml", "xml"},
    {"yaml", "yaml"},
    {"zig", "zig"},
    {"apache", "htaccess"},
};

// Extensions that do not settle the language by themselves. choose_syntax does not ask the set for
// them by extension, and language_token hands them to ambiguous_token. A new entry needs a branch
// there too: without one it gets no token at all, not even from the first line.
constexpr std::string_view kAmbiguous[] = {"s", "v", "m", "pl", "pp", "fs", "cl", "mod", "def", "pro", "inc", "bas"};

// A case-sensitive search anywhere in the text, which is why some tests list both "begin" and
// "BEGIN". A space at the end of a needle counts: "unit " does not match "units".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

bool is_ambiguous(std::string_view extension) {
  return std::find(std::begin(kAmbiguous), std::end(kAmbiguous), extension) != std::end(kAmbiguous);
}

// The first five non-blank lines of a BASIC listing begin with a digit.
bool numbered_lines(std::string_view sample) {
  int seen = 0;
  std::size_t start = 0;
  while (start <= sample.size() && seen < 5) {
    std::size_t end = sample.find('\n', start);
    // Without a final line feed the last line ends with the sample; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string_view::npos) end = sample.size();
    const std::string_view line = trim_white_space(sample.substr(start, end - start));
    if (!line.empty()) {
      if (line.front() < '0' || line.front() > '9') return false;
      ++seen;
    }
    start = end + 1;
  }
  // Fewer than five lines are enough: "10 PRINT", a blank line and "20 GOTO 10" count as numbered.
  // A sample with no text at all does not, so an empty "bas" file is taken as "vbnet".
  return seen > 0;
}

// The content tests of the extensions that several languages share.
std::optional<std::string_view> ambiguous_token(std::string_view extension, std::string_view s) {
  if (extension == "pl") {
    // Signs of Perl overrule a line that starts with ":-", but not the module directives tested
    // next: a sample with both "sub " and ":- module" is "prolog". Without any sign the answer is
    // "perl".
    if (!contains_any(s, {"use strict", "my $", "sub ", "#!/"}) && any_line_starts_with(s, {":-"})) return "prolog";
    if (contains_any(s, {":- module", ":- use_module"})) return "prolog";
    return "perl";
  }
  if (extension == "pp")
    return contains_any(s, {"unit ", "program ", "begin", "procedure ", "uses ", "UNIT ", "PROGRAM "}) ? "delphi"
                                                                                                        : "puppet";
  if (extension == "fs")
    return contains_any(s, {"#version", "gl_FragColor", "uniform ", "void main"}) ? "glsl" : "fsharp";
  if (extension == "cl") return contains_any(s, {"__kernel", "kernel void", "__global"}) ? "c" : "lisp";
  if (extension == "mod" || extension == "def") {
    if (contains_any(s, {"MODULE "})) return "delphi";
    // No token here is a final answer, as language_token returns it without looking at the first
    // line.
    return std::nullopt;
  }
  if (extension == "pro") {
    // Tested before the Prolog signs, so that a project file that happens to contain ":-" still
    // gets no token.
    if (contains_any(s, {"SOURCES", "HEADERS", "QT +=", "TEMPLATE", "CONFIG +="})) return std::nullopt;
    if (contains_any(s, {":-", "?-"})) return "prolog";
    return std::nullopt;
  }
  if (extension == "inc") {
    // The PHP openings come first because "function " is also a sign of "delphi" in the next test;
    // a PHP file that defines a function would otherwise be taken for it.
    if (contains_any(s, {"<?php", "<?="})) return "php";
    if (contains_any(s, {"procedure ", "function ", "begin", "PROCEDURE ", "BEGIN"})) return "delphi";
    if (contains_any(s, {"mov ", "MOV ", "db ", "equ ", "EQU ", "%define", "%macro"})) return "x86asm";
    return std::nullopt;
  }
  if (extension == "bas") return numbered_lines(s) ? "basic" : "vbnet";
  if (extension == "m") {
    // The directives go before the "matlab" tests, whose line starts are loose: any line beginning
    // with "end" or "%" is enough for them. A sample with none of the signs is "objectivec".
    if (contains_any(s, {"@interface", "@implementation", "#import", "#include", "@end"})) return "objectivec";
    if (any_line_starts_with(s, {"function ", "%", "end"})) return "matlab";
    if (contains_any(s, {"disp(", "zeros(", "fprintf("})) return "matlab";
    return "objectivec";
  }
  if (extension == "s") {
    // The x86 registers are tested first because later signs are not exclusive: a sample with both
    // "%rax" and "syscall" must give "x86asm", not "mipsasm". The same token is the answer when no
    // test matches.
    if (contains_any(s, {"%eax", "%rax", "%rsp", "%esp", "movl", "movq", "pushq", " rax", " eax", " rsp", " rbp",
                         " esp", " ebp", "qword", "dword"}))
      return "x86asm";
    if (contains_any(s, {"$sp", "$ra", "addiu", "$t0", "$a0", "syscall"})) return "mipsasm";
    if (contains_any(s, {"ldr ", "str ", "bl ", "bx ", " x0", " r0", " w0", "adrp", ".arm", ".thumb"})) return "armasm";
    return "x86asm";
  }
  if (extension == "v")
    return contains_any(s, {"Theorem ", "Lemma ", "Proof.", "Qed.", "Require Import", "Inductive "}) ? "coq"
                                                                                                      : "verilog";
  return std::nullopt;
}

// Taking the table by reference lets the compiler deduce its length, so one function serves both
// tables. The first row with an equal name wins.
template <std::size_t N>
std::optional<std::string_view> token_of_name(const NamedToken (&table)[N], std::string_view name) {
  for (const NamedToken& row : table)
    for (std::string_view n : row.names)
      if (n == name) return row.token;
  return std::nullopt;
}

// The first line of the sample: its "#!" interpreter, or an XML, HTML or
// PHP opening.
std::optional<std::string_view> first_line_token(std::string_view sample) {
  while (sample.starts_with("\xEF\xBB\xBF")) sample.remove_prefix(3);
  const std::size_t newline = sample.find('\n');
  // Without a line feed the position is npos, and the whole sample is the line.
  std::string_view line = sample.substr(0, newline);
  if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  line = trim_white_space(line);
  if (line.empty()) return std::nullopt;
  if (line.starts_with("#!")) {
    // An example: "#!/usr/bin/env -S python3.11 -u" splits into four words. The first ends in
    // "env", so the option "-S" is skipped and "python3.11" is taken; it loses its digits and dots
    // and finds "python". A line of "#!" alone, or "env" with nothing but options after it, gives
    // no token.
    const std::vector<std::string_view> words = split_at_white_space(line.substr(2));
    if (words.empty()) return std::nullopt;
    const std::size_t slash = words[0].rfind('/');
    std::string_view interpreter = slash == std::string_view::npos ? words[0] : words[0].substr(slash + 1);
    if (interpreter == "env") {
      std::size_t next = 1;
      while (next < words.size() && words[next].starts_with('-')) ++next;
      if (next >= words.size()) return std::nullopt;
      interpreter = words[next];
    }
    while (!interpreter.empty() &&
           ((interpreter.back() >= '0' && interpreter.back() <= '9') || interpreter.back() == '.'))
      interpreter.remove_suffix(1);
    return token_of_name(kInterpreters, interpreter);
  }
  const std::string lowered = ascii_lower(line);
  // Five is the length of the shortest openings tested below, "<?php", "<?xml" and "<html".
  if (lowered.size() < 5) return std::nullopt;
  if (lowered.starts_with("<?php")) return "php";
  if (lowered.starts_with("<?xml")) return "xml";
  // HTML shares the "xml" token. The line has been lower-cased, so "<!DOCTYPE HTML>" matches as
  // well.
  if (lowered.size() >= 14 && lowered.starts_with("<!doctype html")) return "xml";
  if (lowered.starts_with("<html")) return "xml";
  return std::nullopt;
}

// The set's syntax for an extension: a name pattern "*.ext", else a whole
// name equal to it or to it with a dot before (the set knows ".htaccess"
// by that name).
std::optional<Syntax> syntax_for_extension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  // The set is asked by file name, so a made-up stem is put before the extension: "rs" is looked
  // up as "x.rs".
  if (auto syntax = syntax_for_file_name("x." + std::string(extension))) return syntax;
  if (auto syntax = syntax_for_whole_name(extension)) return syntax;
  return syntax_for_whole_name("." + std::string(extension));
}

// The path read in two ways. choose_syntax asks the set with file_name and extension, which split
// at "/" alone; language_token uses the base pair, which splits at "\" too. For ".bashrc" the
// extension is empty, but the base extension is "bashrc". Both views point into the path and must
// not outlive it.
struct Names {
  std::string_view file_name;  // empty when the path has none
  std::string extension;       // of the file name, lower-cased; empty when none
  std::string_view base_name;
  std::optional<std::string> base_extension;  // a leading dot counts; lower-cased
};

Names names_of(std::string_view path) {
  Names n;
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path that ends in ".." or in "/" names no file, so file_name stays empty, and the extension
  // with it.
  if (last != "..") n.file_name = last;
  const std::size_t dot = n.file_name.rfind('.');
  // A dot at the very start marks a hidden file, not an extension: "Main.RS" gives "rs", ".vimrc"
  // nothing.
  if (dot != std::string_view::npos && dot != 0) n.extension = ascii_lower(n.file_name.substr(dot + 1));
  const std::size_t separator = path.find_last_of("/\\");
  n.base_name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const std::size_t base_dot = n.base_name.rfind('.');
  // A dot at the end gives no base extension: "notes." is left to the first line.
  if (base_dot != std::string_view::npos && base_dot + 1 < n.base_name.size())
    n.base_extension = ascii_lower(n.base_name.substr(base_dot + 1));
  return n;
}

}  // namespace

std::optional<std::string_view> language_token(std::string_view path, std::string_view sample) {
  const Names n = names_of(path);
  if (auto token = token_of_name(kSpecialFileNames, n.base_name)) return token;
  if (n.base_extension) {
    const std::string& extension = *n.base_extension;
    // An ambiguous extension ends the search here, with or without a token. An extension that no
    // row lists falls through instead, so "run.local" starting with "#!/bin/sh" still gives
    // "bash".
    if (is_ambiguous(extension)) return ambiguous_token(extension, sample);
    for (const LanguageExtensions& row : kLanguageExtensions)
      for (std::string_view e : split_at_white_space(row.extensions))
        if (e == extension) return row.token;
  }
  return first_line_token(sample);
}

std::optional<Syntax> choose_syntax(std::string_view path, std::string_view sample) {
  // A syntax named "Plain Text" is no syntax, and ends the choice all the same.
  auto unless_plain = [](std::optional<Syntax> syntax) {
    if (syntax && syntax->name == "Plain Text") return std::optional<Syntax>();
    return syntax;
  };
  const Names n = names_of(path);
  // Shared extensions are skipped because the set, asked by name alone, could not take the sample
  // into account; they get their chance through language_token below. An extension the set does
  // not know goes on to the next step too.
  if (!n.extension.empty() && !is_ambiguous(n.extension))
    if (auto syntax = syntax_for_extension(n.extension)) return unless_plain(syntax);
  // Names without a usable extension, such as "Makefile" or ".bashrc", are asked for as they stand
  // before the token is tried.
  if (auto syntax = syntax_for_whole_name(n.file_name)) return unless_plain(syntax);
  if (std::optional<std::string_view> token = language_token(path, sample)) {
    for (const HighlighterExtension& row : kHighlighterExtensions)
      if (row.token == *token) {
        if (auto syntax = syntax_for_extension(row.extension)) return unless_plain(syntax);
        // A token has one row, so the search stops even when the set has no syntax for its
        // extension; the content then decides.
        break;
      }
  }
  // A second view, so that a leading UTF-8 byte order mark can be dropped before the content is
  // examined, without touching the sample.
  std::string_view rest = sample;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  return unless_plain(syntax_for_content(rest));
}

}  // namespace quendral
