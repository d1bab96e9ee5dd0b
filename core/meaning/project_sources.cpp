/*
 * Gathers the texts that describe a project as a whole, within a byte budget: its README, a folder
 * tree with a code map if there is one, its manifests and a documentation page.
 * ask_project_sources first finds the candidates, then adds them in order of importance through
 * add_overview_source, which cuts each text and lowers the shared remainder, so later sources get
 * what earlier ones left. The folder walk does not follow links, and file reads refuse them.
 */
#include "core/meaning/project_sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/code/project_overview.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Serves twice: no source is added once less than this remains, and no cap is set below it, so
// small budgets still give usable pieces.
constexpr std::uint64_t kLeastSource = 200;
// Applied while reading, before sorting, so in a larger folder the order of the directory decides
// which entries are seen.
constexpr std::size_t kMostEntries = 2000;
constexpr std::size_t kLinesPerFolder = 40;
constexpr std::uint64_t kMostGitignore = std::uint64_t{1} << 20;

constexpr std::array<std::string_view, 20> kManifestNames = {
    "go.mod",       "pom.xml",       "Gemfile",       "mix.exs",        "setup.py",      "setup.cfg",  "deno.json",
    "flake.nix",    "Cargo.toml",    "stack.yaml",    "meson.build",    "DESCRIPTION",   "package.json",
    "build.gradle", "pubspec.yaml",  "composer.json", "Package.swift",  "pyproject.toml", "CMakeLists.txt",
    "build.gradle.kts"};
constexpr std::array<std::string_view, 6> kManifestEndings = {".csproj", ".fsproj", ".vbproj",
                                                              ".cabal",  ".gemspec", ".nimble"};
// In order of preference: the first page that opens is taken and the rest are not tried.
constexpr std::array<std::string_view, 4> kDocPages = {"docs/README.md", "docs/index.md", "doc/README.md",
                                                       "doc/index.md"};

bool is_manifest_name(std::string_view name) {
  if (std::find(kManifestNames.begin(), kManifestNames.end(), name) != kManifestNames.end()) return true;
  return std::any_of(kManifestEndings.begin(), kManifestEndings.end(),
                     [&](std::string_view end) { return name.ends_with(end); });
}

// Cuts at the last dot only: "README.md" gives "README", but "README.en.md" gives "README.en",
// which is no README stem. A name whose only dot comes first stays whole.
std::string stem_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_readme_stem(const std::string& stem) {
  static constexpr std::string_view kReadme = "readme";
  if (stem.size() != kReadme.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    char c = stem[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kReadme[i]) return false;
  }
  return true;
}

// The bytes of a regular file that is no link, at most `limit`; none for
// anything else, so that a link out of the project or a pipe is never read.
std::optional<std::string> read_plain_file(const std::filesystem::path& path, std::uint64_t limit) {
  Result<RegularFile> file = open_regular(path.native(), RegularFileLinks::Refuse);
  if (!file) return std::nullopt;
  // With a limit of 0 the buffer is empty and the call merely tells whether the file opens, which
  // the search for a documentation page uses. The resize below drops the part of the buffer that
  // was not filled.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(limit, file->size() + 1)), '\0');
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  return bytes;
}

// A folder of the project that is itself no link.
bool is_plain_folder(const std::filesystem::path& path) {
  struct stat status {};
  // lstat looks at the link itself, so a link to a folder does not count as one.
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool left_out(const std::string& name, const std::vector<std::string>& leave_out) {
  return std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end();
}

}  // namespace

std::vector<ProjectEntry> list_folder_sorted(const std::filesystem::path& folder) {
  std::vector<ProjectEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (entries.size() < kMostEntries) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ProjectEntry e{folder / std::string(name), entry->d_type == DT_DIR};
    // Some file systems do not report a type in the directory entry and need this extra lookup. A
    // link is no folder in either case, so the tree walk cannot leave the project or run in
    // circles through one.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      e.is_folder = ::lstat(e.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  // Folders come first, then paths in order, so the tree and the choice of README do not depend on
  // the order readdir gives.
  std::sort(entries.begin(), entries.end(), [](const ProjectEntry& a, const ProjectEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    return a.path.compare(b.path) < 0;
  });
  return entries;
}

void list_project_tree(const std::filesystem::path& folder, std::size_t depth, const std::vector<std::string>& leave_out,
                       std::string& tree, std::vector<std::filesystem::path>& manifests) {
  std::vector<ProjectEntry> entries = list_folder_sorted(folder);
  std::erase_if(entries, [&](const ProjectEntry& e) {
    const std::string name = e.path.filename().native();
    return name.empty() || name == "." || name == ".." || name.starts_with('.') || left_out(name, leave_out);
  });
  // Done before the depth test, so folders at depth 2 add manifests but no tree lines:
  // a/b/Cargo.toml is found, while the tree stops at "a/" and "b/".
  for (const ProjectEntry& e : entries)
    if (!e.is_folder && is_manifest_name(e.path.filename().native())) manifests.push_back(e.path);
  if (depth >= 2) return;
  const std::string indent(2 * (depth + 1), ' ');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ProjectEntry& e = entries[i];
    // A folder of 45 entries gives 40 lines and then one "… 5 more". As folders sort first, files
    // are the first to be left out.
    if (i < kLinesPerFolder) {
      tree += indent + to_valid_utf8(e.path.filename().native()) + (e.is_folder ? "/" : "") + "\n";
    } else if (i == kLinesPerFolder) {
      tree += indent + "\xE2\x80\xA6 " + std::to_string(entries.size() - kLinesPerFolder) + " more\n";
    }
    if (e.is_folder) list_project_tree(e.path, depth + 1, leave_out, tree, manifests);
  }
}

