/*
 * Maps a file name to the function that extracts its text. The name is first checked for game
 * records; otherwise the text after its last dot is folded to lower case and looked up in a table
 * picked by its length. An empty result and extract_nothing differ: the first leaves the file to
 * the caller, who may read it as plain text, while the second is an entry and so prevents that.
 * The tables are constant and no state is kept between calls.
 */
#include "core/extract/extractor_choice.h"

#include <sys/stat.h>

#include <array>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/extract/extractor_entries.h"

namespace quendral {
namespace {

// The last component when it is a plain name: not empty, not "." or "..".
std::optional<std::string_view> plain_last_name(std::string_view path) {
  // Without a slash the whole path is the name; a path that ends in a slash has an empty name and
  // gives none.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// One row of the tables. The extension is written in lower case and without its dot, because the
// lookup compares it with text already in that form.
struct ExtensionEntry {
  std::string_view extension;
  ExtractorFn entry;
};

// The table by length of extension, each list in the order it is tried.
constexpr std::array kTwoLetters{
    ExtensionEntry{"gv", extract_graphviz},
    ExtensionEntry{"pu", extract_plantuml},
    ExtensionEntry{"md", extract_markdown_diagrams},
    ExtensionEntry{"ps", extract_postscript},
};

// Companion files of chess databases, tried before the general list.
constexpr std::array<std::string_view, 14> kChessCompanions{"sg4", "sn4", "sg5", "sn5", "cbg", "cba", "cbp",
                                                            "cbc", "cbs", "cbe", "cbj", "cbm", "cbb", "cbl"};

// The array's size is deduced from its rows, so a row can be added without changing a count. A row
// must have exactly three letters: extractor_for searches this table for extensions of that length
// only, and a longer or shorter one would not be found.
constexpr std::array kThreeLetters{
    ExtensionEntry{"pdf", extract_pdf},
    ExtensionEntry{"odt", extract_word_processing},
    ExtensionEntry{"ott", extract_word_processing},
    ExtensionEntry{"xls", extract_spreadsheet},
    ExtensionEntry{"ods", extract_spreadsheet},
    ExtensionEntry{"odp", extract_presentation},
    ExtensionEntry{"htm", extract_html_or_epub},
    ExtensionEntry{"dio", extract_notebook_or_drawio},
    ExtensionEntry{"eml", extract_mail},
    ExtensionEntry{"msg", extract_outlook_message},
    ExtensionEntry{"dbf", extract_dbase_table},
    ExtensionEntry{"sgf", extract_sgf_games},
    ExtensionEntry{"rtf", extract_rtf},
    ExtensionEntry{"mmd", extract_mermaid},
    ExtensionEntry{"dot", extract_graphviz},
    ExtensionEntry{"wsd", extract_plantuml},
    ExtensionEntry{"mdx", extract_markdown_diagrams},
    ExtensionEntry{"png", extract_picture_text},
    ExtensionEntry{"jpg", extract_picture_text},
    ExtensionEntry{"jpe", extract_picture_text},
    ExtensionEntry{"tif", extract_picture_text},
    ExtensionEntry{"bmp", extract_picture_text},
    ExtensionEntry{"doc", extract_via_libreoffice},
    ExtensionEntry{"wps", extract_via_libreoffice},
    ExtensionEntry{"wpd", extract_via_libreoffice},
    ExtensionEntry{"pub", extract_via_libreoffice},
    ExtensionEntry{"ppt", extract_via_libreoffice},
    ExtensionEntry{"pps", extract_via_libreoffice},
    ExtensionEntry{"pot", extract_via_libreoffice},
    ExtensionEntry{"vsd", extract_via_libreoffice},
    ExtensionEntry{"odg", extract_via_libreoffice},
    ExtensionEntry{"sxw", extract_via_libreoffice},
    ExtensionEntry{"sxi", extract_via_libreoffice},
    ExtensionEntry{"sxd", extract_via_libreoffice},
    ExtensionEntry{"lwp", extract_via_libreoffice},
    ExtensionEntry{"key", extract_via_libreoffice},
    ExtensionEntry{"wri", extract_via_libreoffice},
    ExtensionEntry{"wk1", extract_via_libreoffice},
    ExtensionEntry{"wks", extract_via_libreoffice},
    ExtensionEntry{"123", extract_via_libreoffice},
    ExtensionEntry{"sxc", extract_via_libreoffice},
    ExtensionEntry{"abw", extract_via_libreoffice},
    ExtensionEntry{"cwk", extract_via_libreoffice},
    ExtensionEntry{"one", extract_via_tika},
    ExtensionEntry{"xps", extract_via_tika},
    ExtensionEntry{"chm", extract_via_tika},
    ExtensionEntry{"pst", extract_via_tika},
    ExtensionEntry{"ost", extract_via_tika},
    ExtensionEntry{"mht", extract_via_tika},
    ExtensionEntry{"hwp", extract_via_tika},
    ExtensionEntry{"mdb", extract_via_tika},
    ExtensionEntry{"eps", extract_postscript},
    ExtensionEntry{"azw", extract_via_calibre},
    ExtensionEntry{"fb2", extract_via_calibre},
    ExtensionEntry{"lit", extract_via_calibre},
    ExtensionEntry{"pdb", extract_via_calibre},
};

// The first three rows give extract_nothing, as the companion list does for extensions of three
// letters.
constexpr std::array kFourLetters{
    ExtensionEntry{"cbtt", extract_nothing},
    ExtensionEntry{"cbgi", extract_nothing},
    ExtensionEntry{"cbpi", extract_nothing},
    ExtensionEntry{"docx", extract_word_processing},
    ExtensionEntry{"docm", extract_word_processing},
    ExtensionEntry{"dotx", extract_word_processing},
    ExtensionEntry{"xlsx", extract_spreadsheet},
    ExtensionEntry{"xlsm", extract_spreadsheet},
    ExtensionEntry{"xlsb", extract_spreadsheet},
    ExtensionEntry{"pptx", extract_presentation},
    ExtensionEntry{"ppsx", extract_presentation},
    ExtensionEntry{"potx", extract_presentation},
    ExtensionEntry{"epub", extract_html_or_epub},
    ExtensionEntry{"html", extract_html_or_epub},
    ExtensionEntry{"mbox", extract_mail},
    ExtensionEntry{"puml", extract_plantuml},
    ExtensionEntry{"iuml", extract_plantuml},
    ExtensionEntry{"jpeg", extract_picture_text},
    ExtensionEntry{"tiff", extract_picture_text},
    ExtensionEntry{"webp", extract_picture_text},
    ExtensionEntry{"vsdx", extract_via_libreoffice},
    ExtensionEntry{"oxps", extract_via_tika},
    ExtensionEntry{"mobi", extract_via_calibre},
    ExtensionEntry{"azw3", extract_via_calibre},
};

// Serves lengths 5 to 8. "plantuml" and "markdown" have 8 letters, the most extractor_for lets
// through; a longer row would need both its length check and its buffer raised.
constexpr std::array kLonger{
    ExtensionEntry{"xhtml", extract_html_or_epub},
    ExtensionEntry{"ipynb", extract_notebook_or_drawio},
    ExtensionEntry{"pages", extract_via_libreoffice},
    ExtensionEntry{"mhtml", extract_via_tika},
    ExtensionEntry{"accdb", extract_via_tika},
    ExtensionEntry{"drawio", extract_notebook_or_drawio},
    ExtensionEntry{"mermaid", extract_mermaid},
    ExtensionEntry{"numbers", extract_via_libreoffice},
    ExtensionEntry{"plantuml", extract_plantuml},
    ExtensionEntry{"markdown", extract_markdown_diagrams},
};

// A linear search in which the first matching row wins, so a second row with the same extension
// would have no effect. A template because each table is an array of a different size.
template <std::size_t N>
std::optional<ExtractorFn> look_up(const std::array<ExtensionEntry, N>& list, std::string_view extension) {
  for (const auto& row : list)
    if (row.extension.size() == extension.size() && row.extension == extension) return row.entry;
  return std::nullopt;
}

// stat resolves symbolic links, so a link to an existing target counts and a dangling one does
// not. A directory of that name counts too, and a failure of any kind, such as a missing
// permission, reads as absent.
bool exists_following_links(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0;
}

// A ".cbt" file is a ChessBase tournament file when its database's main
// file stands beside it; otherwise it is a comic book (a TAR archive).
bool is_chess_tournament_file(std::string_view path) {
  // Cuts the three letters but keeps the dot: "games/open.cbt" gives "games/open.", then
  // "games/open.cbh" and "games/open.CBH" are tried. The path must end in a three-letter
  // extension, as the caller has made sure; siblings in mixed case are not looked for.
  const std::string stem(path.substr(0, path.size() - 3));
  return exists_following_links(stem + "cbh") || exists_following_links(stem + "CBH");
}

}  // namespace

std::optional<ExtractorFn> extractor_for(std::string_view path) {
  // Asked before the extension is taken, because it sees the whole path, while the tables below
  // know only what follows the last dot.
  switch (file_kind_of_name(path)) {
    case GameFileKind::Chess:
    case GameFileKind::Draughts:
    case GameFileKind::ShogiKif:
    case GameFileKind::ShogiCsa:
    case GameFileKind::Bridge:
      return extract_game_records;
    default:
      break;
  }
  const auto name = plain_last_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A dot in front makes a hidden file, not an extension: ".pdf" gives none, while "a.b.pdf" gives
  // "pdf".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view raw = name->substr(dot + 1);
  // The upper bound keeps the loop below within the 8 bytes of `folded`. The lower bound also
  // turns away a name that ends in a dot, whose extension is empty.
  if (raw.size() < 2 || raw.size() > 8 || !is_valid_utf8(raw)) return std::nullopt;
  char folded[8];
  // Makes "PDF" and "Pdf" find the row "pdf".
  for (std::size_t i = 0; i < raw.size(); ++i) folded[i] = ascii_lower(raw[i]);
  const std::string_view extension(folded, raw.size());

  switch (extension.size()) {
    case 2:
      return look_up(kTwoLetters, extension);
    case 3:
      // An entry is returned here instead of none, so that the caller does not take these binary
      // companions for plain text.
      for (const std::string_view companion : kChessCompanions)
        if (companion == extension) return extract_nothing;
      // The extension is compared first, so the disk is asked for ".cbt" files alone. One without
      // the sibling has no row in the table and ends as none.
      if (extension == "cbt" && is_chess_tournament_file(path)) return extract_nothing;
      return look_up(kThreeLetters, extension);
    case 4:
      return look_up(kFourLetters, extension);
    default:
      return look_up(kLonger, extension);
  }
}

}  // namespace quendral
