/*
 * Checks how the result of an export gets its name: the stem taken from the input, the page name
 * made fit for a file, and the first path that is free. The first two are plain tables of text in
 * and text out. The last needs a scratch folder, because its answer depends on which files exist.
 */
#include "core/tools/export_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A known ending goes whole and in either case, so Plan.DRAWIO.png gives Plan, while
// archive.tar.gz loses only .gz. A name that is nothing but an ending is kept as it is.
TEST(ExportNamesTest, TheStemDropsTheDiagramOrDocumentEndingWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plan.drawio", "Plan"},          {"Plan.DRAWIO.png", "Plan"},   {"net.drawio.svg", "net"},
      {"old.dio", "old"},               {"notes.txt.adoc", "notes.txt"}, {"report.ADOC", "report"},
      {"book.asciidoc", "book"},        {".adoc", ".adoc"},            {".drawio", ".drawio"},
      {"archive.tar.gz", "archive.tar"}, {".hidden", ".hidden"},       {"..", ".."},
      {"plain", "plain"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(export_file_stem(fs::path("/d") / name), stem) << name;
}

// Each unfit character becomes one underscore, spaces and dots are trimmed from both ends, and a
// name of which nothing is left becomes "_".
TEST(ExportNamesTest, PageNamesAreMadeFitForAFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"Rack/Top", "Rack_Top"},
      {"  ..  ", "_"},
      {"", "_"},
      {"a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i"},
      {"tab\there", "tab_here"},
      {" .Overview. ", "Overview"},
      {std::string(70, 'x'), std::string(60, 'x')},
  };
  for (const auto& [page, cleaned] : cases) EXPECT_EQ(clean_page_name(page), cleaned) << page;
  // Sixty characters, not sixty bytes.
  std::string long_accents;
  // This letter takes two bytes in UTF-8, so the sixty that are kept make 120 bytes.
  for (int i = 0; i < 70; ++i) long_accents += "\u00e9";
  EXPECT_EQ(clean_page_name(long_accents).size(), 120u);
}

TEST(ExportNamesTest, AResultTakesTheFirstFreeNameBesideItsInput) {
  testing::ScratchDir dir;
  const fs::path input = dir / "Plan.drawio";
  std::ofstream(input) << "<mxfile/>";
  EXPECT_EQ(export_output_path(input, ExportOp::DrawioSvg, std::nullopt), dir / "Plan.svg");
  std::ofstream(dir / "Plan.svg") << "x";
  EXPECT_EQ(export_output_path(input, ExportOp::DrawioSvg, std::nullopt), dir / "Plan 2.svg");
  std::ofstream(dir / "Plan 2.svg") << "x";
  EXPECT_EQ(export_output_path(input, ExportOp::DrawioSvg, std::nullopt), dir / "Plan 3.svg");
  // The SVG files already there do not matter to a PNG, so this name gets no number.
  EXPECT_EQ(export_output_path(input, ExportOp::DrawioPng, "Rack/Top"), dir / "Plan - Rack_Top.png");
  // The input itself is never a result's name, even where it would be one;
  // an input without a folder places into the current one.
  EXPECT_EQ(export_output_path(dir / "odd.pdf", ExportOp::DrawioPdf, std::nullopt), dir / "odd 2.pdf");
  // This holds only while the folder the test runs in has no report.pdf.
  EXPECT_EQ(export_output_path(fs::path("report.adoc"), ExportOp::AdocPdf, std::nullopt), fs::path("./report.pdf"));
}

}  // namespace
}  // namespace quendral
