/*
 * Holds the fixed table of tool kinds and answers from it which kind a tool belongs to and how the
 * settings want it run. A tool name is resolved to its kind, the kind's id is the key into
 * `config.tools`, and `config.prefer` fills in when there is no valid entry. All members of a kind
 * therefore share one setting. Choosing a container runtime is a separate step that looks only at
 * its own setting and at the programs installed. Apart from the table, which is built once and not
 * changed afterwards, no state is kept.
 */
#include "core/tools/tool_kinds.h"

#include "core/platform/find_program.h"
#include "core/platform/tool_packages.h"

namespace quendral {
namespace {

using Groups = std::vector<std::vector<std::string_view>>;
using Members = std::vector<ToolKindMember>;

const std::vector<ToolKind>& table() {
  // An entry gives the kind's id, its help page, its groups of file extensions, its members and,
  // for some kinds, a sample document. A member starts with its name and the programs that can
  // serve it; the list is empty where none is named, as for ditaa or tika. Extensions are not
  // unique across kinds: "xps" is under both postscript and other, and "avi" under both video and
  // transcripts, so an extension alone does not settle the kind. Member names are unique, and a
  // new one must not equal another kind's id, because ids are matched first.
  static const std::vector<ToolKind> kinds{
      {"latex", "latex.md", Groups{{"tex", "ltx"}},
       Members{{"latex", {"latexmk", "tectonic", "pdflatex"}, "latex", "latex"}},
       ToolSample{"sample.tex",
                  "\\documentclass{article}\n\\begin{document}\n\\section*{Quendral}\n"
                  "A LaTeX preview: $e^{i\\pi} + 1 = 0$.\n\\end{document}\n"}},
      {"typst", "documents.md#typst", Groups{{"typ"}}, Members{{"typst", {"typst"}, "typst", "typst"}},
       ToolSample{"sample.typ", "= Quendral\nA Typst preview: $e^(i pi) + 1 = 0$.\n"}},
      {"office", "office.md",
       Groups{{"doc", "docm", "dot", "dotx", "odt", "ott", "rtf", "wri", "ppt", "pptx", "pps", "ppsx", "pot",
               "potx", "odp", "otp", "odg", "vsd", "vsdx", "pub", "wpd", "wps", "wk1", "wks", "123", "lwp", "sxw",
               "sxc", "sxi", "sxd", "abw", "cwk", "pages", "key", "numbers", "fodt", "fods", "fodp", "fodg", "cdr",
               "pmd", "wmf", "emf"}},
       Members{{"libreoffice", {"soffice", "libreoffice"}, "soffice", "libreoffice"}},
       ToolSample{"sample.rtf",
                  "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs48 {\\b Quendral}\\par\\fs24 An office "
                  "preview, by LibreOffice.\\par}\n"}},
      {"postscript", "documents.md#postscript-and-xps", Groups{{"ps", "eps", "xps", "oxps"}},
       Members{{"ghostscript", {"gs", "gswin64c"}, "gs", "ghostscript"}, {"gxps", {"gxps"}, "", "gxps"}},
       ToolSample{"sample.ps",
                  "%!PS\n/Helvetica findfont 36 scalefont setfont\n72 700 moveto (Quendral) show\n"
                  "/Helvetica findfont 14 scalefont setfont\n72 670 moveto (A PostScript preview, by "
                  "Ghostscript.) show\nshowpage\n"}},
      {"diagrams", "diagrams.md",
       Groups{{"puml", "plantuml", "pu", "iuml", "wsd", "d2", "ditaa", "bob", "svgbob", "pikchr", "nomnoml", "noml",
               "wavedrom", "vg", "vega", "vl", "vegalite", "dbml", "er", "erd", "bytefield"}},
       Members{{"plantuml", {"plantuml"}, "plantuml", "plantuml"},
               {"d2", {"d2"}, "", "kroki"},
               {"ditaa", {}, "", "kroki"},
               {"svgbob", {"svgbob"}, "", "kroki"},
               {"pikchr", {"pikchr"}, "", "kroki"},
               {"nomnoml", {}, "", "kroki"},
               {"wavedrom", {}, "", "kroki"},
               {"vega", {}, "", "kroki"},
               {"vegalite", {}, "", "kroki"},
               {"dbml", {}, "", "kroki"},
               {"erd", {"erd"}, "", "kroki"},
               {"bytefield", {}, "", "kroki"}},
       ToolSample{"sample.puml",
                  "@startuml\nYou -> Quendral: show this diagram\nQuendral --> You: drawn by PlantUML\n@enduml\n"}},
      {"markup", "documents.md", Groups{{"rst", "rest"}}, Members{{"pandoc", {"pandoc"}, "pandoc", "pandoc"}},
       ToolSample{"sample.rst",
                  "Quendral\n========\n\nA *reStructuredText* preview, by **pandoc**.\n\n- one\n- two\n"}},
      {"databases", "data.md", Groups{{"duckdb", "ddb"}}, Members{{"duckdb", {"duckdb"}, "", "duckdb"}},
       std::nullopt},
      {"video", "media.md#video-and-sound-with-ffmpeg",
       Groups{{"avi", "wmv", "flv", "mpg", "mpeg", "m2v", "ts", "m2ts", "mts", "3gp", "3g2", "vob", "asf", "rm",
               "rmvb", "divx", "ogm", "f4v", "mxf", "dv", "nut"},
              {"wma", "ape", "ac3", "dts", "amr", "aiff", "aif", "au", "mka", "wv", "tta", "caf", "w64", "mp2",
               "oga", "spx", "ra"}},
       Members{{"ffmpeg", {"ffmpeg"}, "ffmpeg", "ffmpeg"}, {"waveform", {"ffmpeg"}, "ffmpeg", "ffmpeg"}},
       std::nullopt},
      {"pictures", "media.md#photos-only-imagemagick-or-ffmpeg-reads",
       Groups{{"heic", "heif"},
              {"xcf", "dpx", "cin", "fits", "fts", "sgi", "sun", "ras", "xwd", "pict", "pct", "miff", "wbmp"},
              {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "rw2", "raf", "pef", "srw",
               "x3f", "erf", "kdc", "dcr", "mrw", "3fr", "iiq", "rwl"}},
       Members{{"heif", {"magick", "ffmpeg"}, "magick", "imagemagick"},
               {"imagemagick", {"magick"}, "magick", "imagemagick"},
               {"raw", {"magick"}, "magick", "imagemagick"}},
       std::nullopt},
      {"kicad", "kicad.md", Groups{{"kicad_sch", "kicad_pcb"}},
       Members{{"kicad", {"kicad-cli"}, "kicad-cli", "kicad"}, {"kicad_thumb", {"kicad-cli"}, "kicad-cli", "kicad"}},
       std::nullopt},
      {"ebooks", "documents.md", Groups{{"mobi", "azw", "azw3", "fb2", "lit", "pdb"}},
       Members{{"calibre", {"ebook-convert"}, "calibre", "calibre"}}, std::nullopt},
      {"maps", "geodata.md", Groups{{"gpkg", "shp", "geojson", "kml", "gpx"}},
       Members{{"gdal", {"gdalinfo"}, "gdalinfo", "gdal"}},
       ToolSample{"sample.geojson",
                  "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":"
                  "\"Quendral\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[12.5,55.6],[12.7,55.6],"
                  "[12.7,55.7],[12.5,55.7],[12.5,55.6]]]}}]}\n"}},
      {"models", "openscad.md", Groups{{"scad"}}, Members{{"openscad", {"openscad"}, "openscad", "openscad"}},
       ToolSample{"sample.scad", "difference() {\n  cube(20, center = true);\n  sphere(13);\n}\n"}},
      {"other", "../search/tika.md",
       Groups{{"one", "xps", "oxps", "chm", "pst", "ost", "mht", "mhtml", "hwp", "mdb", "accdb"}},
       Members{{"tika", {}, "", "tika"}}, std::nullopt},
      {"transcripts", "../search/transcripts.md",
       Groups{{"mp3", "m4a", "m4b", "aac", "wav", "flac", "ogg", "oga", "opus", "wma", "aiff", "aif", "mp4", "m4v",
               "mov", "mkv", "webm", "avi"}},
       Members{{"whisper", {"whisper-cli"}, "", "whisper"}}, std::nullopt},
      {"chess_engine", "chess-play.md", Groups{{"pgn", "epd", "fen"}},
       Members{{"stockfish", {"stockfish"}, "stockfish", "stockfish"}}, std::nullopt},
      {"ocr", "../files/searchable-pdf.md", Groups{{"pdf"}},
       Members{{"ocrmypdf", {"ocrmypdf"}, "ocrmypdf", "ocrmypdf"}}, std::nullopt},
      {"asciidoc", "../files/asciidoc-pdf.md", Groups{{"adoc", "asciidoc"}},
       Members{{"asciidoctor", {"asciidoctor-pdf"}, "asciidoctor-pdf", "asciidoctor"}}, std::nullopt},
      {"drawio", "../files/drawio-export.md", Groups{{"drawio", "dio"}}, Members{{"drawio", {}, "", "drawio"}},
       std::nullopt},
      {"viruses", "../files/virus-scan.md", Groups{}, Members{{"clamav", {}, "", "clamav"}}, std::nullopt},
  };
  // A function-local static is built on the first call, once even when threads race for it, and
  // lives until the program ends. That is why the span and the pointers handed out below stay
  // valid.
  return kinds;
}

}  // namespace

// The match is exact and case-sensitive: "Local" or an empty text is no mode, and
// preview_tool_mode then uses the general preference.
bool is_tool_mode(std::string_view text) { return text == "local" || text == "container" || text == "off"; }

std::span<const ToolKind> tool_kinds() { return table(); }

const ToolKind* find_tool_kind(std::string_view tool) {
  // All ids are tried before any member name. "latex" is both, and is settled here.
  for (const ToolKind& kind : table())
    if (kind.id == tool) return &kind;
  // Member names lead to their kind: "ocrmypdf" gives the kind "ocr", and "d2" gives "diagrams".
  for (const ToolKind& kind : table())
    for (const ToolKindMember& member : kind.members)
      if (member.name == tool) return &kind;
  // An unknown tool is no error; preview_tool_mode answers it with the general preference.
  return nullptr;
}

// The returned view points into `config` and must not outlive it.
std::string_view preview_tool_mode(const PreviewConfig& config, std::string_view tool) {
  if (const ToolKind* kind = find_tool_kind(tool)) {
    // The key is the kind's id, not the name asked for. For "ocrmypdf" the entry "ocr" is read,
    // and an entry stored under "ocrmypdf" would go unnoticed. In the same way "diagrams" decides
    // for plantuml, d2 and the others together.
    auto entry = config.tools.find(std::string(kind->id));
    // An entry with an unknown value counts as missing rather than as an error.
    if (entry != config.tools.end() && is_tool_mode(entry->second)) return entry->second;
  }
  return config.prefer;
}

// Returns a string of its own, so the result may be kept after `config` is gone, unlike the view
// from preview_tool_mode.
std::string tool_mode(const PreviewConfig& config, std::string_view tool) {
  std::string_view mode = preview_tool_mode(config, tool);
  // "off" does not switch the tool off for callers of this function. With "ocr" set to "off" and a
  // preference of "local", asking for "ocrmypdf" gives "local". A caller that must respect "off"
  // has to ask preview_tool_mode.
  if (mode == "off") return config.prefer;
  return std::string(mode);
}

std::optional<ContainerRuntime> find_container_runtime(std::string_view setting) {
  // Returns before any program is looked for, so a runtime that is installed stays unused.
  if (setting == "off") return std::nullopt;
  std::vector<std::string_view> candidates;
  // A named runtime is the sole candidate: with "docker" set and only podman installed, nothing is
  // found. Any other text, an empty one included, tries both. The candidates are string literals,
  // not views of `setting`, so the name in the result does not depend on the caller's text.
  if (setting == "podman" || setting == "docker")
    candidates.push_back(setting == "podman" ? "podman" : "docker");
  else
    candidates = {"podman", "docker"};
  // The order of the candidates is the order of preference, so podman wins when both are
  // installed. Finding the program is enough; whether it can run a container is not tried here.
  for (std::string_view name : candidates)
    if (std::optional<std::filesystem::path> found = find_program(name)) return ContainerRuntime{name, *found};
  // Nothing is returned both for "off" and for a runtime that was not found, so a caller that
  // explains the refusal must look at the setting again, as ocrmypdf_needed_message does.
  return std::nullopt;
}

Message no_runtime_message() {
  // Containers run natively here: without a runtime the one advice is to
  // install one. Systems whose images are foreign suggest the program itself.
  return Message("convert.no_runtime");
}

}  // namespace quendral
