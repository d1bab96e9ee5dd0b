// Choosing Ask's passages from the hits of a search by meaning.

#include <gtest/gtest.h>

#include "core/helper/ask_passages.h"

namespace quendral::helper {
namespace {

// Each passage gets a heading, an empty one where none is given. The headings are sized before
// texts is moved from, as its size is needed for that.
std::shared_ptr<const FilePassages> passages(std::vector<std::string> texts, std::vector<std::string> headings = {}) {
  auto p = std::make_shared<FilePassages>();
  headings.resize(texts.size());
  p->texts = std::move(texts);
  p->headings = std::move(headings);
  return p;
}

// Passages "p0 …" to "p{n-1} …", each one line of distinct words.
std::shared_ptr<const FilePassages> numbered(int n, const std::string& tag = "") {
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(tag + "p" + std::to_string(i));
  return passages(texts);
}

// Hits keep the order of the files and numbers given. All have the same score, so a test ranks
// files by their order alone. A path without contents makes at() throw.
PassageChoice hits_of(std::vector<std::pair<std::string, std::vector<std::uint64_t>>> files,
                      std::map<std::string, std::shared_ptr<const FilePassages>> contents) {
  PassageChoice choice;
  for (auto& [path, numbers] : files)
    for (auto n : numbers) choice.hits.push_back(MeaningHit{path, n, 0.5f, contents.at(path)});
  return choice;
}

using Entries = std::vector<std::pair<std::string, std::string>>;
// Keeps the path and the excerpts for comparing; other fields, such as similar, are checked by the
// tests that need them.
Entries entries(const std::vector<Reply::Passages::Passage>& found) {
  Entries out;
  for (const auto& f : found) out.emplace_back(f.path.string(), f.excerpts);
  return out;
}

TEST(AskPassages, TheBudgetAndTheWindowDecideWhatIsTaken) {
  const auto ten = numbered(10);
  const std::string path = "/d/a.txt";
  // What a file costs before any text. Each passage then costs its length and one byte more: "p3
  // p4 p5" needs 3 * 3 = 9, so header + 9 takes the window, header + 8 falls back to the hit
  // alone, and header + 2 is one byte short even for that.
  const std::uint64_t header = path.size() + 32;
  struct Case {
    const char* what;
    std::vector<std::uint64_t> hits;
    std::uint64_t bytes;
    Entries expected;
  };
  // A window is the hit with one neighbour on each side, cut at the ends of the file. Hits 3 and 5
  // give 2 to 4 and 4 to 6; passage 4 is paid for once, so five passages cost 15.
  const Case cases[] = {
      {"a budget of 0 takes nothing", {4}, 0, {}},
      {"the whole window fits", {4}, header + 9, {{path, "p3 p4 p5"}}},
      {"a window too big: the hit alone", {4}, header + 8, {{path, "p4"}}},
      {"not even the hit fits", {4}, header + 2, {}},
      {"passage 0's window starts at 0", {0}, 1000, {{path, "p0 p1"}}},
      {"hits two apart share a passage", {3, 5}, header + 15, {{path, "p2 p3 p4 p5 p6"}}},
      {"far hits are two excerpts", {2, 9}, 1000, {{path, "p1 p2 p3\n[\xE2\x80\xA6]\np8 p9"}}},
      {"only four hits of the first file are tried", {0, 2, 4, 6, 8}, 1000, {{path, "p0 p1 p2 p3 p4 p5 p6 p7"}}},
  };
  for (const Case& c : cases) {
    auto choice = hits_of({{path, c.hits}}, {{path, ten}});
    EXPECT_EQ(entries(choose_passages(choice, std::nullopt, c.bytes)), c.expected) << c.what;
  }
}

TEST(AskPassages, LaterFilesTryFewerHits) {
  std::map<std::string, std::shared_ptr<const FilePassages>> contents;
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> files;
  for (int f = 0; f < 5; ++f) {
    const std::string path = "/f" + std::to_string(f);
    // The tag keeps the files' texts different, since a file whose excerpt equals an earlier one
    // is dropped.
    contents[path] = numbered(20, "f" + std::to_string(f));
    // Hits four apart have windows such as 0 to 2 and 4 to 6, which do not touch. Each hit taken
    // is therefore an excerpt of its own, and the excerpts count the hits tried.
    files.push_back({path, {1, 5, 9, 13, 17}});
  }
  const auto found = choose_passages(hits_of(files, contents), std::nullopt, 1 << 20);
  ASSERT_EQ(found.size(), 5u);
  const std::size_t excerpts[] = {4, 3, 2, 1, 1};
  for (std::size_t i = 0; i < 5; ++i) {
    // n excerpts have n - 1 marks between them, so the count starts at 1.
    std::size_t n = 1;
    for (auto at = found[i].excerpts.find("[\xE2\x80\xA6]"); at != std::string::npos;
         at = found[i].excerpts.find("[\xE2\x80\xA6]", at + 1))
      ++n;
    EXPECT_EQ(n, excerpts[i]) << found[i].path;
  }
}

TEST(AskPassages, ExcerptsAreGluedWithoutRepeatsAndCodeShowsItsHeading) {
  // Overlapping words are written once; multi-line passages join by a line.
  auto overlap = passages({"one two three four five six", "two three four five six seven", "x\ny", "z"});
  auto code = passages({"fn main() {}", "let a = 1;"}, {"main", ""});
  auto plain = passages({"fn main() {}", "let a = 1;"}, {"main", ""});
  auto same = passages({"fn main() {}", "let a = 1;"});
  PassageChoice choice = hits_of({{"/o.txt", {1}}, {"/m.rs", {0}}, {"/n.txt", {0}}, {"/copy.txt", {0}}},
                                 {{"/o.txt", overlap}, {"/m.rs", code}, {"/n.txt", plain}, {"/copy.txt", same}});
  // The same two passages are joined by a line under their heading when the path counts as code,
  // and by a space without a heading otherwise.
  choice.is_code = [](std::string_view p) { return p.ends_with(".rs"); };
  const auto found = entries(choose_passages(choice, std::nullopt, 1 << 20));
  EXPECT_EQ(found, (Entries{{"/o.txt", "one two three four five six seven\nx\ny"},
                          {"/m.rs", "\xE2\x80\xBA main\nfn main() {}\nlet a = 1;"},
                          {"/n.txt", "fn main() {} let a = 1;"}}))
      << "the copy's excerpt equals /n.txt's and is dropped";
}

TEST(AskPassages, SimilarCountsOnlyFilesOutsideTheReplyAndInsideTheScope) {
  auto a = numbered(1, "a");
  auto b = numbered(1, "b");
  PassageChoice choice = hits_of({{"/s/a", {0}}, {"/s/b", {0}}}, {{"/s/a", a}, {"/s/b", b}});
  // Of these three, /s/b is in the reply already and /elsewhere/d lies outside the scope, which
  // leaves /s/c. The file /s/b has no entry here and so counts 0.
  choice.near["/s/a"] = {"/s/b", "/s/c", "/elsewhere/d"};
  const auto found = choose_passages(choice, std::string("/s"), 1 << 20);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].similar, 1u);
  EXPECT_EQ(found[1].similar, 0u);
}

}  // namespace
}  // namespace quendral::helper
