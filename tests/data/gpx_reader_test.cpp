/*
 * Checks the GPX reader from text to fact rows. Most cases hand a string to read_gpx_text and
 * compare the tracks, routes and waypoints it collects; the refusals go through read_gpx, because
 * bad bytes, size and a missing file matter only for files on disk. The last test passes the read
 * data on to gpx_fact_rows and compares the rendered lines, so it depends on the reader as well as
 * on the facts.
 */
#include "core/data/gpx_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/data/geodata_facts.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScratchDir;

// Every track point as "lon,lat" with "@time" when it has one, segment by
// segment ("|" between segments, "/" between tracks).
std::string gpx_track_points(const GpxData& data) {
  std::string out;
  for (const auto& track : data.tracks) {
    // The track separator depends on text already being there, so a first track without points
    // leaves no mark. The segment separator depends on the index and shows empty segments too.
    if (!out.empty()) out += " / ";
    for (std::size_t s = 0; s < track.size(); ++s) {
      if (s > 0) out += " | ";
      for (const GpxTrackPoint& p : track[s]) {
        char buffer[64];
        // Longitude comes first here, although the attributes in the cases mostly give lat first.
        std::snprintf(buffer, sizeof buffer, "%g,%g", p.lon, p.lat);
        out += buffer;
        if (p.time) out += "@" + std::to_string(*p.time);
        // Each point ends in a space, also the last one. That is why the expected strings end in a
        // space and "2,2  / 4,4 " has two before the slash.
        out += ' ';
      }
    }
  }
  return out;
}

TEST(GpxReader, TracksSegmentsAndTimesAsTheFileGivesThem) {
  struct Case {
    const char* what;
    const char* gpx;
    const char* points;
  };
  // Expected times are seconds since 1970 in UTC. 09:45 at +02:00 is 07:45 UTC, so the second
  // point of the first case is 900 seconds after 07:30: 1714549500 against 1714548600.
  const Case cases[] = {
      {"times in UTC and with an offset",
       "<gpx><trk><trkseg><trkpt lat='46' lon='7'><time>2024-05-01T07:30:00Z</time></trkpt>"
       "<trkpt lat='46.1' lon='7.1'><ele>500</ele><time>2024-05-01T09:45:00+02:00</time></trkpt></trkseg></trk></gpx>",
       "7,46@1714548600 7.1,46.1@1714549500 "},
      {"a point before any segment is dropped, one after a closed segment joins it",
       "<gpx><trk><trkpt lat='1' lon='1'/><trkseg><trkpt lat='2' lon='2'/></trkseg><trkpt lat='3' lon='3'/></trk></gpx>",
       "2,2 3,3 "},
      {"a segment before any track makes one",
       "<gpx><trkseg><trkpt lat='2' lon='2'/></trkseg><trk><trkseg><trkpt lat='4' lon='4'/></trkseg></trk></gpx>",
       "2,2  / 4,4 "},
      {"times outside a track point set nothing",
       "<gpx><metadata><time>2024-01-01T00:00:00Z</time></metadata><wpt lat='1' lon='1'><time>2024-01-01T00:00:00Z</time>"
       "</wpt><trk><trkseg><trkpt lat='2' lon='2'></trkpt><time>2024-01-01T00:00:00Z</time></trkseg></trk></gpx>",
       "2,2 "},
      {"prefixed names, spaces around numbers, points that are no numbers ignored",
       "<g:gpx><g:trk><g:trkseg><g:trkpt g:lat=' 5.5 ' lon='6'/><trkpt lat='NaN' lon='1'/><trkpt lat='1' lon='inf'/>"
       "<trkpt lat='1'/></g:trkseg></g:trk></g:gpx>",
       "6,5.5 "},
      {"a file cut inside a tag keeps what came before",
       "<gpx><trk><trkseg><trkpt lat='1' lon='1'><time>2024-05-01T07:30:00Z</time></trkpt><trkpt lat='2' lon='2'/><trkpt la",
       "1,1@1714548600 2,2 "},
  };
  for (const Case& c : cases) EXPECT_EQ(gpx_track_points(read_gpx_text(c.gpx)), c.points) << c.what;
}

TEST(GpxReader, WaypointsAndRoutes) {
  // The route point outside a route and the waypoint whose latitude is no number are both dropped,
  // which leaves one waypoint and one route of two points.
  const GpxData data = read_gpx_text(
      "<gpx><rtept lat='9' lon='9'/><wpt lat='1' lon='2'/><rte><rtept lat='3' lon='4'/><rtept lat='5' lon='6'/></rte>"
      "<wpt lat='x' lon='2'/></gpx>");
  ASSERT_EQ(data.waypoints.size(), 1u);
  EXPECT_EQ(data.waypoints[0].lon, 2);
  ASSERT_EQ(data.routes.size(), 1u);
  EXPECT_EQ(data.routes[0].size(), 2u);
}

