/*
 * Builds the argument lists for ffmpeg and ImageMagick out of an operation and the names of its
 * input and output. Both programs care about order, so each list runs from general settings
 * through the input and the steps of the operation to the output, which comes last. Nothing is run
 * or checked here; an operation without a case of its own gets the plain conversion that the
 * output's extension asks for.
 */
#include "core/data/converter_args.h"

#include "core/fs/file_kinds.h"
#include "core/pictures/media_probe.h"

namespace quendral {

namespace {

using Args = std::vector<std::string>;

void append(Args& args, std::initializer_list<const char*> more) {
  for (const char* a : more) args.emplace_back(a);
}

Args ffmpeg_args(const ConversionOp& op, const std::string& input, const std::string& output) {
  using K = ConversionOpKind;
  // Progress goes to pipe:2, the error stream, beside the error texts. The protocol whitelist
  // keeps ffmpeg to local files, so that a playlist given as input cannot make it open network
  // addresses.
  Args args{"-hide_banner", "-nostdin",          "-loglevel", "error",   "-nostats", "-progress",
            "pipe:2",       "-protocol_whitelist", "file",     "-format_whitelist", std::string(kProbeFormatWhitelist)};
  // Placed before "-i", these apply to the input: ffmpeg seeks to the start instead of decoding up
  // to it. A start of 60 and a length of 10 take seconds 60 to 70.
  if (op.kind == K::Clip) {
    args.insert(args.end(), {"-ss", std::to_string(op.clip_start), "-t", std::to_string(op.clip_length)});
  }
  args.insert(args.end(), {"-i", input});
  switch (op.kind) {
    case K::Frame:
      // The thumbnail filter picks a typical frame out of 120, not the first, which is often
      // black. The width is only ever reduced and -2 keeps the height even: 1920x1080 becomes
      // 1280x720.
      append(args, {"-map", "0:v:0", "-vf", "thumbnail=120,scale='min(1280,iw)':-2", "-frames:v", "1"});
      break;
    case K::Waveform:
      append(args, {"-filter_complex", "aformat=channel_layouts=mono,showwavespic=s=1200x240:colors=#4fa3d8",
                    "-frames:v", "1"});
      break;
    case K::Picture:
      append(args, {"-frames:v", "1", "-vf", "scale='min(2048,iw)':'min(2048,ih)':force_original_aspect_ratio=decrease"});
      break;
    case K::Mp4:
      // The "?" makes a stream optional, so a film without sound still converts. faststart moves
      // the index to the front, which lets playback begin before the whole file has arrived.
      append(args, {"-map", "0:v:0?", "-map", "0:a?", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p", "-c:a",
                    "aac", "-b:a", "160k", "-movflags", "+faststart", "-sn"});
      break;
    case K::Mp3: append(args, {"-map", "0:a:0", "-vn", "-q:a", "2"}); break;
    case K::Flac: append(args, {"-map", "0:a:0", "-vn", "-c:a", "flac"}); break;
    case K::Audio: append(args, {"-map", "0:a:0", "-vn", "-c:a", "copy"}); break;
    // Streams are copied, so the picture can start only at a keyframe and the cut may be slightly
    // off the time asked for.
    case K::Clip: append(args, {"-map", "0", "-c", "copy", "-avoid_negative_ts", "make_zero"}); break;
    default: break;
  }
  // With -nostdin nobody could answer a question about overwriting, hence -y.
  args.insert(args.end(), {"-y", output});
  return args;
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Args magick_args(const ConversionOp& op, const std::string& input, const std::string& output,
                 const std::filesystem::path& host_input) {
  using K = ConversionOpKind;
  // The limits come first because magick works through its arguments in order, and they must
  // already hold while the input is read.
  Args args{"-limit", "memory", "1GiB", "-limit", "map", "2GiB", "-limit", "disk", "4GiB", "-limit", "time", "300"};
  if (file_extension_lowercase(host_input.native()) == "xcf") {
    // GIMP's layers, flattened onto a transparent background.
    args.insert(args.end(), {input, "-background", "none", "-layers", "merge"});
  } else {
    // Only the first frame of an animation or page of a document.
    args.push_back(input + "[0]");
  }
  // Turns the picture upright before any other step, so that degrees count from what the viewer
  // sees. It also has to precede the removal of profiles, which takes the EXIF orientation away.
  args.emplace_back("-auto-orient");
  switch (op.kind) {
    // The ">" only shrinks and keeps the proportions: 4000x3000 becomes 2048x1536, while 800x600
    // stays.
    case K::Picture: append(args, {"-resize", "2048x2048>"}); break;
    case K::Resize: {
      const std::string n = std::to_string(op.longest_side);
      args.insert(args.end(), {"-resize", n + "x" + n + ">"});
      break;
    }
    // Removes each profile except the ICC colour profile; the location goes with the EXIF data,
    // and colours keep their meaning.
    case K::NoLocation: append(args, {"+profile", "!icc,*"}); break;
    case K::Rotate: args.insert(args.end(), {"-rotate", std::to_string(op.degrees)}); break;
    default: break;
  }
  // Goes by the output name, not the operation, so a resized camera picture that ends up as ".jpg"
  // gets this quality too.
  if (ends_with(output, ".jpg") || ends_with(output, ".jpeg")) append(args, {"-quality", "92"});
  else if (op.kind == K::Webp) append(args, {"-quality", "90"});
  args.push_back(output);
  return args;
}

}  // namespace

std::vector<std::string> converter_args(ConvertTool tool, const ConversionOp& op, const std::string& input,
                                        const std::string& output, const std::filesystem::path& host_input) {
  if (tool == ConvertTool::ImageMagick) return magick_args(op, input, output, host_input);
  return ffmpeg_args(op, input, output);
}

}  // namespace quendral
