/*
 * Picks the glyph and colour for a directory entry from its name and kind. A given glyph set
 * settles the answer at once by kind alone. Otherwise the name is lowered if needed and looked up
 * first among whole names, then, for anything but a folder, by its last extension, with a plain
 * folder or file glyph as the fallback. Both tables are static, so the views returned from them
 * stay valid, and nothing returned points into the name.
 */
#include "core/code/entry_icon.h"

#include "core/base/ascii_case.h"
#include "core/config/glyphs.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

struct NamedIcon {
  std::string_view name;
  std::string_view glyph;
  std::string_view colour;
};

// Names must be ASCII and in lower case, since they are compared with the lowered entry name. The
// lookup comes before the folder test, so a row serves files and folders alike. Files without an
// extension, such as "license", can get an icon of their own only here.
const NamedIcon kNames[] = {
    {".git", "\uE5FB", "#f14e32"},
    {"node_modules", "\uE5FA", "#8bc34a"},
    {".github", "\uE5FD", ""},
    {".vscode", "\uE70C", "#3b9ae1"},
    {"src", "\uF07C", ""},
    {"target", "\uF487", "#6d8086"},
    {"dist", "\uF487", "#6d8086"},
    {"build", "\uF487", "#6d8086"},
    {"docs", "\uF02D", ""},
    {"cargo.toml", "\uE7A8", "#dea584"},
    {"cargo.lock", "\uE7A8", "#6d8086"},
    {"package.json", "\uE71E", "#e8274b"},
    {"package-lock.json", "\uE71E", "#6d8086"},
    {"dockerfile", "\uF308", "#0db7ed"},
    {"docker-compose.yml", "\uF308", "#0db7ed"},
    {"makefile", "\uE779", "#6d8086"},
    {"license", "\U000F0219", "#d0bf41"},
    {"readme.md", "\U000F00BA", "#42a5f5"},
    {".gitignore", "\uF1D3", "#f14e32"},
    {".gitattributes", "\uF1D3", "#f14e32"},
    {".env", "\uF462", "#faf743"},
};

// Extensions that share a glyph and colour stand in one row.
struct ExtensionIcons {
  std::string_view glyph;
  std::string_view colour;
  std::initializer_list<std::string_view> extensions;
};

// Extensions stand in lower case without the dot. Rows are tried from the top, so an extension
// repeated further down would never be reached. Compound endings cannot match, because only the
// part after the last dot is looked up.
const ExtensionIcons kExtensions[] = {
    {"\uE69B", "#3d6117", {"tex", "ltx"}},
    {"\uF1C2", "#185abd", {"rtf", "doc", "docx"}},
    {"\uF1C2", "#2a6099", {"odt"}},
    {"\uF1C3", "#207245", {"ods", "xlsx"}},
    {"\uF1C4", "#c43e1c", {"odp", "ppt", "pptx"}},
    {"\uF0E8", "#fbb03b", {"puml", "plantuml"}},
    {"\uF0E8", "#ff3670", {"mmd"}},
    {"\uF0E8", "#5c7cfa", {"dot", "gv"}},
    {"\uF0E8", "#f08705", {"drawio"}},
    {"\uF48A", "#89a3b8", {"rst"}},
    {"\uF48A", "#e40046", {"adoc", "asciidoc"}},
    {"\uF1C0", "#50abf1", {"parquet"}},
    {"\uF1C0", "#fff000", {"duckdb"}},
    {"\uE678", "#f57d01", {"ipynb"}},
    {"\uF0E0", "#89a3b8", {"eml"}},
    {"\uF073", "#42a5f5", {"ics"}},
    {"\uF2BB", "#42a5f5", {"vcf"}},
    {"\uF02D", "#8bc34a", {"epub"}},
    {"\uF179", "#a2aaad", {"plist"}},
    {"\uE60B", "#cbcb41", {"jsonl", "json"}},
    {"\uE7A8", "#dea584", {"rs"}},
    {"\uE6B2", "#9c4221", {"toml"}},
    {"\uE73E", "#42a5f5", {"md"}},
    {"\uE74E", "#f1e05a", {"js", "mjs"}},
    {"\uE628", "#3178c6", {"ts"}},
    {"\uE7BA", "#3178c6", {"tsx"}},
    {"\uE7BA", "#61dafb", {"jsx"}},
    {"\uE697", "#ff3e00", {"svelte"}},
    {"\uE6A0", "#41b883", {"vue"}},
    {"\uE736", "#e34c26", {"html"}},
    {"\uE749", "#42a5f5", {"css"}},
    {"\uE603", "#cd6799", {"scss"}},
    {"\uE73C", "#3572a5", {"py"}},
    {"\uE627", "#00add8", {"go"}},
    {"\uE61E", "#599eff", {"c"}},
    {"\uF0FD", "#a074c4", {"h", "hpp"}},
    {"\uE61D", "#f34b7d", {"cpp"}},
    {"\U000F031B", "#178600", {"cs"}},
    {"\U000F031B", "#512bd4", {"csproj"}},
    {"\uE70C", "#854cc7", {"sln"}},
    {"\uE738", "#b07219", {"java"}},
    {"\uE634", "#7f52ff", {"kt"}},
    {"\uE755", "#f05138", {"swift"}},
    {"\uE739", "#cc342d", {"rb"}},
    {"\uE73D", "#777bb3", {"php"}},
    {"\uE620", "#51a0cf", {"lua"}},
    {"\uF489", "#89e051", {"sh", "bash", "zsh", "fish"}},
    {"\uE683", "#4273ca", {"ps1"}},
    {"\uE629", "#c1f12e", {"bat"}},
    {"\uE6A8", "#cb171e", {"yml", "yaml"}},
    {"\U000F05C0", "#e37933", {"xml"}},
    {"\uF1C0", "#dad8d8", {"sql", "db", "sqlite"}},
    {"\uF023", "#6d8086", {"lock"}},
    {"\uF313", "#7ebae4", {"nix"}},
    {"\uE69A", "#844fba", {"tf"}},
    {"\uE70F", "#519aba", {"bicep"}},
    {"\uF15C", "#89a3b8", {"txt"}},
    {"\uF18D", "#89a3b8", {"log"}},
    {"\uF1C3", "#89e051", {"csv"}},
    {"\uF1C1", "#e53935", {"pdf"}},
    {"\uF1C5", "#a074c4", {"png", "jpg", "jpeg", "gif", "webp", "bmp"}},
    {"\uF1C5", "#cbcb41", {"ico"}},
    {"\U000F0721", "#ffb13b", {"svg"}},
    {"\uE7B8", "#31a8ff", {"psd"}},
    {"\uF03D", "#fd971f", {"mp4", "mkv", "mov", "webm", "avi"}},
    {"\uF001", "#e8a33d", {"mp3", "flac", "wav", "ogg", "m4a"}},
    {"\uF410", "#eca517", {"zip", "gz", "tgz", "xz", "zst", "7z", "001", "rar", "tar"}},
    {"\uE271", "#d0bf41", {"iso"}},
    {"\uF17A", "#00a4ef", {"exe", "msi"}},
    {"\U000F107C", "#6d8086", {"dll", "so"}},
    {"\uE77D", "#a80030", {"deb"}},
    {"\uE7BB", "#ee0000", {"rpm"}},
    {"\uF17C", "#fcc624", {"appimage"}},
    {"\uF031", "#ececec", {"ttf", "otf", "woff2"}},
    {"\uF084", "#e0af68", {"key", "pem"}},
    {"\uF0A3", "#e0af68", {"crt"}},
};

