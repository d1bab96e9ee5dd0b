/*
 * Builds a text overview of a project folder in two passes. The first walks the tree, shallow
 * files first, reads each file within fixed limits and sorts it into project lines or code
 * entries. The second writes the project lines and then the code files, testing the byte budget
 * before each line. Code entries keep their content until then, because how many items a file may
 * show depends on the space left after the paths and summaries of all code files are reckoned.
 */
#include "core/code/project_overview.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/code/code_file.h"
#include "core/code/code_passages.h"
#include "core/code/definition_label.h"
#include "core/code/project_manifest.h"
#include "core/code/project_marker.h"
#include "core/platform/regular_file.h"
#include "core/text/letter_class.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

// Limits the files listed by the walk; the two limits below bound the bytes read from one file and
// from the whole project.
constexpr std::size_t kMostFiles = 4000;
constexpr std::uint64_t kMostFileBytes = 512 * 1024;
constexpr std::uint64_t kMostBytes = 24ull << 20;
// Bytes of spare budget reckoned for one item. It serves to work out how many items a file may
// show; it does not limit an item's length.
constexpr std::size_t kItemShare = 70;
constexpr std::size_t kMostItems = 12;
constexpr std::string_view kCodeHeader = "\nFiles of code and their public items:\n";

// Compared as whole names, case included, at any depth of the tree.
constexpr std::array<std::string_view, 18> kBuildFolders = {
    "out",   "bin",     "obj",     "dist",     "venv",       "Pods",        "deps",        "build",        "target",
    "vendor", "_build", "zig-out", "coverage", "zig-cache", "__pycache__", "DerivedData", "node_modules", "site-packages"};
// Files with these endings are still listed with a summary, but show no items.
constexpr std::array<std::string_view, 14> kNoItemExtensions = {"json", "jsonc", "json5", "yml", "yaml", "toml", "ini",
                                                                "cfg",  "conf",  "css",   "scss", "less", "sql", "nix"};

struct ProjectFile {
  // Folders between the root and the file: 0 for the root's own entries.
  std::size_t depth = 0;
  std::string path;  // relative, "/" between folders
};

// project_overview fills this with a braced list, which is evaluated left to right. The summary
// must stay before the content, since it is taken from the string that is then moved into
// `content`.
struct CodeFileEntry {
  std::string path;
  std::string summary;
  std::string content;
};

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_project_root(const std::filesystem::path& root) {
  std::error_code error;
  // A ".git" file counts as well as a folder. An error reads as absent and leads on to the scan
  // for markers.
  if (std::filesystem::exists(root / ".git", error)) return true;
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return false;
  bool marker = false;
  while (const dirent* entry = ::readdir(dir))
    if (is_project_marker(entry->d_name)) {
      // Leaves the loop instead of returning, so that closedir still runs.
      marker = true;
      break;
    }
  ::closedir(dir);
  return marker;
}

// Goes through the tree with a stack of folders relative to the root, and passes over a folder
// that cannot be opened. The limit on files applies before the final sort, so in a very large tree
// the order of the walk decides which files are kept.
std::vector<ProjectFile> walk_project(const std::filesystem::path& root, const std::vector<std::string>& skip) {
  std::vector<ProjectFile> files;
  std::vector<std::pair<std::string, std::size_t>> stack{{"", 0}};
  while (!stack.empty()) {
    // Copies the entry, because pop_back destroys the one on the stack.
    const auto [relative, depth] = stack.back();
    stack.pop_back();
    const std::filesystem::path folder = relative.empty() ? root : root / relative;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      // The name is copied because the entry belongs to the open folder and may be overwritten by
      // the next readdir.
      if (name != "." && name != "..") entries.emplace_back(std::string(name), entry->d_type);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (auto& [name, type] : entries) {
      if (files.size() >= kMostFiles) break;
      const std::string path = relative.empty() ? name : relative + "/" + name;
      // Some file systems do not report the type. lstat does not follow links, so a link to a
      // folder is seen as a link here too.
      if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::lstat((root / path).c_str(), &status) == 0)
          type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
      }
      // A link has another type, so it is never entered and cannot lead the walk in circles. A
      // link with a fitting name is still listed, but read_project_file refuses to read it.
      if (type == DT_DIR) {
        if ((name.starts_with('.') && name != ".github") || in_list(kBuildFolders, name) ||
            std::find(skip.begin(), skip.end(), name) != skip.end())
          continue;
        stack.emplace_back(path, depth + 1);
        continue;
      }
      if (is_code_file(name) || is_project_marker(name)) files.push_back({depth, path});
    }
  }
  // Shallow files come first, so when the budget runs out it is the deeper ones that are lost.
  // Paths break ties, which makes the order the same on each run.
  std::sort(files.begin(), files.end(), [](const ProjectFile& a, const ProjectFile& b) {
    return a.depth != b.depth ? a.depth < b.depth : a.path < b.path;
  });
  return files;
}

