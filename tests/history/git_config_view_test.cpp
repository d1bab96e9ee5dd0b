#include "core/history/git_config_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/history/git_config_secrets.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

const std::string kMask = "\u2022\u2022\u2022\u2022";

TEST(ConfigSecrets, UrlsLoseTheirCredentialsAndSecretParameters) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"https://u:tok@h/r?access_token=z", "https://" + kMask + "@h/r?access_token=" + kMask},
      {"https://ghp_token@github.com/o/r.git", "https://" + kMask + "@github.com/o/r.git"},
      {"ssh://git@host/r.git", std::nullopt},
      {"ftp://ann:pw@files/x", "ftp://ann:" + kMask + "@files/x"},
      {"https://h/a?page=2&my_pat=abc&path=x", "https://h/a?page=2&my_pat=" + kMask + "&path=x"},
      {"url.https://bob:pw@host/.insteadof", "url.https://" + kMask + "@host/.insteadof"},
      {"see \"https://a:b@h/x\" and http://c@d/?sig=1 end",
       "see \"https://" + kMask + "@h/x\" and http://" + kMask + "@d/?sig=" + kMask + " end"},
      {"no url here", std::nullopt},
      {"https://host/path?=x&q", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scan_config_value_url(c.text), c.want);
  }
}

TEST(ConfigSecrets, TokensNeedTwentyCharactersWithDigitsAndLetters) {
  EXPECT_TRUE(looks_like_token("abcdefghij0123456789"));
  EXPECT_FALSE(looks_like_token("abcdefghij012345678"));
  EXPECT_FALSE(looks_like_token(std::string(40, '7')));
  EXPECT_FALSE(looks_like_token("abcdefghij.0123456789"));
  EXPECT_TRUE(looks_like_token("x ghp_16C7e42F292c6912E7710c838347Ae178B4a y"));
}

TEST(ConfigSecrets, ValuesAreHiddenByTheirKeys) {
  struct Case {
    const char* key;
    const char* value;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"user.password", "hunter2", kMask},
      {"user.password", "", std::nullopt},
      {"sendemail.smtppass", "x", kMask},
      {"http.extraheader", "Authorization: Bearer abc", "Authorization: " + kMask},
      {"http.https://h/.extraHeader", "nocolon", kMask},
      {"credential.helper", "store", std::nullopt},
      {"credential.helper", "!f() { echo password=$X; }; f", kMask},
      {"credential.https://h.helper", "!echo abcdefghij0123456789", kMask},
      {"remote.origin.url", "https://u:p@h/r", "https://" + kMask + "@h/r"},
      {"core.editor", "vim", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(hidden_config_value(c.key, c.value), c.want);
  }
}

std::string config_list_output(const std::vector<std::vector<std::string>>& triples) {
  std::string out;
  for (const auto& t : triples) out += t[0] + '\0' + t[1] + '\0' + t[2] + '\0';
  return out;
}

TEST(ConfigView, SortsGroupsAndMarksWhatCountsAndWhatIsIncluded) {
  const std::string out = config_list_output({
      {"system", "file:/etc/gitconfig", "core.editor\nnano"},
      {"global", "file:/home/a/.gitconfig", "core.editor\nemacs"},
      {"global", "file:/home/a/.gitconfig", "include.path\n/home/a/extra.inc"},
      {"global", "file:/home/a/extra.inc", "user.name\nAda"},
      {"global", "file:/home/a/.gitconfig", "user.password\nsecret"},
      {"local", "file:.git/config", "core.editor\nvim"},
      {"local", "file:.git/config", "remote.origin.url\nhttps://u:tok@h/r"},
      {"command", "command line:", "core.bare"},
  });
  GitConfigViewState view = parse_git_config_list(out, "/nowhere/r");
  std::vector<std::string> lines;
  for (const GitConfigRow& row : view.rows) {
    if (auto* heading = std::get_if<std::string>(&row)) lines.push_back("# " + *heading);
    else lines.push_back(view.entries[std::get<std::size_t>(row)].line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"# core", "core.bare", "core.editor=vim", "core.editor=emacs",
                                             "core.editor=nano", "# include", "include.path=/home/a/extra.inc",
                                             "# remote \"origin\"", "remote.origin.url=https://" + kMask + "@h/r",
                                             "# user", "user.name=Ada", "user.password=" + kMask}));
  EXPECT_EQ(view.selected, 1u);
  const auto& e = view.entries;
  EXPECT_TRUE(e[1].counts);
  EXPECT_FALSE(e[2].counts);
  EXPECT_EQ(e[1].origin_file, fs::path("/nowhere/r/.git/config"));
  EXPECT_TRUE(e[0].from_command_line);
  EXPECT_FALSE(e[0].origin_file);
  EXPECT_FALSE(e[0].value);
  EXPECT_EQ(e[5].name, "url");
  EXPECT_TRUE(e[6].included);    // user.name from extra.inc
  EXPECT_FALSE(e[7].included);   // back in .gitconfig
  EXPECT_FALSE(e[1].included);
}

