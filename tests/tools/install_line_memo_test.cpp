// The install lines are asked once per tool for the life of the process,
// an answer of none included.
#include "core/tools/install_line_memo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quendral {
namespace {

TEST(InstallLineMemo, EachToolIsAskedOnceAlsoWithoutAnAnswer) {
  std::map<std::string, int> asked;
  InstallLineMemo memo([&](std::string_view tool) -> std::optional<std::string> {
    ++asked[std::string(tool)];
    if (tool == "gs") return "sudo apt install ghostscript";
    return std::nullopt;
  });
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        for (int round = 0; round < 3; ++round) {
          EXPECT_EQ(memo.get("gs"), "sudo apt install ghostscript");
          EXPECT_EQ(memo.get("typst"), std::nullopt);
        }
      });
  }
  EXPECT_EQ(asked, (std::map<std::string, int>{{"gs", 1}, {"typst", 1}}));
}

}  // namespace
}  // namespace quendral
