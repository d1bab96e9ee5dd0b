/*
 * Decides whether rows made by an earlier reader must be made again, and queues their files if so.
 * A stored mark is compared with the program's; on a mismatch the files are found by path suffix,
 * their text state is reset to NULL, and the new mark is written last. The remaining functions
 * build suffix lists from the tables below. Marks are compared and written under the store lock.
 */
#include "core/store/version_marks.h"

#include <array>
#include <optional>

#include "core/store/vector_commit.h"

namespace quendral {
namespace {

// The array sizes here are written by hand: one too small does not compile, and one too large
// leaves empty entries, which would become the suffix "." in append_dotted.
constexpr std::array<std::string_view, 14> kDiagramExtensions{
    "drawio", "dio", "mmd", "mermaid", "dot", "gv", "puml", "plantuml", "pu", "iuml", "wsd", "md", "markdown", "mdx"};

constexpr std::array<std::string_view, 171> kCodeExtensions{
    "rs", "c", "h", "cc", "cpp", "cxx", "hpp", "hh", "hxx", "m", "mm", "java", "kt", "kts", "scala", "sc", "swift",
    "go", "cs", "fs", "fsx", "dart", "zig", "groovy", "gradle", "proto", "d", "sol", "v", "glsl", "hlsl", "wgsl",
    "cu", "sv", "svh", "vh", "ino", "pde", "scad", "hx", "vala", "dts", "zon", "frag", "vert", "as", "sbt", "fsi",
    "js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts", "svelte", "vue", "php", "json", "jsonc", "json5", "css",
    "scss", "less", "rexx", "rex", "pli", "pl1", "prg", "py", "pyi", "rb", "sh", "bash", "zsh", "fish", "ksh", "pl",
    "pm", "r", "jl", "ex", "exs", "nim", "cr", "tcl", "ps1", "psm1", "yaml", "yml", "toml", "ini", "cfg", "conf",
    "cmake", "nix", "mk", "coffee", "gd", "awk", "sed", "rake", "gemspec", "podspec", "tf", "hcl", "tk", "nims",
    "psd1", "sql", "lua", "hs", "lhs", "elm", "ada", "adb", "ads", "vhd", "vhdl", "purs", "applescript", "lisp",
    "lsp", "el", "clj", "cljs", "cljc", "edn", "scm", "ss", "rkt", "fnl", "asm", "s", "ahk", "cl", "nasm", "erl",
    "hrl", "ml", "mli", "vb", "bas", "f90", "f", "pas", "pp", "cob", "cbl", "cpy", "for", "f77", "f95", "f03", "f08",
    "ftn", "dpr", "lpr", "dpk", "bi", "bat", "cmd", "mod", "def", "st", "pro", "sml", "sig", "inc", "vbs"};

constexpr std::array<std::string_view, 16> kBuildFiles{
    "Makefile", "makefile", "GNUmakefile", "Dockerfile", "Containerfile", "CMakeLists.txt", "Rakefile", "Gemfile",
    "Justfile", "justfile", "Vagrantfile", "BUILD", "WORKSPACE", "meson.build", "PKGBUILD", "APKBUILD"};

// These also stand in kCodeExtensions, so the two lists overlap.
constexpr std::array<std::string_view, 50> kAddedCodeExtensions{
    "sv", "svh", "vh", "ino", "pde", "scad", "hx", "vala", "dts", "zon", "frag", "vert", "as", "sbt", "fsi", "rexx",
    "rex", "pli", "pl1", "prg", "tk", "nims", "psd1", "applescript", "ahk", "cl", "nasm", "cob", "cbl", "cpy", "for",
    "f77", "f95", "f03", "f08", "ftn", "dpr", "lpr", "dpk", "bi", "bat", "cmd", "mod", "def", "st", "pro", "sml",
    "sig", "inc", "vbs"};

constexpr std::array<std::string_view, 18> kChessCompanions{"sg4", "sn4", "sg5", "sn5", "cbg", "cba",
                                                            "cbp", "cbt", "cbc", "cbs", "cbe", "cbj",
                                                            "cbtt", "cbm", "cbb", "cbgi", "cbpi", "cbl"};

// A mark read as a number: one optional "+", then digits, fitting 32 bits.
std::optional<std::uint64_t> mark_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // "+12" gives 12; "+", "-1" and "4294967296" give no number.
    if (value > 4294967295ULL) return std::nullopt;
  }
  return value;
}

template <std::size_t N>
void append_dotted(std::vector<std::string>& out, const std::array<std::string_view, N>& extensions) {
  for (std::string_view e : extensions) out.push_back("." + std::string(e));
}

