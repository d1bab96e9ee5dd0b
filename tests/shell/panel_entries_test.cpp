#include "app/shell/panel_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

FolderEntry row(const std::string& name, std::uint64_t size = 0, bool dir = false) {
  return FolderEntry{.name = name, .is_dir = dir, .place_is_folder = true, .place = "/f", .size = size};
}

std::vector<std::string> shown(const PanelEntries& entries) {
  std::vector<std::string> out;
  for (const FolderEntry& e : entries) out.push_back(e.name.str());
  return out;
}

TEST(PanelEntries, OrderAndFilterAreTheViewsOwnTheRowsStayShared) {
  auto rows = std::make_shared<const PanelEntries::Rows>(
      PanelEntries::Rows{row("..", 0, true), row("a", 30), row("b", 10), row("c", 20)});
  PanelEntries by_name;
  by_name.share(rows);
  PanelEntries by_size;
  by_size.share(rows);
  by_size.sort("/f", SortKey::Size, false, {});
  EXPECT_EQ(shown(by_name), (std::vector<std::string>{"..", "a", "b", "c"}));
  EXPECT_EQ(shown(by_size), (std::vector<std::string>{"..", "a", "c", "b"}));  // largest first
  EXPECT_EQ(by_name.rows(), by_size.rows());

  // A filter keeps the order it is given; sorting again keeps the filter.
  by_size.keep_if([](const FolderEntry& e) { return e.name != "c"; });
  EXPECT_EQ(shown(by_size), (std::vector<std::string>{"..", "a", "b"}));
  by_size.sort("/f", SortKey::Name, true, {});
  EXPECT_EQ(shown(by_size), (std::vector<std::string>{"..", "b", "a"}));
  EXPECT_EQ(by_size.size(), 3u);
  EXPECT_EQ(by_size.back().name, "a");
  EXPECT_EQ(std::find_if(by_size.begin(), by_size.end(), [](const FolderEntry& e) { return e.name == "b"; }) -
                by_size.begin(),
            1);

  // A row put in by hand gives the view rows of its own; the shared rows
  // and the other view are untouched.
  by_size.push_back(row("d"));
  EXPECT_EQ(shown(by_size), (std::vector<std::string>{"..", "b", "a", "d"}));
  EXPECT_NE(by_size.rows(), rows);
  EXPECT_EQ(rows->size(), 4u);
  EXPECT_EQ(shown(by_name), (std::vector<std::string>{"..", "a", "b", "c"}));

  by_name.clear();
  EXPECT_TRUE(by_name.empty());
  EXPECT_EQ(by_name.begin(), by_name.end());
}

}  // namespace
}  // namespace quendral
