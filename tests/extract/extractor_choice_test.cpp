/*
 * Checks which extraction function a file name leads to. extractor_for() answers with a function
 * pointer, or with no value when there is no extractor for the name; extract_nothing is a third
 * outcome, an entry in its own right. The cases compare pointers and do not run the extractors.
 * Most need no file on disk, but the .cbt choice depends on a neighbouring file and so uses a
 * scratch folder.
 */
#include "core/extract/extractor_choice.h"

#include <gtest/gtest.h>

#include "core/extract/extractor_entries.h"
#include "tests/extract/scratch_dir.h"

namespace quendral {
namespace {

struct ChoiceCase {
  const char* path;
  ExtractorFn entry;  // nullptr: no extractor
};

TEST(ExtractorChoice, NamesChooseTheirEntry) {
  // Case is ignored and only the file name counts, so "/docs/.pdf" has no extension. A .gz ending
  // is looked through for game records but not for plain text. The Kelvin sign must not be folded
  // to "k", or that name would be taken for a .key file. Its literal is split because "e" would
  // otherwise continue the hex escape.
  const ChoiceCase cases[] = {
      {"/docs/REPORT.PDF", extract_pdf},
      {"Report.Pdf", extract_pdf},
      {"/docs/.pdf", nullptr},
      {"games.PGN.GZ", extract_game_records},
      {"notes.txt.gz", nullptr},
      {"go.sgf", extract_sgf_games},
      {"start.epd", nullptr},
      {"start.fen", nullptr},
      {"base.si4", extract_game_records},
      {"base.sg4", extract_nothing},
      {"base.sn4", extract_nothing},
      {"shogi.kifu", extract_game_records},
      {"graph.dot", extract_graphviz},
      {"archive.tar", nullptr},
      {"photo.gif", nullptr},
      {"x.docx.", nullptr},
      {"x.jpeg2000", nullptr},
      {"x.\xE2\x84\xAA" "ey", nullptr},  // a Kelvin sign for the K
      {"/docs/..", nullptr},
      {"/", nullptr},
      {"diagram.puml", extract_plantuml},
      {"notes.md", extract_markdown_diagrams},
      {"book.EPUB", extract_html_or_epub},
      {"deck.potx", extract_presentation},
      {"letter.DOCX", extract_word_processing},
      {"letter.rtf", extract_rtf},
      {"inbox.mbox", extract_mail},
      {"mail.msg", extract_outlook_message},
      {"analysis.ipynb", extract_notebook_or_drawio},
      {"flow.drawio", extract_notebook_or_drawio},
      {"seq.mermaid", extract_mermaid},
      {"a.plantuml", extract_plantuml},
      {"README.markdown", extract_markdown_diagrams},
      {"scan.tiff", extract_picture_text},
      {"old.doc", extract_via_libreoffice},
      {"slides.key", extract_via_libreoffice},
      {"mail.pst", extract_via_tika},
      {"book.azw3", extract_via_calibre},
      {"table.dbf", extract_dbase_table},
      {"figure.eps", extract_postscript},
  };
  for (const ChoiceCase& c : cases) {
    // The path is printed with a failure, since the loop would not show which row was wrong.
    const auto entry = extractor_for(c.path);
    if (c.entry == nullptr)
      EXPECT_FALSE(entry.has_value()) << c.path;
    else
      EXPECT_EQ(entry.value_or(nullptr), c.entry) << c.path;
  }
}

TEST(ExtractorChoice, GameKindsComeFromTheWholeName) {
  // Here a bare ".pgn" does count as a chess file, unlike ".pdf" above, while "pgn" without the
  // dot does not. Compressed names keep the kind of the name inside.
  EXPECT_EQ(file_kind_of_name(".pgn"), GameFileKind::Chess);
  EXPECT_EQ(file_kind_of_name("a/B.PGN.ZST"), GameFileKind::Chess);
  EXPECT_EQ(file_kind_of_name("go.sgf"), GameFileKind::Go);
  EXPECT_EQ(file_kind_of_name("go.SGF.GZ"), GameFileKind::Go);
  EXPECT_EQ(file_kind_of_name("go.sgf.zst"), GameFileKind::Go);
  EXPECT_EQ(file_kind_of_name("x.pdn"), GameFileKind::Draughts);
  EXPECT_EQ(file_kind_of_name("x.csa"), GameFileKind::ShogiCsa);
  EXPECT_EQ(file_kind_of_name("x.pbn"), GameFileKind::Bridge);
  EXPECT_EQ(file_kind_of_name("pgn"), GameFileKind::None);
  EXPECT_EQ(file_kind_of_name("games/.."), GameFileKind::None);
}

class ChessTournamentChoice : public testing::ScratchDirTest {};

TEST_F(ChessTournamentChoice, CbtIsAChessFileOnlyBesideItsDatabase) {
  // The three files have different stems, so the database files written later cannot affect this
  // one.
  const std::string alone = write("comic.cbt", "x");
  EXPECT_FALSE(extractor_for(alone).has_value());
  const std::string lower = write("t.cbt", "x");
  // The neighbour has to exist before extractor_for() is called. With it the answer changes from
  // no extractor to extract_nothing.
  write("t.cbh", "x");
  EXPECT_EQ(extractor_for(lower).value_or(nullptr), extract_nothing);
  // Repeats the check with upper-case extensions, which a case-sensitive file system would treat
  // as different names.
  const std::string upper = write("u.CBT", "x");
  write("u.CBH", "x");
  EXPECT_EQ(extractor_for(upper).value_or(nullptr), extract_nothing);
}

}  // namespace
}  // namespace quendral