// The file's first 512 KiB when it is a regular file that is no link and
// they are UTF-8; else empty.
std::string read_project_file(const std::filesystem::path& path, std::uint64_t& total) {
  // Tested before the read, so the total can pass the limit by at most one file's share.
  if (total > kMostBytes) return {};
  Result<RegularFile> file = open_regular(path.native(), RegularFileLinks::Refuse);
  if (!file) return {};
  std::string bytes(static_cast<std::size_t>(std::min(kMostFileBytes, file->size())), '\0');
  // Shortens the buffer to what was read, in case the file shrank after its size was taken.
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  total += bytes.size();
  return is_valid_utf8(bytes) ? bytes : std::string();
}

std::size_t letter_count(std::string_view text) {
  std::size_t n = 0;
  for (char32_t c : to_code_points(text))
    if (is_alphabetic(c)) ++n;
  return n;
}

// Counts code points rather than bytes, so a multi-byte character is not split.
std::string first_characters(std::string_view text, std::size_t n) {
  std::u32string points = to_code_points(text);
  if (points.size() > n) points.resize(n);
  return from_code_points(points);
}

std::string code_summary(std::string_view content) {
  std::size_t seen = 0;
  while (seen < 30 && !content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = trim(content.substr(0, end));
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++seen;
    for (std::string_view skip : {"#!", "#include", "#[", "#pragma", "#ifndef", "#define"})
      if (line.starts_with(skip)) goto next_line;
    // Passes over editor mode lines, which are comments but say nothing about the code.
    if (line.find("-*-") != std::string_view::npos) continue;
    {
      // The enclosing block ends the scope of `body` before next_line; without it the gotos above
      // would jump over its initialisation and not compile.
      std::string_view body = line;
      while (!body.empty() && std::string_view(" !\"#%'(*-/;").find(body.front()) != std::string_view::npos)
        body.remove_prefix(1);
      while (!body.empty() && std::string_view("\"*')/ ").find(body.back()) != std::string_view::npos)
        body.remove_suffix(1);
      if (line.empty()) continue;
      if (is_comment_line(line)) {
        const std::string lowered = lower_case(body);
        bool boilerplate = false;
        for (std::string_view word : {"copyright", "spdx", "license", "licence", "all rights", "@ts-", "eslint",
                                      "prettier", "noinspection", "type:"})
          boilerplate = boilerplate || lowered.find(word) != std::string::npos;
        // More than 7 letters are needed, which keeps out rulers and very short remarks.
        if (letter_count(body) > 7 && !boilerplate) return first_characters(body, 160);
        continue;
      }
      for (std::string_view lead : {"package ", "module ", "use ", "import ", "from ", "namespace ", "<"})
        if (line.starts_with(lead)) goto next_line;
      // Code has begun, so a later comment would describe some part of the file and not the whole.
      return {};
    }
  next_line:;
  }
  return {};
}

