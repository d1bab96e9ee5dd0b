// The project overview Ask gathers for a question about a whole project:
// the tree, the names .gitignore leaves out, the map of code, the budget;
// and only regular files inside the project are read.
#include "core/meaning/project_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/code/project_manifest.h"
#include "core/code/project_overview.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is closed and its text flushed by the end of the statement; the
// code under test can read the file right after the call.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The pointer leads into the caller's vector, so that vector must be a named one that outlives its
// use and is not changed meanwhile. Null means that no source has the path.
const AskSource* source_at(const std::vector<AskSource>& sources, const fs::path& path) {
  for (const AskSource& s : sources)
    if (s.path == path) return &s;
  return nullptr;
}

TEST(ProjectSources, GitignoreLeavesOutPlainNamesOnly) {
  // One slash before or after a name is dropped, as is the carriage return. Patterns with a star,
  // negations, paths with an inner slash, comments and blank lines yield no name.
  EXPECT_EQ(gitignore_names("target/\r\n/dist\n*.log\n!keep\ndocs/api\n# comment\n\n"),
            (std::vector<std::string>{"target", "dist"}));
}

TEST(ProjectSources, TheTreeShowsFortyEntriesAFolderAndCountsTheRest) {
  testing::ScratchDir dir;
  const fs::path project = dir.path() / "proj";
  // Numbering from 100 keeps all names equally long, so their text order is their number order:
  // f100 to f139 fill the forty places, and f140 to f144 become the "5 more".
  for (int i = 0; i < 45; ++i) write_text(project / "many" / ("f" + std::to_string(100 + i) + ".txt"), "x");
  write_text(project / "target" / "out.bin", "x");
  write_text(project / "dist" / "a.js", "x");
  write_text(project / "kept" / "b.txt", "x");
  write_text(project / ".gitignore", "target/\n/dist\n*.log\n");
  std::string tree;
  std::vector<fs::path> manifests;
  list_project_tree(project, 0, {}, tree, manifests);
  EXPECT_NE(tree.find("  dist/\n"), std::string::npos);  // without the .gitignore's names here
  const std::vector<AskSource> sources = ask_project_sources(project, 20000, {});
  const AskSource* folder = source_at(sources, project);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->text.find("target/"), std::string::npos) << folder->text;
  EXPECT_EQ(folder->text.find("dist/"), std::string::npos) << folder->text;
  EXPECT_NE(folder->text.find("  kept/\n    b.txt\n"), std::string::npos) << folder->text;
  EXPECT_NE(folder->text.find("    f139.txt\n    \xE2\x80\xA6 5 more\n"), std::string::npos) << folder->text;
  EXPECT_EQ(folder->text.find("f140.txt"), std::string::npos);
}

TEST(ProjectSources, CutAtALineEndPastTheMiddle) {
  EXPECT_EQ(cut_text_at_line("abcdef", 6), "abcdef");
  // The first 7 bytes hold a line end at index 4, past the middle, so the cut moves back to it. In
  // the next case the line end is at index 1, so all 7 bytes stay. The closing mark comes on top
  // of the limit.
  EXPECT_EQ(cut_text_at_line("abcd\nefgh", 7), "abcd\n\xE2\x80\xA6");
  EXPECT_EQ(cut_text_at_line("a\nbcdefgh", 7), "a\nbcdef\n\xE2\x80\xA6");  // the line end is before the middle
}

TEST(ProjectSources, OnlyRegularFilesInsideTheProjectAreRead) {
  testing::ScratchDir dir;
  const fs::path project = dir.path() / "repo";
  write_text(dir.path() / "secret" / "id_rsa", "PRIVATE KEY");
  fs::create_directories(project / ".git");
  fs::create_symlink(dir.path() / "secret" / "id_rsa", project / "README.md");
  // Opening a FIFO for reading blocks until a writer comes, so a reader that did not check the
  // file type first would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((project / "package.json").c_str(), 0600), 0);
  write_text(project / "Cargo.toml", "[package]\ndescription = \"A rocket tracker\"\n[dependencies]\nserde = \"1\"\n");
  write_text(project / "src" / "main.rs", "// Tracks rockets as they fly over.\npub fn track(id: u32) {\n}\n");
  fs::create_symlink(dir.path() / "secret" / "id_rsa", project / "src" / "key.rs");
  const std::vector<AskSource> sources = ask_project_sources(project, 20000, {});  // returns: no FIFO waited on
  // Paths and texts are joined into one string, so that a single search shows whether the linked
  // file's content got into any source.
  std::string all;
  for (const AskSource& s : sources) all += s.path.string() + "\n" + s.text + "\n";
  EXPECT_EQ(all.find("PRIVATE KEY"), std::string::npos) << all;
  EXPECT_EQ(source_at(sources, project / "README.md"), nullptr);
  EXPECT_NE(all.find("Cargo.toml: A rocket tracker; uses serde"), std::string::npos) << all;
  EXPECT_NE(all.find("src/main.rs: Tracks rockets as they fly over."), std::string::npos) << all;
  // The signature is shown without its opening brace, and the comment at the top of the file
  // serves as its summary in the line before.
  EXPECT_NE(all.find("  pub fn track(id: u32)\n"), std::string::npos) << all;
}

