// Viewing index.bin shows a report of what the name index holds.

#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include "core/index/index_file_report.h"
#include "core/index/name_index_file.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::NameIndexBuilder;
using testing::ScratchDir;

// A row's value comes in several messages, joined here with nothing between them, so commas and
// spaces have to be part of the messages.
std::string text_of(const std::vector<Message>& parts) {
  std::string text;
  for (const auto& part : parts) text += render(part);
  return text;
}

// Compares the rendered label, not its key. The pointer leads into the section's own rows and must
// not outlive it; nullptr means that no row has the label.
const ReportRow* row_labelled(const ReportSection& section, std::string_view label) {
  for (const auto& row : section.rows)
    if (render(row.label) == label) return &row;
  return nullptr;
}

// The folders have different counts, 8 entries in sub and 2 in a, so the order of the largest ones
// is settled. The .nosearch directly below the root gives the report a folder whose text is left
// out.
NameIndex example_index() {
  NameIndex index = NameIndexBuilder()
                        .root("/r")
                        .add("/r/a/one")
                        .add("/r/a/two")
                        .add("/r/.nosearch")
                        .add("/r/only/sub/1")
                        .add("/r/only/sub/2")
                        .add("/r/only/sub/3")
                        .add("/r/only/sub/4")
                        .add("/r/only/sub/5")
                        .add("/r/only/sub/6")
                        .add("/r/only/sub/7")
                        .add("/r/only/sub/8")
                        .build();
  index.exclusions = {"/proc", "node_modules"};
  return index;
}

