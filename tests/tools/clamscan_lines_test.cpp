#include "core/tools/clamscan_lines.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

// The output of one scan read back to the files listed: names that hold
// ": " or " FOUND", the limits, both kinds of unread lines, a file named
// twice, and lines about files that were never listed.
TEST(ClamscanLines, OutputIsReadBackToTheFilesListed) {
  ScanListing listing;
  for (const char* inside : {"/scan/1", "/scan/2/a: b", "/scan/2/big.zip", "/scan/2/gone", "/scan/2/x FOUND", "/scan/2/e"}) {
    FileIdentity id;
    id.inode = listing.files.size() + 1;
    listing.files.push_back({std::string("/home/u") + inside, inside, id});
  }
  ClamscanReader reader(listing);
  VirusScanOutcome outcome;
  for (const char* line : {
           "/scan/1: Eicar-Test.UNOFFICIAL FOUND",
           "/scan/2/a: b: Win.Trojan.Agent-1 FOUND",
           "/scan/2/big.zip: Heuristics.Limits.Exceeded.MaxFileSize FOUND",
           "WARNING: /scan/2/gone: Can't access file",
           "/scan/2/gone: No such file or directory",
           "/scan/2/x FOUND: OK",
           "/scan/2/e: Empty file",
           "/scan/9/other: Eicar FOUND",
           "/scan/1:  FOUND",
           "LibClamAV Warning: cli_scanxz: decompress file size exceeds limits",
       })
    reader.line(line, outcome);
  ASSERT_EQ(outcome.found.size(), 2u);
  EXPECT_EQ(outcome.found[0].path, "/home/u/scan/1");
  EXPECT_EQ(outcome.found[0].signature, "Eicar-Test.UNOFFICIAL");
  EXPECT_EQ(outcome.found[0].identity->inode, 1u);
  EXPECT_EQ(outcome.found[1].path, "/home/u/scan/2/a: b");
  EXPECT_EQ(outcome.found[1].signature, "Win.Trojan.Agent-1");
  EXPECT_EQ(outcome.partly, std::vector<std::string>{"/home/u/scan/2/big.zip"});
  EXPECT_EQ(outcome.partly_count, 1u);
  EXPECT_EQ(outcome.unread, std::vector<std::string>{"/home/u/scan/2/gone"});
  EXPECT_EQ(outcome.unread_count, 1u);
  EXPECT_EQ(outcome.scanned, 5u);
  EXPECT_FALSE(outcome.more);
}

}  // namespace
}  // namespace quendral