TEST(ProjectOverview, CodeWithoutManifestStartsWithTheCodeSection) {
  testing::ScratchDir dir;
  // The .git folder is what makes this a project without a manifest; the plain folder at the end
  // has code but neither, and its overview is empty.
  fs::create_directories(dir.path() / ".git");
  write_text(dir.path() / "main.go", "package main\n\n// Start runs the tracker.\nfunc Start(ctx context.Context) {\n}\n"
                                     "func start() {\n}\n");
  write_text(dir.path() / "node_modules" / "x.js", "export function hidden() {}\n");
  const std::string overview = project_overview(dir.path(), 4000, {});
  // Searching backwards from position 0 can match only at the very start, so this proves that no
  // manifest line comes before the code section.
  EXPECT_EQ(overview.rfind("\nFiles of code and their public items:\n", 0), 0u) << overview;
  EXPECT_NE(overview.find("main.go: Start runs the tracker.\n  func Start(ctx context.Context)\n"), std::string::npos)
      << overview;
  // In Go a lower-case first letter keeps a function private to its package, so start is left out
  // while Start is listed. The search is case-sensitive and does not hit Start.
  EXPECT_EQ(overview.find("func start()"), std::string::npos) << overview;
  EXPECT_EQ(overview.find("hidden"), std::string::npos) << overview;

  testing::ScratchDir plain;
  write_text(plain.path() / "a.py", "def load(path):\n    pass\n");
  EXPECT_EQ(project_overview(plain.path(), 4000, {}), "");
}

TEST(ProjectManifests, LinesNameWhatTheProjectUses) {
  // Each line is the given name, then a colon and the description if there is one, then the uses
  // list if there is one. Unreadable JSON leaves the bare name. Names found twice are listed once,
  // as b is in the first case, and the pom's own artifactId is not counted as a dependency.
  const struct {
    const char* name;
    const char* text;
    const char* line;
  } cases[] = {
      {"package.json", R"({"description":"web","dependencies":{"b":"1","a":"1"},"devDependencies":{"b":"2","c":"1"}})",
       "p: web; uses a, b, c\n"},
      {"package.json", "{not json", "p\n"},
      {"composer.json", R"({"require":{"php":">=8","laravel/framework":"^10"}})", "p; uses laravel/framework\n"},
      {"pyproject.toml", "[project]\ndependencies = [\n  \"requests>=2.31\",\n  'numpy[extra]',\n]\n"
                         "[build-system]\nrequires = ['setuptools>=61']\n",
       "p; uses requests, numpy, setuptools\n"},
      {"Cargo.toml", "[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\nlibc = \"0.2\"\n"
                     "[target.x.dependencies.winapi]\n",
       "p; uses derive, libc, winapi\n"},
      {"Pipfile", "[packages]\nflask = \"*\"\n[requires]\npython_version = \"3.11\"\n", "p; uses flask\n"},
      {"go.mod", "module x\nrequire (\n\tgithub.com/a/b v1.2.3\n)\nrequire golang.org/x/c v0.1.0\n",
       "p; uses github.com/a/b, golang.org/x/c\n"},
      {"pom.xml", "<artifactId>self</artifactId>\n<description>Tracker</description>\n<dependency>\n"
                  "<artifactId>junit</artifactId>\n</dependency>\n",
       "p: Tracker; uses junit\n"},
      {"Dockerfile", "FROM rust:1.80 AS build\nfrom alpine\n", "p; uses rust:1.80, alpine\n"},
      {"DESCRIPTION", "Title: Tools for rockets\nDescription: something longer here\n", "p: Tools for rockets\n"},
      {"CMakeLists.txt", "find_package(Qt6 REQUIRED)\nFetchContent_Declare(fmt GIT_REPOSITORY x)\n",
       "p; uses Qt6, fmt\n"},
  };
  // Several cases may share a manifest name, so a failure prints the text as well.
  for (const auto& c : cases) EXPECT_EQ(project_line("p", c.name, c.text), c.line) << c.name << "\n" << c.text;
  EXPECT_EQ(requirement_name(" \"requests>=2.31\","), "requests");
  // Only a name at the top level titles the workflow; the indented one belongs to a job, so the
  // line falls back to the bare file name.
  EXPECT_EQ(workflow_line("w.yml", "on: push\njobs:\n  build:\n    name: inner\n"), "w.yml\n");
  EXPECT_EQ(workflow_line("w.yml", "name: 'CI'\n"), "w.yml: CI\n");
}

}  // namespace
}  // namespace quendral
