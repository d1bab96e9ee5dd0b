// Writes the sorted catalog tables the program looks its messages up in
// (embedded_catalog_tables(), core/i18n/embedded_catalogs.h): for each
// language folder of the catalogs, its fragments merged the way the program
// merges them (in the order of their file names, a later member replacing
// an earlier one, a fragment that is not one JSON object adding nothing),
// as one text of the keys, one of the values' JSON texts and a row per key
// in byte order of the keys. The rows hold offsets into the two texts, not
// pointers, so that the tables need no relocation when the program starts.
// The keys named in FIRST_KEYS (one a line; those of the first screen; a
// line ending in "." names every key that starts with it) form a small part
// of each table of their own, ahead of the rest, so that a start reads a
// page or two of the catalog rather than pages all over it.
//
//   catalog_tables CATALOG_DIR FIRST_KEYS OUTPUT
//
// Run by the build (core/i18n/catalogs.cmake); OUTPUT is written only when
// its text changes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A C++ string literal of any bytes: printable ASCII as it is, the rest in
// octal escapes of three digits, which never run on into the next character.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  std::size_t line = 0;
  for (unsigned char c : bytes) {
    if (line >= 100) {
      out += "\"\n    \"";
      line = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      ++line;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
      line += 4;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: catalog_tables CATALOG_DIR FIRST_KEYS OUTPUT\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const fs::path output = argv[3];
  std::set<std::string, std::less<>> first_keys;
  std::vector<std::string> first_prefixes;
  {
    std::istringstream lines(read_file(argv[2]));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      if (line.back() == '.')
        first_prefixes.push_back(line);
      else
        first_keys.insert(line);
    }
  }
  auto is_first = [&](const std::string& key) {
    if (first_keys.contains(key)) return true;
    for (const std::string& prefix : first_prefixes)
      if (key.starts_with(prefix)) return true;
    return false;
  };

  std::vector<fs::path> languages;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_directory()) languages.push_back(e.path());
  std::sort(languages.begin(), languages.end());

  std::ostringstream texts;
  std::ostringstream tables;
  std::size_t index = 0;
  for (const fs::path& language : languages) {
    std::vector<fs::path> fragments;
    for (const fs::directory_entry& e : fs::directory_iterator(language))
      if (e.is_regular_file() && e.path().extension() == ".json") fragments.push_back(e.path());
    std::sort(fragments.begin(), fragments.end());

    std::map<std::string, nlohmann::json> merged;
    for (const fs::path& fragment : fragments) {
      nlohmann::json doc = nlohmann::json::parse(read_file(fragment), nullptr, /*allow_exceptions=*/false);
      if (!doc.is_object()) {
        std::fprintf(stderr, "catalog_tables: %s is not one JSON object; it adds nothing\n", fragment.c_str());
        continue;
      }
      for (auto& [key, value] : doc.items()) merged.insert_or_assign(key, std::move(value));
    }

    std::map<std::string, nlohmann::json> first;
    for (auto it = merged.begin(); it != merged.end();) {
      if (is_first(it->first)) {
        first.insert(merged.extract(it++));
      } else {
        ++it;
      }
    }
    const std::string code = language.filename().string();
    // Writes one part's texts and rows as kKeys<index> and the like (with
    // `name` after the k); returns the part as the table lists it, or an
    // empty text when it does not fit the rows' offsets.
    auto part = [&](const std::string& name, const std::map<std::string, nlohmann::json>& members) -> std::string {
      std::string keys;
      std::string values;
      std::ostringstream rows;
      for (const auto& [key, value] : members) {
        const std::string text = value.dump(-1, ' ', /*ensure_ascii=*/false);
        if (keys.size() + key.size() > std::numeric_limits<std::uint32_t>::max() ||
            values.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
          return {};
        rows << "    {" << keys.size() << ", " << key.size() << ", " << values.size() << ", " << text.size() << "},\n";
        keys += key;
        values += text;
      }
      const std::string at = std::to_string(index);
      texts << "constexpr char k" << name << "Keys" << at << "[] = " << literal(keys) << ";\n";
      texts << "constexpr char k" << name << "Values" << at << "[] = " << literal(values) << ";\n";
      texts << "constexpr EmbeddedCatalogRow k" << name << "Rows" << at << "[] = {\n" << rows.str();
      if (members.empty()) texts << "    {0, 0, 0, 0},\n";
      texts << "};\n\n";
      return "{{k" + name + "Keys" + at + ", " + std::to_string(keys.size()) + "}, {k" + name + "Values" + at + ", " +
             std::to_string(values.size()) + "}, std::span<const EmbeddedCatalogRow>(k" + name + "Rows" + at + ", " +
             std::to_string(members.size()) + ")}";
    };
    const std::string first_part = part("First", first);
    const std::string rest_part = part("", merged);
    if (first_part.empty() || rest_part.empty()) {
      std::fprintf(stderr, "catalog_tables: the catalog of %s is too large\n", language.c_str());
      return 1;
    }
    tables << "    {" << literal(code) << ", " << first_part << ", " << rest_part << "},\n";
    ++index;
  }

  std::ostringstream src;
  src << "// Generated from core/i18n/catalogs by core/i18n/generator/catalog_tables.cpp. Do not edit.\n"
      << "#include \"core/i18n/embedded_catalogs.h\"\n\nnamespace quendral {\nnamespace {\n\n"
      << texts.str();
  if (index > 0) {
    src << "constexpr EmbeddedCatalogTable kTables[] = {\n" << tables.str() << "};\n\n}  // namespace\n\n"
        << "std::span<const EmbeddedCatalogTable> embedded_catalog_tables() { return kTables; }\n";
  } else {
    src << "}  // namespace\n\n"
        << "std::span<const EmbeddedCatalogTable> embedded_catalog_tables() { return {}; }\n";
  }
  src << "\n}  // namespace quendral\n";

  const std::string text = src.str();
  std::error_code ec;
  if (fs::exists(output, ec) && read_file(output) == text) return 0;
  fs::create_directories(output.parent_path(), ec);
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::fprintf(stderr, "catalog_tables: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  fs::rename(temporary, output, ec);
  if (ec) {
    std::fprintf(stderr, "catalog_tables: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