TEST(GpxReader, StopsAfterItsPointLimit) {
  std::string gpx = "<gpx>";
  // Ten points more than the limit: the reader has to keep the first kGpxPointLimit of them and
  // return normally instead of failing.
  for (std::size_t i = 0; i < kGpxPointLimit + 10; ++i) gpx += "<wpt lat='1' lon='1'/>";
  gpx += "</gpx>";
  EXPECT_EQ(read_gpx_text(gpx).waypoints.size(), kGpxPointLimit);
}

TEST(GpxReader, FilesItRefuses) {
  ScratchDir dir;
  {
    // The bad byte sits in text inside a waypoint, yet the whole file is refused.
    // read_converter_text, by contrast, replaces such a byte and goes on.
    std::ofstream(dir / "bad.gpx") << "<gpx><wpt lat='1' lon='1'>\xff</wpt></gpx>";
    auto read = read_gpx((dir / "bad.gpx").string());
    ASSERT_FALSE(read);
    EXPECT_EQ(render(read.error()), "stream did not contain valid UTF-8");
  }
  {
    std::ofstream(dir / "big.gpx").close();
    // One byte over the limit is enough for a refusal. The file is grown, not written, so the test
    // stays quick.
    std::filesystem::resize_file(dir / "big.gpx", kGpxFileLimit + 1);
    auto read = read_gpx((dir / "big.gpx").string());
    ASSERT_FALSE(read);
    EXPECT_EQ(render(read.error()), "Too many shapes to draw: GDAL wrote more than 64 MB for one layer.");
  }
  EXPECT_FALSE(read_gpx((dir / "missing.gpx").string()));
}

std::vector<std::string> gpx_lines(const std::vector<FactRow>& rows) {
  std::vector<std::string> out;
  for (const FactRow& row : rows) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

TEST(GpxFacts, TracksRoutesAndWaypointsInLines) {
  // 0.01° of latitude is about 1.11 km; the times span a quarter of an hour.
  const GpxData track = read_gpx_text(
      "<gpx><trk><trkseg><trkpt lat='46.00' lon='7'><time>2024-05-01T07:30:00Z</time></trkpt>"
      "<trkpt lat='46.005' lon='7'/><trkpt lat='46.01' lon='7'><time>2024-05-01T07:45:00Z</time></trkpt>"
      "</trkseg></trk><rte><rtept lat='0' lon='0'/><rtept lat='0' lon='0.005'/></rte><wpt lat='1' lon='1'/></gpx>");
  const std::vector<std::string> lines = gpx_lines(gpx_fact_rows(track));
  // Stops the test here if the number of rows is wrong, since the lines below index into the
  // vector.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Format: GPX");
  EXPECT_EQ(lines[1], "Tracks: 1");
  EXPECT_EQ(lines[2], "Track length: 1.1 km");
  // Only the start of the line is compared: rfind from position 0 can match nowhere else, and
  // whatever follows the date is left open.
  EXPECT_EQ(lines[3].rfind("Started: 2024-05-01 ", 0), 0u) << lines[3];
  // The middle point has no time, so the span has to come from the first and last points: 07:30 to
  // 07:45 is 15:00.
  EXPECT_EQ(lines[4], "Took: 15:00");
  EXPECT_EQ(lines[5], "Routes: 1");
  // 0.005 degrees along the equator is about 0.005 * 111.2 km = 556 m, and a length under a
  // kilometre is shown in metres.
  EXPECT_EQ(lines[6], "Route length: 556 m");
  EXPECT_EQ(lines[7], "Waypoints: 1");

  // Kinds that the file does not hold get no row at all, not a row with a zero.
  EXPECT_EQ(gpx_lines(gpx_fact_rows(read_gpx_text("<gpx><wpt lat='1' lon='1'/></gpx>"))),
            (std::vector<std::string>{"Format: GPX", "Waypoints: 1"}));
  // A single point still counts as a track, with a length of 0 m. Without times the rows "Started"
  // and "Took" are missing.
  EXPECT_EQ(gpx_lines(gpx_fact_rows(read_gpx_text("<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>"))),
            (std::vector<std::string>{"Format: GPX", "Tracks: 1", "Track length: 0 m"}));
}

}  // namespace
}  // namespace quendral