TEST(IndexFileReport, CountsEntriesAndNamesWhatIsLeftOut) {
  NameIndex index = example_index();
  index.build_stamp = BuildStamp{1'700'000'000, 999};
  const DiskReport report = name_index_report(index, "/x/index.bin", 20'000, false);
  // The sections are read by position below: summary, starting folders, largest folders, and what
  // is left out.
  ASSERT_EQ(report.sections.size(), 4u);
  EXPECT_EQ(report.item, "index");
  const ReportSection& summary = report.sections[0];
  EXPECT_EQ(render(summary.title), "Quendral's name index");
  ASSERT_EQ(summary.rows.size(), 4u);
  EXPECT_EQ(render(summary.rows[0].label), "Entries");
  // Files: one, two, .nosearch and 1 to 8; folders: a, only, sub.
  EXPECT_EQ(text_of(summary.rows[0].value), "14: 11 files, 3 folders");
  // 999 ms is under a second and gets two decimals, which round 0.999 up to 1.00; the decimals are
  // chosen before rounding. The moment in front of it is not compared.
  EXPECT_TRUE(text_of(row_labelled(summary, "Built")->value).ends_with(", in 1.00 s"));
  EXPECT_TRUE(text_of(row_labelled(summary, "Where")->value).starts_with("/x/index.bin \u00B7 a copy"));

  EXPECT_EQ(render(report.sections[1].rows.at(0).label), "/r");
  // "only" holds nothing but "sub" with its 8 entries: not listed itself.
  std::vector<std::string> largest;
  for (const auto& row : report.sections[2].rows) largest.push_back(render(row.label) + " " + text_of(row.value));
  EXPECT_EQ(largest, (std::vector<std::string>{"/r/only/sub 8", "/r/a 2"}));
  const ReportSection& left_out = report.sections[3];
  EXPECT_EQ(text_of(left_out.rows.at(0).value), "/proc, node_modules");
  EXPECT_EQ(render(left_out.rows.at(1).label), "/r");
  // The row is labelled with the folder that holds .nosearch, not with the marker file.
  EXPECT_EQ(text_of(left_out.rows.at(1).value), "has .nosearch: named, its text not read");
}

TEST(IndexFileReport, ArchivesAddTheirRowAndBuildTimesTheirDecimals) {
  NameIndex index = NameIndexBuilder().root("/r").add("/r/a.zip").build();
  IndexNode member{"inside.txt", false, {}, std::nullopt};
  add_subtree(index, 1, member);
  // Entry 1 is a.zip, the first one after the root. The flag makes it count as an archive, with
  // the member added below it as its one entry.
  index.entries[1].flags |= NameEntry::kArchive;
  index.build_stamp = BuildStamp{1'700'000'000, 1000};
  const DiskReport report = name_index_report(index, "/x/index.bin", 100, false);
  const ReportSection& summary = report.sections[0];
  // One row more than in the report without archives, placed directly after the entries.
  ASSERT_EQ(summary.rows.size(), 5u);
  EXPECT_EQ(render(summary.rows[1].label), "Inside archives");
  EXPECT_EQ(text_of(summary.rows[1].value), "1 archives, 1 entries");
  // From 1,000 ms on there is one decimal, where 999 ms still had two.
  EXPECT_TRUE(text_of(row_labelled(summary, "Built")->value).ends_with(", in 1.0 s"));

  index.build_stamp.reset();
  // The report is a temporary here. The pointer into it stays valid because text_of makes its
  // string before the expression ends.
  EXPECT_EQ(text_of(row_labelled(name_index_report(index, "/x", 1, false).sections[0], "Built")->value),
            "not noted (an index from before 2.16)");
}

TEST(IndexFileReport, RecognisesIndexFilesAndWritesTheText) {
  ScratchDir dir;
  testing::ScopedEnv env;
  // Has to come before any path is worked out: it puts the home folder, and with it the cache
  // folder, inside the scratch folder, so that the index in use below is not the real one of
  // whoever runs the test.
  env.only_home(dir.path().string());
  const auto file = dir / "copy-of-index.bin";
  ASSERT_TRUE(write_name_index(example_index(), file).ok());
  // Two ways to fail: this file lacks the last character of the opening mark, the next has the
  // whole mark but no index after it.
  testing::write_file(dir / "plain.txt", "QUENDIX");
  testing::write_file(dir / "damaged.bin", "QUENDIX1 and nothing more");

  EXPECT_FALSE(index_file_report(dir / "plain.txt"));
  EXPECT_FALSE(index_file_report(dir / "damaged.bin"));
  EXPECT_FALSE(index_file_report(dir / "missing"));
  const auto report = index_file_report(file);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->live);

  const DiskReportWays every_way{true, true};
  const auto written = disk_report_text(file, *report, [](const Message& m) { return render(m); }, every_way);
  ASSERT_TRUE(written.ok()) << written.error().debug_text();
  EXPECT_EQ(written->filename(), "copy-of-index.bin.txt");
  // The text goes into a folder of its own below peek, hence two steps up.
  EXPECT_EQ(written->parent_path().parent_path().filename(), "peek");
  const std::string text = testing::read_file(*written);
  EXPECT_TRUE(text.starts_with("Quendral's name index\n  Entries  "));
  EXPECT_NE(text.find("  Size     "), std::string::npos) << text;
  EXPECT_NE(text.find("a copy; Quendral uses " + (dir / ".cache" / "quendral" / "index.bin").string()),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("Settings at this: F9 \u2192 Disk use, or quendral --settings=disk\n"));

  // The file in use is reported as such, with how to clear it.
  const auto live = dir / ".cache" / "quendral" / "index.bin";
  // The contents are the same as in the copy; the place alone makes this the index in use.
  ASSERT_TRUE(write_name_index(example_index(), live).ok());
  const auto live_report = index_file_report(live);
  ASSERT_TRUE(live_report && live_report->live);
  const std::string live_text = disk_report_body(*live_report, [](const Message& m) { return render(m); }, every_way);
  EXPECT_NE(live_text.find("the one Quendral uses"), std::string::npos);
  // For the index in use the closing line ends with the command that clears it, where the copy's
  // ended with the settings.
  EXPECT_TRUE(live_text.ends_with("or quendral --disk clear index\n"));
}

}  // namespace
}  // namespace quendral