std::string read_file_head(const std::filesystem::path& path, std::uint64_t limit) {
  // The four extra bytes let cut_text_at_line see that the file goes on past the limit and mark
  // the cut. They also keep a character split by the end of the read outside the part that is
  // kept: with a limit of 200, it starts at byte 201 or later.
  std::optional<std::string> bytes = read_plain_file(path, limit + 4);
  return bytes ? to_valid_utf8(*bytes) : std::string();
}

std::string cut_text_at_line(std::string_view text, std::uint64_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t p = static_cast<std::size_t>(limit);
  while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
  // Prefers the last line end, but only in the second half, so that one long line does not cost
  // most of the text. With a limit of 100, a line end at 80 cuts there; one at 30 is ignored and
  // the cut stays at 100. At p = 0 the search is skipped, as p - 1 would wrap.
  const std::size_t k = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
  const std::size_t cut = k != std::string_view::npos && k > p / 2 ? k : p;
  return std::string(text.substr(0, cut)) + "\n\xE2\x80\xA6";
}

void add_overview_source(std::uint64_t& remaining, std::vector<AskSource>& sources, const std::filesystem::path& path,
                         std::string_view text, std::uint64_t cap) {
  if (remaining < kLeastSource) return;
  std::string cut = cut_text_at_line(text, std::min(remaining, cap));
  if (trim(cut).empty()) return;
  // The cut text can be four bytes over its limit, a line end and the ellipsis, so the subtraction
  // is capped; the unsigned remainder would otherwise wrap to a huge budget.
  remaining -= std::min<std::uint64_t>(remaining, cut.size());
  sources.push_back({path, std::move(cut)});
}

std::vector<std::string> gitignore_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (line.starts_with('/')) line.remove_prefix(1);
    while (line.ends_with('/')) line.remove_suffix(1);
    // left_out compares single file names, so patterns, negations and paths with an inner slash
    // cannot be used and are passed over. "node_modules/" has lost its slash by now and stays;
    // "*.o" and "src/gen" do not.
    if (line.empty() || line.starts_with('#') || line.find_first_of("!*/?[") != std::string_view::npos) continue;
    names.emplace_back(line);
  }
  return names;
}

std::vector<AskSource> ask_project_sources(const std::filesystem::path& folder, std::uint64_t budget,
                                           const std::vector<std::string>& leave_out_asked) {
  std::vector<std::string> leave_out = leave_out_asked;
  // Joined to the caller's names before the walk, because both the tree and the code map use the
  // combined list.
  if (std::optional<std::string> ignore = read_plain_file(folder / ".gitignore", kMostGitignore))
    for (std::string& name : gitignore_names(to_valid_utf8(*ignore))) leave_out.push_back(std::move(name));

  std::string tree = to_valid_utf8(folder.filename().native()) + "/\n";
  std::vector<std::filesystem::path> manifests;
  list_project_tree(folder, 0, leave_out, tree, manifests);

  std::optional<std::filesystem::path> readme;
  // The listing is sorted, so of several READMEs the first by path wins: README.md before
  // README.rst.
  for (const ProjectEntry& e : list_folder_sorted(folder))
    if (!e.is_folder && is_readme_stem(stem_of(e.path.filename().native()))) {
      readme = e.path;
      break;
    }
  std::optional<std::filesystem::path> doc_page;
  for (std::string_view page : kDocPages) {
    const std::filesystem::path path = folder / std::string(page);
    // The parent is checked as well, so a docs folder that is a link is not entered.
    if (is_plain_folder(path.parent_path()) && read_plain_file(path, 0)) {
      doc_page = path;
      break;
    }
  }
  const std::string map = project_overview(folder, budget / 2, leave_out);
  const bool mapped = !map.empty();

  std::uint64_t remaining = budget;
  std::vector<AskSource> sources;
  // Shares depend on the map. With a budget of 16000 and a map, a manifest may take 1000 bytes,
  // the README 4000 and the tree 2000; without one, these are 2000, 8000 and 4000.
  const std::uint64_t manifest_cap = std::max(mapped ? budget / 16 : budget / 8, kLeastSource);
  if (readme) {
    const std::uint64_t cap = std::max(mapped ? budget / 4 : budget / 2, kLeastSource);
    add_overview_source(remaining, sources, *readme, read_file_head(*readme, cap), cap);
  }
  if (mapped) {
    // The tree is cut by itself before the map is joined on, so a long tree cannot crowd the map
    // out.
    add_overview_source(remaining, sources, folder, cut_text_at_line(tree, budget / 8) + "\n" + map,
                        std::max(budget / 8 + map.size(), kLeastSource));
  } else {
    add_overview_source(remaining, sources, folder, tree, std::max(budget / 4, kLeastSource));
  }
  for (const std::filesystem::path& manifest : manifests)
    add_overview_source(remaining, sources, manifest, read_file_head(manifest, manifest_cap), manifest_cap);
  if (doc_page) add_overview_source(remaining, sources, *doc_page, read_file_head(*doc_page, manifest_cap), manifest_cap);
  return sources;
}

}  // namespace quendral
