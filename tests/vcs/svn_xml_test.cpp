/*
 * Feeds hand-written svn XML to the two readers, one for log rows and one for the entries of list
 * and info. Neither reports an error: damaged text just ends or empties the result.
 */
#include "core/vcs/svn_xml.h"

#include <gtest/gtest.h>

namespace quendral::vcs {
namespace {

TEST(SvnXml, LogRowsStopAtTheFirstError) {
  const char* xml = R"(<?xml version="1.0"?>
<log>
<logentry revision="+12"><author>ann</author><date>2024-03-01T10:00:00.123456Z</date>
<msg>

   indented &amp; first
second</msg></logentry>
<logentry revision="x"><msg>skipped</msg></logentry>
<logentry revision="3"><date>1969-12-31T23:59:59Z</date></logentry>
<logentry revision="2"><author>bob</author><msg>cut</msg>
<broken></logentry>
<logentry revision="1"><msg>never</msg></logentry>
</log>)";
  const std::vector<CommitRow> rows = read_svn_log(xml);
  // The entry with revision x is skipped and reading goes on. The unclosed tag in revision 2 ends
  // it, so that row is lost although its message was complete, and revision 1 is not reached.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "r12");
  EXPECT_EQ(rows[0].author, "ann");
  // 10:00:00 UTC on 2024-03-01, with the fraction dropped.
  EXPECT_EQ(rows[0].time, 1709287200);
  EXPECT_EQ(rows[0].subject, "indented & first");
  EXPECT_EQ(rows[1].id, "r3");
  EXPECT_EQ(rows[1].time, 0) << "before 1970";
  EXPECT_EQ(rows[1].subject, "");
}

TEST(SvnXml, EntriesOfListAndInfo) {
  const char* list = R"(<lists><list path="u">
<entry kind="dir"><name>src</name><commit revision="1"/></entry>
<entry kind="file"><name>a b.txt</name><size>12</size></entry>
<entry kind="file"><name>nosize</name></entry>
<entry kind="file"><name>big</name><size>x</size></entry>
</list></lists>)";
  // A missing or unreadable size becomes 0.
  EXPECT_EQ(read_svn_entries(list), (std::vector<SvnEntry>{{"src", true, 0}, {"a b.txt", false, 12},
                                                            {"nosize", false, 0}, {"big", false, 0}}));
  const char* info = R"(<info><entry kind="dir" path="." revision="4"><url>file:///r/trunk</url>
<repository><root>file:///r</root></repository></entry></info>)";
  // An info entry has no name element, so its URL takes that place.
  EXPECT_EQ(read_svn_entries(info), (std::vector<SvnEntry>{{"file:///r/trunk", true, 0}}));
  EXPECT_TRUE(read_svn_entries("not xml").empty());
}

}  // namespace
}  // namespace quendral::vcs