// Judges visibility from the text of the line by the habits of each language. `t` must have no
// indentation, since most tests look at its start.
bool item_visible(std::string_view extension, std::string_view t, std::string_view name) {
  const auto any = [&](std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  if (any({"c", "h", "cc", "hh", "cpp", "cxx", "hpp"})) return !t.starts_with("static ") && !t.starts_with('#');
  if (extension == "rs") return t.starts_with("pub ") || t.starts_with("pub(crate)") || t.starts_with("impl");
  // Go exports a name by its capital first letter; ASCII capitals alone are tested.
  if (extension == "go") return !name.empty() && name.front() >= 'A' && name.front() <= 'Z';
  if (any({"js", "ts", "jsx", "tsx", "mjs", "cjs", "mts", "cts"})) return t.starts_with("export");
  if (any({"cs", "php", "java", "dart"}))
    return t.find("public ") != std::string_view::npos || t.starts_with("class ") || t.starts_with("interface ") ||
           t.starts_with("record ") || t.starts_with("enum ");
  // Declarations are visible by default in these languages, so the test looks for words that
  // restrict them.
  if (any({"kt", "kts", "swift", "scala"}))
    return t.find("private ") == std::string_view::npos && t.find("fileprivate ") == std::string_view::npos &&
           t.find("internal ") == std::string_view::npos;
  // For the remaining languages a leading underscore, Elixir's defp and Lua's local mark what is
  // private.
  return !name.starts_with('_') && !t.starts_with("defp ") && !t.starts_with("local ");
}

// Returns at most `allowed` items, plus a closing ellipsis when there are more.
std::vector<std::string> public_items(const CodeFileEntry& file, std::size_t allowed) {
  std::vector<std::string> items;
  const std::optional<CommentStyle> style = is_code_file(file.path);
  const std::size_t dot = file.path.rfind('.');
  const std::string_view extension =
      dot == std::string::npos ? std::string_view() : std::string_view(file.path).substr(dot + 1);
  if (!style || allowed == 0 || in_list(kNoItemExtensions, extension)) return items;
  for (const CodeLine& line : scan_code_lines(file.content, *style)) {
    // Passes over deeply nested or indented lines, so that the insides of bodies do not become
    // items.
    if (line.depth > 1 || line.indent > 4) continue;
    const std::string_view trimmed = trim(line.text);
    if (trimmed.empty() || is_comment_line(trimmed) || is_continuation_line(line.text)) continue;
    const DefinitionLabel label = definition_label(line.text);
    const std::string_view first_word = std::string_view(label.label).substr(0, label.label.find(' '));
    if (label.is_definition) {
      // Variables and constants are left out even when they are public.
      if (first_word == "const" || first_word == "let" || first_word == "var" || first_word == "val") continue;
    } else if (label.label.empty() || label.label.starts_with('[') ||
               !(trimmed.ends_with(')') || trimmed.ends_with('{'))) {
      continue;
    }
    std::string_view name = label.label;
    // Keeps the last word of the label, without its brackets: "func Open()" becomes "Open", the
    // form item_visible tests.
    if (const std::size_t space = name.rfind(' '); space != std::string_view::npos) name = name.substr(space + 1);
    if (name.ends_with("()")) name.remove_suffix(2);
    const std::string_view t = line.text.substr(std::min(line.text.size(), line.text.find_first_not_of(" \t")));
    if (!item_visible(extension, t, name)) continue;
    // Reached just when one more visible item turns up, so a file with exactly `allowed` items
    // gets no ellipsis.
    if (items.size() == allowed) {
      items.emplace_back("\xE2\x80\xA6");
      break;
    }
    std::string_view text = trimmed;
    while (!text.empty() && (text.back() == '{' || text.back() == ':')) text.remove_suffix(1);
    text = trim_end(text);
    std::string item(text);
    if (to_code_points(item).size() > 120) item = first_characters(item, 120) + "\xE2\x80\xA6";
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::string project_overview(const std::filesystem::path& root, std::uint64_t budget,
                             const std::vector<std::string>& skip_folders) {
  if (!is_project_root(root)) return {};
  std::vector<std::string> project_lines;
  std::vector<CodeFileEntry> code;
  std::uint64_t total = 0;
  for (const ProjectFile& file : walk_project(root, skip_folders)) {
    // A file that cannot be read gives empty content and is still listed by its path.
    std::string content = read_project_file(root / file.path, total);
    // For a file in the root, rfind gives npos and adding 1 wraps to 0, so the whole path is the
    // name.
    const std::string_view name = std::string_view(file.path).substr(file.path.rfind('/') + 1);
    // Goes by folder before name, so a workflow is not taken for a manifest or a file of code.
    if (file.path.starts_with(".github/workflows/")) project_lines.push_back(workflow_line(file.path, content));
    else if (is_project_marker(name)) project_lines.push_back(project_line(file.path, name, content));
    else code.push_back({file.path, code_summary(content), std::move(content)});
  }
  std::string text;
  if (!project_lines.empty()) {
    text = "Project files and what they use:\n";
    for (const std::string& line : project_lines) {
      // The first line that does not fit ends the list; shorter ones after it are not tried.
      if (text.size() + line.size() > budget) break;
      text += line;
    }
  }
  if (code.empty() || text.size() + kCodeHeader.size() > budget) return text;
  text += kCodeHeader;
  std::uint64_t listed = 0;
  // The 4 covers the colon, space and newline of a line, with one byte to spare.
  for (const CodeFileEntry& file : code) listed += file.path.size() + file.summary.size() + 4;
  // The comparison guards the unsigned subtraction, which would wrap to a huge number when the
  // lines alone fill the budget.
  const std::uint64_t left = budget > text.size() + listed ? budget - text.size() - listed : 0;
  const std::size_t share = static_cast<std::size_t>(left / code.size());
  // With 21000 bytes left for 100 files the share is 210, which allows 3 items each. A share of 69
  // allows none, and one of 2000 would give 28 but is held to 12.
  const std::size_t allowed = share < kItemShare ? 0 : std::min(kMostItems, share / kItemShare);
  for (const CodeFileEntry& file : code) {
    const std::string line = file.path + (file.summary.empty() ? "" : ": " + file.summary) + "\n";
    if (text.size() + line.size() > budget) break;
    text += line;
    for (const std::string& item : public_items(file, allowed)) {
      // The 3 stands for two spaces and a newline. This break ends just the items of one file; the
      // next file's line is still tried.
      if (text.size() + item.size() + 3 > budget) break;
      text += "  " + item + "\n";
    }
  }
  return text;
}

}  // namespace quendral
