/*
 * Checks the lookups that classify a file by its name or by how its lines begin: comment style,
 * project marker, line prefix and icon. The tests share nothing but the CommentStyle constants and
 * compare tables of inputs with expected answers. Case is treated differently between them:
 * extensions and icon names are folded, while build files and project markers must match exactly.
 */
#include <gtest/gtest.h>

#include "core/code/code_file.h"
#include "core/code/entry_icon.h"
#include "core/code/line_prefix.h"
#include "core/code/project_marker.h"
#include "core/config/glyphs.h"

namespace quendral {
namespace {

// The flags are set by position, so reordering the members of CommentStyle would change what these
// constants mean and still compile.
constexpr CommentStyle kC{true, false, false, false, false};
constexpr CommentStyle kScript{true, false, false, false, true};
constexpr CommentStyle kHash{false, true, false, false, true};
constexpr CommentStyle kDash{false, false, true, false, true};
constexpr CommentStyle kSemicolon{false, false, false, true, false};
constexpr CommentStyle kOther{false, false, false, false, true};

TEST(CodeFileTest, FamiliesByExtensionAndBuildFilesByExactName) {
  struct Case {
    const char* path;
    std::optional<CommentStyle> style;
  };
  // The last extension decides, so archive.tar.gz is judged by gz. A name whose only dot comes
  // first or last has no extension to go by.
  const Case cases[] = {
      {"src/Main.RS", kC},  // the extension's case is folded
      {"web/app.tsx", kScript},
      {"C:\\work\\app.py", kHash},  // backslashes separate folders too
      {"q.sql", kDash},
      {"init.el", kSemicolon},
      {"x.f90", kOther},
      {"meson.build", kHash},
      {"CMakeLists.txt", kHash},
      {"makefile", kHash},
      {"MAKEFILE", std::nullopt},  // build files are named exactly
      {"archive.tar.gz", std::nullopt},
      {"README", std::nullopt},
      {".bashrc", std::nullopt},
      {"notes.", std::nullopt},
      {"notes.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(is_code_file(c.path), c.style) << c.path;
}

TEST(ProjectMarkerTest, ExactNamesRequirementsAndSuffixes) {
  // A requirements file needs both its prefix and .txt. The project suffixes include their dot:
  // .sln matches with nothing before it, csproj alone does not.
  for (const char* yes : {"Cargo.toml", "requirements.txt", "requirements-dev.txt", "App.csproj", ".sln",
                          "Directory.Packages.props", "pyproject.toml"})
    EXPECT_TRUE(is_project_marker(yes)) << yes;
  for (const char* no : {"cargo.toml", "requirements.md", "notes.txt", "", "csproj"})
    EXPECT_FALSE(is_project_marker(no)) << no;
}

TEST(LinePrefixTest, AnyLineBeginsAfterItsIndentation) {
  // Nine plain lines come first, so the match has to be found on the tenth, behind its
  // indentation.
  std::string text;
  for (int i = 0; i < 9; ++i) text += "line\n";
  text += "  :- module(x).\r\n";
  EXPECT_TRUE(any_line_starts_with(text, {":-"}));
  EXPECT_TRUE(any_line_starts_with("a\n\u3000end", {"function ", "end"}));  // Unicode white space
  EXPECT_FALSE(any_line_starts_with("x :- y\n", {":-"}));                     // only in the middle
  EXPECT_FALSE(any_line_starts_with("", {":-"}));
}

TEST(EntryIconTest, IconFontSetByNameThenExtension) {
  struct Case {
    const char* name;
    bool is_dir;
    std::string_view glyph;
    std::string_view colour;
  };
  // The whole name is tried before the extension, and a folder never falls back to its extension:
  // photos.jpg as a folder gets the folder icon.
  const Case cases[] = {
      {"Cargo.toml", false, "\uE7A8", "#dea584"},  // names are compared lower-cased
      {"build", false, "\uF487", "#6d8086"},       // whatever is_dir says
      {"LICENSE", false, "\U000F0219", "#d0bf41"},
      {".profile", false, "\uF15B", ""},           // its only dot is its first character
      {"Dockerfile.dev", false, "\uF15B", ""},
      {"photos.jpg", true, "\uF07B", ""},          // a folder that matched no name
      {"SHOT.JPG", false, "\uF1C5", "#a074c4"},
      {"lib.so", false, "\U000F107C", "#6d8086"},
      {"Ärger.MD", false, "\uE73E", "#42a5f5"},    // a non-ASCII name is lowered too
      {"id.\u212AEY", false, "\uF084", "#e0af68"},  // the Kelvin sign lowers to "k"
  };
  for (const Case& c : cases) {
    // A null glyph set selects the icon font.
    const EntryIcon icon = entry_icon(c.name, c.is_dir, false, nullptr);
    EXPECT_EQ(icon.glyph, c.glyph) << c.name;
    EXPECT_EQ(icon.colour, c.colour) << c.name;
  }
}

TEST(EntryIconTest, AGlyphSetMarksKindsOnly) {
  const Glyphs ascii = ascii_glyphs();
  // With a glyph set the name plays no part: folder comes before link, link before plain file, and
  // the colour stays empty.
  EXPECT_EQ(entry_icon("x", true, true, &ascii).glyph, ascii.folder);  // a link reported as a folder
  EXPECT_EQ(entry_icon("x", false, true, &ascii).glyph, ascii.symlink);
  EXPECT_EQ(entry_icon("Cargo.toml", false, false, &ascii).glyph, ascii.file);
  EXPECT_EQ(entry_icon("Cargo.toml", false, false, &ascii).colour, "");
}

}  // namespace
}  // namespace quendral