TEST(ConfigView, KeysMoveRevealCopyAndOpen) {
  const std::string out = config_list_output({
      {"local", "file:/r/.git/config", "user.password\nhunter2"},
      {"local", "file:/r/.git/config", "user.name\nAda"},
      {"command", "command line:", "core.pager\nless"},
  });
  GitConfigViewState view = parse_git_config_list(out, "/r");
  using K = ChordKey::Kind;
  using O = GitConfigOutcome::Kind;
  auto press = [&](K kind, std::optional<Action> action = std::nullopt) {
    return open_git_config_entry(view, KeyChord{ChordKey::named(kind)}, action);
  };
  const KeyChord ctrl_c{ChordKey::ch(U'c'), true};

  press(K::End);
  press(K::PageDown);
  ASSERT_EQ(view.selected, 4u);  // user.password, the last entry
  EXPECT_EQ(open_git_config_entry(view, ctrl_c, Action::ClipCopy), (GitConfigOutcome{O::Copy, {}, "user.password=" + kMask}));
  press(K::Enter);
  EXPECT_EQ(open_git_config_entry(view, ctrl_c, Action::ClipCopy), (GitConfigOutcome{O::Copy, {}, "user.password=hunter2"}));
  press(K::Enter);
  EXPECT_TRUE(view.shown.empty());
  EXPECT_EQ(press(K::F, Action::Edit), (GitConfigOutcome{O::EditFile, "/r/.git/config", {}}));

  press(K::Up);
  press(K::Enter);  // user.name hides nothing
  EXPECT_TRUE(view.shown.empty());
  press(K::Home);
  ASSERT_EQ(view.selected, 1u);
  EXPECT_EQ(press(K::F, Action::Edit), (GitConfigOutcome{O::Message, {}, ""}));
  EXPECT_EQ(press(K::F, Action::GitTool).kind, O::GitTool);
  EXPECT_EQ(press(K::F, Action::Quit).kind, O::Close);
  EXPECT_EQ(press(K::Esc).kind, O::Close);
  EXPECT_EQ(press(K::Tab).kind, O::Nothing);
}

TEST(ConfigView, ReadsGitsOwnConfigurationOfARepository) {
  GitRepo repo;
  repo.git({"config", "user.password", "hunter2"});
  repo.git({"config", "remote.x.url", "https://u:tok@h/r?access_token=z"});
  fs::create_directories(repo / "sub");
  Result<GitConfigViewState> view = build_git_config_view(repo / "sub" / "gone.txt");
  ASSERT_TRUE(view) << view.error().debug_text();
  EXPECT_EQ(view->repo, "r");
  std::vector<std::string> lines;
  for (const GitConfigEntry& e : view->entries) lines.push_back(e.line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "user.password=" + kMask), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "remote.x.url=https://" + kMask + "@h/r?access_token=" + kMask),
            lines.end());

  testing::ScratchDir outside;
  Result<GitConfigViewState> none = build_git_config_view(outside.path());
  ASSERT_TRUE(none) << none.error().debug_text();
  EXPECT_EQ(none->repo, "");
}

}  // namespace
}  // namespace quendral::history
