/*
 * Pins the exact argument lists built for ffmpeg and ImageMagick, and the file names used inside a
 * container. Each conversion case hands converter_args a tool, an operation and three paths and
 * compares the returned vector, so no program is started. The ffmpeg lists are compared in pieces,
 * split at the fixed head and at "-i", while the ImageMagick lists are compared whole. Order
 * counts in both, because these programs read many options by position.
 */
#include "core/data/converter_args.h"

#include <gtest/gtest.h>

#include "core/data/converter_run.h"

namespace quendral {
namespace {

using K = ConversionOpKind;
using Args = std::vector<std::string>;

// Steps over "-i" and the input after it, leaving the operation's options and the output. A list
// without "-i" gives an empty result, and "-i" must have a value behind it, or it + 2 would pass
// the end.
Args tail_after_input(const Args& args) {
  auto it = std::find(args.begin(), args.end(), "-i");
  return it == args.end() ? Args{} : Args(it + 2, args.end());
}

TEST(FfmpegArgs, EachOperationBetweenTheFixedHeadAndTheOutput) {
  struct Case {
    ConversionOp op;
    Args middle;
  };
  const Case cases[] = {
      {ConversionOp::of(K::Mp3), {"-map", "0:a:0", "-vn", "-q:a", "2"}},
      {ConversionOp::of(K::Flac), {"-map", "0:a:0", "-vn", "-c:a", "flac"}},
      {ConversionOp::of(K::Audio), {"-map", "0:a:0", "-vn", "-c:a", "copy"}},
      {ConversionOp::of(K::Mp4),
       {"-map", "0:v:0?", "-map", "0:a?", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p", "-c:a", "aac",
        "-b:a", "160k", "-movflags", "+faststart", "-sn"}},
      {ConversionOp::clip(90, 45), {"-map", "0", "-c", "copy", "-avoid_negative_ts", "make_zero"}},
      {ConversionOp::of(K::Frame),
       {"-map", "0:v:0", "-vf", "thumbnail=120,scale='min(1280,iw)':-2", "-frames:v", "1"}},
      {ConversionOp::of(K::Jpeg), {}},
  };
  for (const Case& c : cases) {
    const Args args = converter_args(ConvertTool::Ffmpeg, c.op, "file:/in.mkv", "file:/w/out.x", "/in.mkv");
    const Args head{"-hide_banner", "-nostdin", "-loglevel", "error", "-nostats", "-progress", "pipe:2",
                    "-protocol_whitelist", "file", "-format_whitelist"};
    // Must stop the test here, since the lines below index up to head.size().
    ASSERT_GT(args.size(), head.size() + 1);
    EXPECT_EQ(Args(args.begin(), args.begin() + head.size()), head);
    // Only the length of the "-format_whitelist" value is compared, so adding or removing a format
    // there means changing 187 too.
    EXPECT_EQ(args[head.size()].size(), 187u);
    Args expected = c.middle;
    expected.insert(expected.end(), {"-y", "file:/w/out.x"});
    EXPECT_EQ(tail_after_input(args), expected) << conversion_op_name(c.op.kind);
  }
  // A clip starts and ends where asked, before its input.
  const Args clip = converter_args(ConvertTool::Ffmpeg, ConversionOp::clip(90, 45), "file:/in", "file:/o", "/in");
  // Options placed before "-i" apply to the input, so ffmpeg seeks there instead of decoding and
  // dropping the first 90 seconds.
  const auto at = std::find(clip.begin(), clip.end(), "-ss");
  ASSERT_NE(at, clip.end());
  EXPECT_EQ(Args(at, at + 6), (Args{"-ss", "90", "-t", "45", "-i", "file:/in"}));
}

TEST(MagickArgs, LimitsFirstThenTheInputItsOperationAndQuality) {
  const Args limits{"-limit", "memory", "1GiB", "-limit", "map", "2GiB", "-limit", "disk", "4GiB", "-limit", "time",
                    "300"};
  struct Case {
    ConversionOp op;
    const char* input;
    const char* output;
    const char* host;
    Args rest;
  };
  // "[0]" picks the first image of a file; the XCF case goes without it because merging needs all
  // layers. The ">" in "800x800>" only ever shrinks.
  const Case cases[] = {
      {ConversionOp::resize(800), "in.jpg", "out.jpg", "/p/a.jpg",
       {"in.jpg[0]", "-auto-orient", "-resize", "800x800>", "-quality", "92", "out.jpg"}},
      {ConversionOp::rotate(90), "in.png", "out.png", "/p/a.png", {"in.png[0]", "-auto-orient", "-rotate", "90", "out.png"}},
      // GIMP's layers merged; the input test is blind to case, the output's is not.
      {ConversionOp::of(K::Jpeg), "in.xcf", "out.jpg", "/p/photo.XCF",
       {"in.xcf", "-background", "none", "-layers", "merge", "-auto-orient", "-quality", "92", "out.jpg"}},
      {ConversionOp::of(K::Jpeg), "in.png", "out.JPG", "/p/a.png", {"in.png[0]", "-auto-orient", "out.JPG"}},
      // Only the first frame of an animation.
      {ConversionOp::of(K::Webp), "in.gif", "out.webp", "/p/a.gif",
       {"in.gif[0]", "-auto-orient", "-quality", "90", "out.webp"}},
      {ConversionOp::of(K::Png), "in.gif", "out.png", "/p/a.gif", {"in.gif[0]", "-auto-orient", "out.png"}},
      {ConversionOp::of(K::NoLocation), "in.jpg", "out.jpg", "/p/a.jpg",
       {"in.jpg[0]", "-auto-orient", "+profile", "!icc,*", "-quality", "92", "out.jpg"}},
  };
  for (const Case& c : cases) {
    Args expected = limits;
    expected.insert(expected.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(converter_args(ConvertTool::ImageMagick, c.op, c.input, c.output, c.host), expected) << c.host;
  }
}

TEST(ContainerFileName, PlainNamesStayAndOthersAreMarked) {
  // A name that changes, or starts with "-", gets an "f" in front: "a b.gpx" becomes "fa_b.gpx". A
  // UTF-8 character of several bytes turns into one underscore. The literal is split before
  // "e.gpx" because "\x9F" would otherwise swallow the "e" as a hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"track.gpx", "track.gpx"},    {"a b.gpx", "fa_b.gpx"},  {"-x.gpx", "f-x.gpx"},
      {"Stra\xC3\x9F" "e.gpx", "fStra_e.gpx"}, {"\xF0\x9F\x8C\x8D.gpx", "f_.gpx"},
      // Latin-1: each byte that is not UTF-8 is one character.
      {"caf\xe9.gpx", "fcaf_.gpx"}, {"\xe9\xe8.gpx", "f__.gpx"},
  };
  for (const auto& [name, inside] : cases) EXPECT_EQ(container_file_name(name), inside) << name;
}

}  // namespace
}  // namespace quendral
