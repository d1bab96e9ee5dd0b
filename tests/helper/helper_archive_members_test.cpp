// Words and names inside archives, found the way the program finds them:
// a zip, a 7z and a tar.gz lie in a text root, the search helper
// (`quendral --index-helper`, with the hooks the program installs) indexes
// them, and find requests over loopback find a word inside a member and a
// member's name in each.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct FoundIn {
  std::vector<std::string> names;     // paths of the name hits
  std::vector<std::string> in_files;  // paths of the hits inside files
};

// The answer to a find request for `query`; none when the helper gave no
// "found" reply.
std::optional<FoundIn> find(HelperLine& line, const std::string& query) {
  auto text = line.ask(R"({"op":"find","query":")" + query + R"(","scope":null,"kind":"all","rows":20})");
  if (!text) return std::nullopt;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return std::nullopt;
  const auto& found = std::get<helper::Found>(reply->value);
  FoundIn out;
  for (const auto& hit : found.names.hits) out.names.push_back(hit.path.string());
  for (const auto& hit : found.in_files.hits) out.in_files.push_back(hit.path.string());
  return out;
}

bool holds(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(HelperArchiveMembers, AWordAndAMemberNameOfAZipA7zAndATarGzAreFound) {
  HelperHome home;
  const fs::path root = home.dir / "texts";
  const fs::path src = home.dir / "src";
  fs::create_directories(root);
  for (const char* folder : {"zip", "7z", "tgz/docs"}) fs::create_directories(src / folder);
  write_file(src / "zip/kestrel-notes.txt", "the quokka sleeps in the shade\n");
  write_file(src / "7z/wombat-diary.txt", "a numbat digs for termites\n");
  write_file(src / "tgz/docs/platypus-log.txt", "the echidna rolls into a ball\n");
  ASSERT_EQ(run("cd '" + (src / "zip").string() + "' && zip -q '" + (root / "pack.zip").string() + "' kestrel-notes.txt"), 0);
  ASSERT_EQ(run("cd '" + (src / "7z").string() + "' && 7zz a -bso0 -bsp0 '" + (root / "pack.7z").string() +
                "' wombat-diary.txt"),
            0);
  ASSERT_EQ(run("tar -czf '" + (root / "pack.tar.gz").string() + "' -C '" + (src / "tgz").string() + "' docs"), 0);
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");

  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  struct Case {
    const char* word;  // inside the member
    const char* name;  // of the member
    std::string member;
  };
  const Case cases[] = {
      {"quokka", "kestrel", (root / "pack.zip/kestrel-notes.txt").string()},
      {"numbat", "wombat", (root / "pack.7z/wombat-diary.txt").string()},
      {"echidna", "platypus", (root / "pack.tar.gz/docs/platypus-log.txt").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    std::optional<FoundIn> by_word, by_name;
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
      by_word = find(line, c.word);
      by_name = find(line, c.name);
      if (by_word && by_name && holds(by_word->in_files, c.member) && holds(by_name->names, c.member)) break;
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(by_word && by_name) << "no answer to find";
    EXPECT_TRUE(holds(by_word->in_files, c.member)) << c.word << " is not found inside the member";
    EXPECT_TRUE(holds(by_name->names, c.member)) << c.name << " is not found as a member's name";
  }
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing
