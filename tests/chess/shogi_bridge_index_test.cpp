// Shogi and bridge files in the search index: one summary line per game,
// taken the way text extraction takes them, and found through the search
// helper (`quendral --index-helper`).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <variant>

#include "core/extract/extractor_choice.h"
#include "core/helper/reply.h"
#include "tests/support/helper_process.h"
#include "tests/support/scratch.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the summary line that each shogi game or bridge deal gives the search index, first from
// the extractor alone and then through a running helper process. Both tests share the two sample
// texts here, and summary_text calls the extractor chosen by file name. The second test writes the
// samples under a configured root, starts the helper, and asks until players from both files are
// found.
constexpr const char* kKif =
    "先手：Alpha\n後手：Beta\n棋戦：Cup\n開始日時：2024/01/02 10:00:00\n戦型：矢倉\n"
    "1 ７六歩(77)\n2 ３四歩(33)\n3 投了\n";
// The second deal's event "#" repeats the one before, so its summary says "Club night" too. Four
// spades needs 4 + 6 = 10 tricks, so 9 is -1; 3NT needs 9, so 10 is +1.
constexpr const char* kPbn =
    "[Event \"Club night\"]\n[North \"N1\"]\n[South \"S1\"]\n[East \"E1\"]\n[West \"W1\"]\n"
    "[Contract \"4SX\"]\n[Declarer \"S\"]\n[Result \"9\"]\n\n"
    "[Event \"#\"]\n[North \"N2\"]\n[Contract \"3NT\"]\n[Declarer \"N\"]\n[Result \"10\"]\n";

// A missing extractor gives the text "no entry", which keeps it apart from the empty optional of a
// file without a game.
std::optional<std::string> summary_text(const fs::path& path) {
  const auto entry = extractor_for(path.string());
  if (!entry) return "no entry";
  return (*entry)(path.string(), NO_READ_LIMIT);
}

TEST(ShogiBridgeIndex, OneSummaryLinePerGame) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> lines;
  };
  // The side to move loses by resigning: after two moves that is Alpha, hence 0-1, and after one
  // move in the CSA file it is B, hence 1-0. The last "/" there must not add a third line. In the
  // .kifu bytes the literal is split before the F, which would otherwise be read as a hex digit.
  const Case cases[] = {
      {"game.kif", kKif, "Alpha \u2013 Beta \u00b7 Cup \u00b7 2024/01/02 \u00b7 0-1\n"},
      {"sjis.kifu", "\x90\xE6\x8E\xE8\x81" "FAlpha\n", "Alpha \u2013  \u00b7 *\n"},
      {"games.csa",
       "N+A\nN-B\nPI\n+\n+7776FU\n%TORYO\n / \nN+C\nN-D\n$EVENT:Open\n%SENNICHITE\n/\n\n",
       "A \u2013 B \u00b7 1-0\nC \u2013 D \u00b7 Open \u00b7 1/2-1/2\n"},
      {"deals.pbn", kPbn,
       "N1, S1 \u2013 E1, W1 \u00b7 Club night \u00b7 4\u2660\u00d7 S \u00b7 4\u2660\u00d7 S \u2212" "1\n"
       "N2 \u2013  \u00b7 Club night \u00b7 3NT N \u00b7 3NT N +1\n"},
      {"blank.kif", "\n  \n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, c.text);
    EXPECT_EQ(summary_text(dir / c.name), c.lines);
  }
}

// Any failure, from a missing reply to one of another kind, gives an empty list, which the waiting
// loop takes as not found yet. The word goes into the JSON as it is, so it must not contain quotes
// or backslashes.
std::vector<std::string> found_snippets(HelperLine& line, const std::string& word) {
  std::vector<std::string> out;
  auto text = line.ask(R"({"op":"find","query":")" + word + R"(","scope":null,"kind":"all","rows":20})");
  if (!text) return out;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return out;
  for (const auto& hit : std::get<helper::Found>(reply->value).in_files.hits) {
    std::string s = hit.snippet.value_or("");
    // Drops the marker bytes 1 and 2 from the snippet, so that it compares as plain text.
    std::erase_if(s, [](char c) { return c == '\x01' || c == '\x02'; });
    out.push_back(hit.path.filename().string() + ": " + s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShogiBridgeIndex, TheHelperFindsGamesByTheirPlayers) {
  HelperHome home;
  const fs::path root = home.dir / "games";
  fs::create_directories(root);
  write_file(root / "match.kif", std::string(kKif));
  write_file(root / "club.pbn", std::string(kPbn));
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");
  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  std::vector<std::string> found;
  // The files become searchable some time after the start, so both words are asked for until each
  // has a hit, for at most 120 seconds.
  for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
    found = found_snippets(line, "Alpha");
    if (!found.empty() && !found_snippets(line, "W1").empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], "match.kif: Alpha \u2013 Beta \u00b7 Cup \u00b7 2024/01/02 \u00b7 0-1");
  const std::vector<std::string> deals = found_snippets(line, "W1");
  ASSERT_EQ(deals.size(), 1u);
  EXPECT_TRUE(deals[0].starts_with("club.pbn: N1, S1 \u2013 E1, W1 \u00b7 Club night \u00b7 4\u2660\u00d7 S \u00b7 "
                                   "4\u2660\u00d7 S \u2212" "1"))
      << deals[0];

  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  // After "restart" the helper must end by itself within ten seconds, with exit status 0.
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing
