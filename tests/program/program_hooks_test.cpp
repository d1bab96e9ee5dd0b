#include "app/program/program_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/hook.h"

namespace quendral {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The section "Hooks" of ARCHITECTURE.md.
std::string hooks_section() {
  std::ifstream in(std::string(QUENDRAL_SOURCE_DIR) + "/ARCHITECTURE.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::size_t start = all.find("\n## Hooks\n");
  if (start == std::string::npos) return {};
  const std::size_t end = all.find("\n## ", start + 1);
  return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The program builds its set with the function program_main calls first
// (the terminal program, the search helper and the one-shot commands alike):
// after it no hook is left unset, and each is listed in ARCHITECTURE.md.
TEST(ProgramHooks, TheProgramInstallsEveryHookAndTheMapListsThem) {
  install_program_hooks();
  const std::vector<std::string> unset = unset_hooks();
  EXPECT_TRUE(unset.empty()) << "hooks the program leaves unset: " << joined(unset);

  const std::vector<std::string> names = hook_names();
  for (const char* expected : {"index.archive_lister", "extract.pdf_text_reader", "extract.dbase_memo_text",
                               "platform.favourites_name", "vcs.prefer_git"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  const std::string section = hooks_section();
  ASSERT_FALSE(section.empty()) << "ARCHITECTURE.md has no section \"Hooks\"";
  for (const std::string& name : names)
    EXPECT_NE(section.find("`" + name + "`"), std::string::npos) << name << " is not listed under Hooks";
}

}  // namespace
}  // namespace quendral