// Resets the files whose path ends in `suffix`; their `files` rows stay, with NULL marking the
// work to be done again. LIKE by default ignores ASCII case in SQLite, so ".md" also finds "A.MD",
// and a "%" or "_" inside a suffix would act as a wildcard.
Status queue_suffix(StoreConnection& connection, const std::string& suffix, bool drop_text) {
  const std::string pattern = "%" + suffix;
  if (drop_text) {
    // `text` and `chunks` hold no path, so their rows are found through the ids in `files`.
    auto text = connection.cached("DELETE FROM text WHERE rowid IN (SELECT id FROM files WHERE path LIKE ?1)");
    if (!text) return text.error();
    if (Status done = text->bind_text(1, pattern).run(); !done) return done;
    auto chunks = connection.cached("DELETE FROM chunks WHERE file IN (SELECT id FROM files WHERE path LIKE ?1)");
    if (!chunks) return chunks.error();
    if (Status done = chunks->bind_text(1, pattern).run(); !done) return done;
  }
  auto update = connection.cached("UPDATE files SET has_text = NULL, embedded = NULL WHERE path LIKE ?1");
  if (!update) return update.error();
  return update->bind_text(1, pattern).run();
}

}  // namespace

bool version_mark_matches(std::string_view stored, std::string_view program) {
  if (stored == program) return true;
  const auto old_number = mark_number(stored);
  const auto new_number = mark_number(program);
  // Stored "12" holds against program "9", but "9" does not hold against "12". "+3" and "3" do not
  // match either: their bytes differ and neither number is greater.
  return old_number && new_number && *old_number > *new_number;
}

Status apply_version_mark(SearchStore& store, std::string_view key, std::string_view mark,
                          const std::vector<std::string>& suffixes, bool drop_text) {
  auto connection = lock_store(store);
  // With no stored value the comparison is made with "", which matches no mark but an empty one.
  if (version_mark_matches(store_meta_get(*connection, key).value_or(""), mark)) return {};
  auto body = [&](StoreConnection& c) -> Status {
    for (const std::string& suffix : suffixes)
      if (Status done = queue_suffix(c, suffix, drop_text); !done) return done;
    // Written after all the suffixes have succeeded, so that a failure leaves the old mark and the
    // next call does the work again.
    return store_meta_set(c, key, mark);
  };
  // Dropping text also deletes `chunks` rows, so the in-memory index has to be cleared with the
  // commit or it could still hold vectors of deleted rows. The other branch leaves `chunks` alone
  // and needs only a plain commit.
  if (drop_text) return in_vector_transaction(store, *connection, SignIndexChange::Clear, body);
  return in_transaction(*connection, body);
}

Status apply_large_readers_setting(SearchStore& store, std::uint64_t limit) {
  auto connection = lock_store(store);
  if (version_mark_matches(store_meta_get(*connection, "readers.large").value_or(""), "1")) return {};
  // Strictly larger than `limit`: a file of exactly that size is left alone. Rows where has_text
  // is already NULL do not match, so running this again after a failed mark write does no harm.
  auto update = connection->cached("UPDATE files SET has_text = NULL WHERE has_text = 0 AND size > ?1");
  if (!update) return update.error();
  if (Status done = update->bind_int(1, static_cast<std::int64_t>(limit)).run(); !done) return done;
  return store_meta_set(*connection, "readers.large", "1");
}

std::vector<std::string> extension_patterns(const std::vector<std::string_view>& extensions) {
  std::vector<std::string> out;
  out.reserve(extensions.size());
  for (std::string_view e : extensions) out.push_back("." + std::string(e));
  return out;
}

std::vector<std::string> added_code_extension_patterns() {
  std::vector<std::string> out;
  append_dotted(out, kAddedCodeExtensions);
  return out;
}

std::vector<std::string> chess_companion_patterns() {
  std::vector<std::string> out;
  append_dotted(out, kChessCompanions);
  return out;
}

std::vector<std::string> code_reader_patterns() {
  std::vector<std::string> out;
  out.reserve(kDiagramExtensions.size() + kCodeExtensions.size() + kBuildFiles.size());
  append_dotted(out, kDiagramExtensions);
  append_dotted(out, kCodeExtensions);
  // The slash makes the name match a whole last path component: "/src/Makefile" is found,
  // "/src/OldMakefile" is not.
  for (std::string_view name : kBuildFiles) out.push_back("/" + std::string(name));
  return out;
}

}  // namespace quendral
