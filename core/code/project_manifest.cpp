/*
 * Turns the text of a manifest, build file or workflow into one line of output. project_line
 * chooses by file name: JSON is parsed as a whole, while other formats are read line by line,
 * where a shared step trims the line, passes over blanks and comments and looks for a description
 * before the branch for that format picks out names. The branches append names as they find them,
 * even empty ones, and joined_line filters and prints the result. What is remembered from one line
 * to the next, such as an open block or section, is local to the call.
 */
#include "core/code/project_manifest.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"

namespace quendral {
namespace {

// `chars` is a set, not a sequence: any run of its characters goes from both ends, so
// "[[package]]" with "[]" gives "package". The result is a view into `text` and lives no longer
// than it.
std::string_view strip_ends(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// The lines are views into `text`. A final newline adds no empty line: "a\nb\n" gives "a" and "b".
// A carriage return stays on its line, so callers that care must trim.
std::vector<std::string_view> manifest_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // Without this break the last line would loop forever, since npos + 1 wraps to 0 and nothing
    // would be removed.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Takes `uses` by value so that the kept names can be moved out of it. Names appear in the order
// they were found.
std::string joined_line(std::string_view path, const std::optional<std::string>& description,
                        std::vector<std::string> uses) {
  std::string line(path);
  if (description) line += ": " + *description;
  std::vector<std::string> kept;
  for (std::string& name : uses) {
    if (name.empty() || name == "php" || name == "python") continue;
    // Compares with the last name kept, so just neighbouring repeats fall away: a, a, b, a prints
    // as "a, b, a". Dropped names do not part a pair, so a, "", a prints as "a".
    if (!kept.empty() && kept.back() == name) continue;
    kept.push_back(std::move(name));
  }
  if (!kept.empty()) {
    line += "; uses ";
    for (std::size_t i = 0; i < kept.size(); ++i) line += (i ? ", " : "") + kept[i];
  }
  return line + "\n";
}

std::string json_manifest_line(std::string_view path, std::string_view text) {
  // With exceptions off, malformed or empty text yields a discarded value instead of a throw, and
  // the file is still listed by its path.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return joined_line(path, std::nullopt, {});
  std::optional<std::string> description;
  if (auto d = doc.find("description"); d != doc.end() && d->is_string()) description = d->get<std::string>();
  std::vector<std::string> uses;
  // The groups are printed in this order, with the names sorted within each group but not across
  // them.
  for (const char* member : {"dependencies", "devDependencies", "peerDependencies", "optionalDependencies", "require",
                             "require-dev", "imports"}) {
    const auto m = doc.find(member);
    // A member of another shape, such as an array or a string, is passed over, since the names
    // wanted are the keys of an object.
    if (m == doc.end() || !m->is_object()) continue;
    std::vector<std::string> keys;
    for (const auto& [key, value] : m->items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    uses.insert(uses.end(), keys.begin(), keys.end());
  }
  return joined_line(path, description, std::move(uses));
}

void add_items(std::vector<std::string>& uses, std::string_view text) {
  for (std::string& item : quoted_items(text)) uses.push_back(std::move(item));
}

// TOML: [dependencies]-like sections, dependency arrays, dotted headers.
struct TomlReader {
  // The last header seen, without its brackets; empty until the first header.
  std::string section;
  // Set when a dependency array opens on a line without "]", and cleared by the next line that
  // holds one.
  bool in_array = false;
  // Expects a trimmed line that is not empty, with `key` already cut from it by project_line. An
  // open array is dealt with first, because its lines are items and must not be read as headers or
  // keys.
  void line(std::string_view l, std::string_view key, std::vector<std::string>& uses) {
    if (in_array) {
      add_items(uses, l);
      if (l.find(']') != std::string_view::npos) in_array = false;
      return;
    }
    if (l.starts_with('[')) {
      section = std::string(strip_ends(l, "[]"));
      // "dependencies." has 13 characters, so the header [dependencies.serde] names a dependency
      // by itself and gives "serde".
      const std::size_t at = section.find("dependencies.");
      if (at != std::string::npos) uses.push_back(section.substr(at + 13));
      return;
    }
    // Matching the end also takes in "dev-dependencies", "tool.poetry.dependencies" and
    // "dev-packages".
    const bool dependency_section = section.ends_with("dependencies") || section.ends_with("packages") ||
                                    section == "deps";
    const std::size_t bracket = l.find('[');
    // Applies in any section, so `dependencies = [` under [project] and `requires = [` under
    // [build-system] are found although those sections are not dependency sections.
    if ((key.find("dependencies") != std::string_view::npos || key == "requires") && bracket != std::string_view::npos) {
      add_items(uses, l.substr(bracket + 1));
      in_array = l.find(']') == std::string_view::npos;
      return;
    }
    if (!dependency_section) return;
    // Here the key is a group and the items are the names: `dev = ["pytest"]` has "= [" at 4, so
    // reading starts at 7 and yields "pytest", not "dev".
    if (const std::size_t open = l.find("= ["); open != std::string_view::npos) {
      add_items(uses, l.substr(open + 3));
      in_array = l.find(']') == std::string_view::npos;
      return;
    }
    // A dotted key counts by its first part: `serde.workspace = true` gives "serde".
    if (l.find('=') != std::string_view::npos) uses.emplace_back(key.substr(0, key.find('.')));
  }
};

// The closing quote must be the same character as the opening one, so an apostrophe inside double
// quotes is kept. Gives an empty string when there is no quote or it is not closed.
std::string first_quoted(std::string_view l) {
  const std::size_t open = l.find_first_of("\"'");
  if (open == std::string_view::npos) return {};
  const std::size_t close = l.find(l[open], open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(l.substr(open + 1, close - open - 1));
}

// `l` must start with `tag`. The text ends at the next "<", or at the end of the line when the
// closing tag is further down.
std::string text_after_tag(std::string_view l, std::string_view tag) {
  std::string_view rest = l.substr(tag.size());
  return std::string(rest.substr(0, rest.find('<')));
}

}  // namespace

std::string requirement_name(std::string_view text) {
  std::string_view name = strip_ends(trim(text), "\"',");
  // `"fastapi[all]>=0.1",` has lost its quotes and comma by now and is cut at "[", leaving
  // "fastapi". With nothing to cut at, the whole text is the name.
  const std::size_t cut = name.find_first_of(" \t\r\n\v\f<>=!~;[@^");
  return std::string(name.substr(0, cut));
}

// Either quote character ends a piece, and the odd pieces are the quoted ones: `"a>=1", 'b'`
// splits into nothing, a>=1, a comma and space, b, nothing, which gives "a" and "b".
std::vector<std::string> quoted_items(std::string_view text) {
  std::vector<std::string> items;
  std::size_t piece = 0;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is handled too, even when its quote is never
  // closed.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '"' && text[i] != '\'') continue;
    if (piece % 2 == 1) {
      std::string name = requirement_name(text.substr(start, i - start));
      // A bare version such as ">=2.56" is cut to nothing by requirement_name and dropped here.
      if (!name.empty()) items.push_back(std::move(name));
    }
    ++piece;
    start = i + 1;
  }
  return items;
}

std::string workflow_line(std::string_view path, std::string_view text) {
  // The lines are not trimmed before the test, so an indented "name:" of a job or step does not
  // match; the first one at the margin wins.
  for (std::string_view l : manifest_lines(text))
    if (l.starts_with("name:")) {
      const std::string_view name = strip_ends(trim(l.substr(5)), "\"'");
      return std::string(path) + ": " + std::string(name) + "\n";
    }
  return std::string(path) + "\n";
}

// `name` is the last part of the path and selects the format; `path` is just printed. The first
// matching branch takes the line, and a name with no branch can still get a description. Empty
// text gives the path alone.
std::string project_line(std::string_view path, std::string_view name, std::string_view text) {
  if (name.ends_with(".json")) return json_manifest_line(path, text);
  std::optional<std::string> description;
  std::vector<std::string> uses;
  TomlReader toml;
  bool in_require = false;
  bool in_dependency = false;
  std::string yaml_section;
  std::size_t yaml_indent = 0;
  const bool is_toml = name.ends_with(".toml") || name == "Pipfile";
  // "proj" takes in .csproj, .fsproj and .vbproj.
  const bool is_xml = name.ends_with(".xml") || name.ends_with("proj") || name.ends_with(".props");
  for (std::string_view raw : manifest_lines(text)) {
    const std::string_view l = trim(raw);
    if (l.empty() || l.starts_with('#') || l.starts_with("//")) continue;
    std::string_view key = trim(l.substr(0, l.find_first_of("=:")));
    key = strip_ends(key, "\"");
    // The first description found stays.
    if (!description) {
      // The lengths reject a key with hardly anything after it: "description =" has 13 characters
      // and fails.
      const bool described = ((key == "description" || key == "Description") && l.size() > 13) ||
                             (key == "summary" && l.size() > 9) || (key == "Title" && l.size() >= 8);
      if (described) {
        std::string_view rest = l;
        // A quoted key is skipped through its closing quote. A bare key stands at the start of the
        // trimmed line, so its length is enough.
        if (rest.starts_with('"')) rest = rest.substr(rest.find('"', 1) + 1);
        else rest = rest.substr(key.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == ':' || rest.front() == '='))
          rest.remove_prefix(1);
        const std::string_view value = strip_ends(rest, "\"',");
        // A value that is nothing but quotes, as when a multi-line string opens, leaves the
        // description unset for a later line.
        if (!value.empty()) description = std::string(value);
      }
    }
    if (is_toml) {
      toml.line(l, key, uses);
    } else if (name.starts_with("requirements")) {
      // Lines that start with "-" are options for pip, not requirements.
      if (!l.starts_with('-')) uses.push_back(requirement_name(l));
    } else if (name == "go.mod") {
      // The block form must be tested before the single form, because "require (" also starts with
      // "require " and would otherwise be recorded as a name.
      if (l.starts_with("require (")) in_require = true;
      else if (l == ")") in_require = false;
      else if (in_require) uses.push_back(requirement_name(l));
      else if (l.starts_with("require ")) uses.push_back(requirement_name(l.substr(8)));
    } else if (is_xml) {
      // Tracks whether the line is inside a dependency, so that the project's own artifactId is
      // not taken for one and a dependency's description is not taken for the project's.
      if (l.starts_with("<dependency>")) in_dependency = true;
      else if (l.starts_with("</dependency>")) in_dependency = false;
      else if (in_dependency && l.starts_with("<artifactId>")) uses.push_back(text_after_tag(l, "<artifactId>"));
      else if (!in_dependency && !description && l.starts_with("<description>"))
        description = text_after_tag(l, "<description>");
      if (l.find("PackageReference") != std::string_view::npos || l.find("PackageVersion") != std::string_view::npos) {
        const std::size_t at = l.find("Include=\"");
        if (at != std::string_view::npos) {
          const std::string_view rest = l.substr(at + 9);
          uses.emplace_back(rest.substr(0, rest.find('"')));
        }
      }
    } else if (name.find("gradle") != std::string_view::npos) {
      static constexpr std::array<std::string_view, 8> kConfigurations = {
          "api", "ksp", "kapt", "compileOnly", "runtimeOnly", "implementation", "testImplementation",
          "annotationProcessor"};
      // Cuts at a space, a bracket or a quote, so `implementation "x"` and `implementation("x")`
      // both give "implementation".
      const std::string_view first = l.substr(0, l.find_first_of(" (\"'"));
      if (std::find(kConfigurations.begin(), kConfigurations.end(), first) != kConfigurations.end()) {
        const std::string quoted = first_quoted(l);
        // Coordinates are group:name:version, and the middle part is kept: in "org.a:core:1.2" the
        // colons are at 5 and 10, so 4 characters from 6 give "core". Without a second colon the
        // count is huge and substr stops at the end.
        const std::size_t colon = quoted.find(':');
        if (colon == std::string::npos) uses.push_back(quoted);
        else uses.push_back(quoted.substr(colon + 1, quoted.find(':', colon + 1) - colon - 1));
      }
    } else if (name == "Gemfile" || name.ends_with(".gemspec")) {
      if (l.starts_with("gem ") || l.find("add_dependency") != std::string_view::npos ||
          l.find("add_runtime_dependency") != std::string_view::npos) {
        const std::vector<std::string> items = quoted_items(l);
        // The first quoted item is the gem; later ones are version limits or options.
        if (!items.empty()) uses.push_back(items.front());
      }
    } else if (name == "mix.exs" || name == "rebar.config") {
      // Steps through the line because several tuples can share it: `{:phoenix, "~> 1.7"}` gives
      // "phoenix".
      for (std::size_t at = l.find("{:"); at != std::string_view::npos; at = l.find("{:", at + 2)) {
        const std::string_view rest = l.substr(at + 2);
        uses.emplace_back(rest.substr(0, rest.find_first_of(" ,}")));
      }
    } else if (name == "stack.yaml" || name == "pubspec.yaml") {
      // Reads `raw`, since trimming has taken the indentation off `l`.
      const bool indented = raw.starts_with(' ');
      if (!indented) {
        yaml_section = std::string(key);
      } else if (yaml_section.ends_with("dependencies")) {
        const std::size_t indent = raw.find_first_not_of(" \t");
        // The limit works out at 2: under dependencies, `flutter:` at indent 2 is recorded, while
        // `sdk: flutter` at 4 belongs to it and is passed over.
        if (indent <= std::max<std::size_t>(2, yaml_indent)) {
          uses.emplace_back(key);
          yaml_indent = indent;
        }
      }
    } else if (name == "Dockerfile" || name == "Containerfile") {
      if (l.size() > 5 && ascii_equal_any_case(l.substr(0, 5), "FROM ")) {
        const std::string_view rest = trim(l.substr(5));
        // Stops at the first blank, so `FROM golang:1.22 AS build` gives "golang:1.22" without the
        // stage name.
        uses.emplace_back(rest.substr(0, rest.find_first_of(" \t")));
      }
    } else if (name == "meson.build") {
      static constexpr std::string_view kCall = "dependency(";
      for (std::size_t at = l.find(kCall); at != std::string_view::npos;) {
        const std::size_t next = l.find(kCall, at + kCall.size());
        // Each call gets the text up to the next one, so an unpaired quote in one call cannot
        // shift the pairing in another.
        add_items(uses, l.substr(at + kCall.size(), next == std::string_view::npos ? std::string_view::npos
                                                                                   : next - at - kCall.size()));
        at = next;
      }
    } else if (name == "Package.swift") {
      const std::size_t at = l.find("url:");
      if (at != std::string_view::npos) {
        std::string url = first_quoted(l.substr(at + 4));
        if (url.ends_with(".git")) url.resize(url.size() - 4);
        // Keeps what follows the last slash, so "a/swift-nio.git" ends up as "swift-nio"; with no
        // slash the whole text stays.
        uses.push_back(url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1));
      }
    } else if (name == "CMakeLists.txt") {
      // Command names in CMake ignore case but package names do not. Lowering ASCII letters keeps
      // the length, so a position found in `lowered` holds in `l`, from which the name is copied
      // unchanged.
      std::string lowered(l);
      for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      for (std::string_view call : {"find_package(", "pkg_check_modules(", "fetchcontent_declare("}) {
        const std::size_t at = lowered.find(call);
        if (at == std::string::npos) continue;
        std::string_view rest = l.substr(at + call.size());
        // min covers npos, when nothing but spaces is left: removing more than the view holds is
        // undefined.
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
        uses.emplace_back(rest.substr(0, rest.find_first_of(") ")));
      }
    } else if (name.find("compose") != std::string_view::npos) {
      if (l.starts_with("image:")) uses.emplace_back(strip_ends(trim(l.substr(6)), "\"'"));
    }
  }
  return joined_line(path, description, std::move(uses));
}

}  // namespace quendral
