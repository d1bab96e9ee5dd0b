/*
 * Sorts files into families by name alone, without looking at their content. A node gives a file
 * name, the name gives a lower-case extension, and the extension is tried against the fixed lists,
 * the picture loader, the further document names and the code-file check, in that order, with
 * Other as the last answer. The tables are constant and no state is kept, so calls may come in any
 * order. The display side goes from a family to its catalog key and colour, and a small parser
 * turns a colour text into three bytes.
 */
#include "core/space/file_family.h"

#include <algorithm>
#include <initializer_list>

#include "core/base/hex_digit.h"
#include "core/code/code_file.h"
#include "core/pictures/picture_format.h"
#include "core/text/folded_search.h"

namespace quendral {
namespace {

struct FamilyRow {
  std::string_view key;
  std::string_view colour;
};

// Indexed by the numeric value of FileFamily, so the rows must stand in the enum's order: Video is
// 1 and finds "#ff5f6d". A new family needs its row here and a larger kFileFamilies; with the
// larger count alone this still compiles, and the last row has an empty key and colour.
constexpr std::array<FamilyRow, kFileFamilies> kFamilies{{
    {"space.family_image", "#b07cff"},
    {"space.family_video", "#ff5f6d"},
    {"space.family_audio", "#ff9f40"},
    {"space.family_archive", "#e8d44d"},
    {"space.family_document", "#4ea8ff"},
    {"space.family_code", "#3fd47a"},
    {"space.family_data", "#26d0c4"},
    {"space.family_program", "#ff6fd2"},
    {"space.family_disk", "#c98a5a"},
    {"space.family_other", "#8d99a6"},
}};

struct FamilyList {
  FileFamily family;
  // An initializer_list only refers to its elements. They last here because they are part of the
  // initialisation of the static kLists; a FamilyList built inside a function and returned would
  // refer to elements that are gone.
  std::initializer_list<std::string_view> extensions;
};

// In order of precedence: an extension in two lists goes to the earlier
// one ("raw" is an image, "ts" a video, "apk" an archive).
const FamilyList kLists[] = {
    {FileFamily::Image, {"png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff", "heic", "heif", "avif", "raw", "cr2",
                         "cr3", "nef", "arw", "dng", "orf", "rw2", "psd", "xcf", "svg", "ico", "jxl", "kra"}},
    {FileFamily::Video,
     {"mp4", "mkv", "mov", "webm", "avi", "m4v", "wmv", "flv", "mpg", "mpeg", "ts", "mts", "m2ts", "3gp", "ogv", "vob"}},
    {FileFamily::Audio,
     {"mp3", "flac", "wav", "ogg", "oga", "opus", "m4a", "aac", "wma", "aiff", "aif", "alac", "mid", "midi"}},
    {FileFamily::Archive, {"zip", "gz",  "tgz", "xz",    "txz",   "zst",   "7z",   "rar",  "tar",
                           "bz2", "tbz", "lz",  "lz4",   "lzma",  "cab",   "jar",  "war",  "apk",
                           "whl", "crate", "nupkg", "tbz2", "tzst", "vsix", "001"}},
    {FileFamily::Document,
     {"pdf",  "doc",  "docx", "odt",  "rtf",  "txt",  "md",   "epub", "xls",  "xlsx", "ods",  "ppt",  "pptx",
      "odp",  "pages", "numbers", "key", "tex", "rst", "adoc", "eml", "mbox", "djvu", "mobi", "azw3", "html",
      "htm",  "msg",  "ps",   "eps",  "xps",  "oxps", "typ",  "chm",  "cbz",  "cbr",  "cb7",  "cbt",  "pgn",
      "cbh",  "epd",  "fen",  "sgf",  "pdn",  "kif",  "kifu", "csa",  "pbn",  "wmf",  "emf",  "docm", "dotx",
      "ott",  "ppsx", "potx", "otp",  "fodt", "fods", "fodp", "fodg", "cdr",  "pmd"}},
    {FileFamily::Code,
     {"rs",    "c",       "h",      "cpp",    "hpp",      "cc",     "cs",       "go",     "java",  "kt",
      "swift", "py",      "rb",     "php",    "js",       "mjs",    "cjs",      "ts",     "tsx",   "jsx",
      "svelte", "vue",    "css",    "scss",   "lua",      "sh",     "bash",     "zsh",    "fish",  "ps1",
      "pl",    "hs",      "ml",     "ex",     "exs",      "erl",    "clj",      "scala",  "dart",  "zig",
      "nim",   "r",       "jl",     "m",      "mm",       "toml",   "yaml",     "yml",    "ipynb", "map",
      "pyc",   "class",   "rlib",   "rmeta",  "d",        "o",      "obj",      "pdb",    "lock",  "d2",
      "ditaa", "bob",     "svgbob", "pikchr", "nomnoml",  "noml",   "wavedrom", "vg",     "vega",  "vl",
      "vegalite", "dbml", "er",     "erd",    "bytefield", "puml",  "plantuml", "pu",     "iuml",  "wsd",
      "mmd",   "drawio",  "dio"}},
    {FileFamily::Data, {"db",     "sqlite", "sqlite3", "json", "jsonl", "ndjson",  "csv",         "tsv",  "parquet", "xml",
                        "duckdb", "arrow",  "feather", "h5",   "hdf5",  "npy",     "npz",         "pkl",  "bin",     "dat",
                        "log",    "gguf",   "safetensors", "onnx", "pt", "ckpt", "idx",         "pack", "dbf",     "ddb"}},
    {FileFamily::Program, {"exe", "msi", "dll", "so", "dylib", "a", "lib", "appimage", "deb", "rpm", "pkg", "apk",
                           "app", "flatpak", "snap", "wasm", "sys", "ko", "efi"}},
    {FileFamily::Disk,
     {"iso", "img", "qcow2", "vmdk", "vdi", "vhd", "vhdx", "dmg", "raw", "ova", "wim", "sparseimage", "qcow"}},
};

// Office formats of other programs that no list names.
constexpr std::string_view kMoreDocuments[] = {"doc", "dot", "wps", "wpd", "pub", "ppt",  "pps",   "pot",
                                               "vsd", "odg", "sxw", "sxi", "sxd", "lwp",  "key",   "wri",
                                               "wk1", "wks", "123", "sxc", "abw", "cwk",  "vsdx",  "pages",
                                               "numbers"};

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
// comparison. Empty text counts as ASCII.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view file_family_key(FileFamily family) { return kFamilies[static_cast<std::size_t>(family)].key; }

std::string_view file_family_colour(FileFamily family) {
  return kFamilies[static_cast<std::size_t>(family)].colour;
}

std::string extension_of_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives "gz". A dot in first place marks no extension, so
  // ".bashrc" gives none, and neither does "name.", where nothing follows the dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string_view after = name.substr(dot + 1);
  // ASCII is lowered by arithmetic, whatever the locale: 'G' is 71, and 71 - 65 + 97 = 103 is 'g'.
  // type_rows looks up lower-case ASCII endings without calling this function, so such text must
  // come out unchanged.
  if (is_ascii(after)) {
    std::string lowered(after);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  }
  return lower_case_by_character(after);
}

std::string extension_of_node(const SpaceTree& tree, SpaceIndex node) {
  const SpaceNode& n = tree.nodes[node];
  if (n.is_folder || n.is_other_disk) return {};
  return extension_of_name(n.name);
}

// The lists are compared byte for byte, so the extension must already be in lower case, as
// extension_of_name returns it. The first match wins, which makes the order of the steps part of
// the result.
FileFamily family_of_extension(std::string_view extension) {
  // Folders, other disks and names without an extension arrive here as empty text.
  if (extension.empty()) return FileFamily::Other;
  for (const FamilyList& list : kLists)
    for (std::string_view e : list.extensions)
      if (e == extension) return list.family;
  // Any other name the picture loader reads is an image; the tracker
  // modules' names are told here once their reader is part of the program.
  if (picture_format_of("x." + std::string(extension))) return FileFamily::Image;
  // Asked before the code check, so an extension known to both is a document.
  for (std::string_view e : kMoreDocuments)
    if (e == extension) return FileFamily::Document;
  // The check takes a file name, so the extension is given a made-up stem: "abc" is asked as
  // "x.abc".
  if (is_code_file("x." + std::string(extension))) return FileFamily::Code;
  return FileFamily::Other;
}

FileFamily family_of_node(const SpaceTree& tree, SpaceIndex node) {
  return family_of_extension(extension_of_node(tree, node));
}

std::array<std::uint8_t, 3> parse_palette_colour(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // The length is tested first, so shorter text gives black too. Characters after the sixth are
  // ignored.
  if (text.size() < 6 || !all_hex_digits(text.substr(0, 6))) return {0, 0, 0};
  std::array<std::uint8_t, 3> rgb{};
  // Two digits make one byte, the first worth sixteen times the second: "b07cff" gives 11 * 16 + 0
  // = 176, 7 * 16 + 12 = 124 and 15 * 16 + 15 = 255.
  for (std::size_t i = 0; i < 3; ++i)
    rgb[i] = static_cast<std::uint8_t>(hex_digit_value(text[2 * i]) * 16 + hex_digit_value(text[2 * i + 1]));
  return rgb;
}

}  // namespace quendral