// Fallbacks for entries that neither table knows; they carry no colour.
constexpr std::string_view kFolder = "\uF07B";
constexpr std::string_view kFile = "\uF15B";

}  // namespace

EntryIcon entry_icon(std::string_view name, bool is_dir, bool is_symlink, const Glyphs* glyphs) {
  // The folder test comes first, so an entry flagged both as folder and as link shows the folder
  // glyph. Without a glyph set the link flag plays no part.
  if (glyphs) {
    if (is_dir) return {glyphs->folder, ""};
    if (is_symlink) return {glyphs->symlink, ""};
    return {glyphs->file, ""};
  }
  // Names of ASCII letters are compared byte by byte against the lower-case
  // table; only a name with a capital or a non-ASCII letter is lowered.
  // Every name and extension of the tables is ASCII, and the one character
  // outside ASCII that lowers to an ASCII letter is the Kelvin sign: only a
  // name holding it needs the full case mapping (and the library behind
  // it); for any other name lowering its ASCII letters finds the same icon.
  bool plain = true;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) plain = false;
  // The bytes are the UTF-8 form of the Kelvin sign. A name like "clip.mkv" with its k written as
  // that sign still finds the "mkv" row.
  const bool kelvin_sign = name.find("\xE2\x84\xAA") != std::string_view::npos;
  // Stays empty for a plain name, which saves a copy. It must live as long as `key`, which views
  // it whenever the name was lowered.
  const std::string lowered = plain ? std::string() : kelvin_sign ? lower_case(name) : ascii_lower(name);
  const std::string_view key = plain ? name : std::string_view(lowered);
  // Whole names go first so that "package.json" gets its own icon and not the one for "json".
  for (const NamedIcon& icon : kNames)
    if (icon.name.size() == key.size() && icon.name == key) return {icon.glyph, icon.colour};
  // Folders stop here: one called "photos.zip" keeps the folder glyph and is not shown as an
  // archive.
  if (is_dir) return {kFolder, ""};
  const std::size_t dot = key.rfind('.');
  // A dot at the front marks a hidden file, not an extension, so ".bash" gets the plain file
  // glyph.
  if (dot == std::string_view::npos || dot == 0) return {kFile, ""};
  const std::string_view extension = key.substr(dot + 1);
  // "Backup.TAR.GZ" arrives as "backup.tar.gz" and is looked up as "gz". A name ending in a dot
  // has an empty extension, matches no row and gets the plain glyph.
  for (const ExtensionIcons& row : kExtensions)
    for (std::string_view e : row.extensions)
      if (e.size() == extension.size() && e == extension) return {row.glyph, row.colour};
  return {kFile, ""};
}

}  // namespace quendral
