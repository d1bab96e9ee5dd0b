/*
 * Prepares the question shown before a conversion: what will be made, and which program will run,
 * installed or in a container. conversion_tool and conversion_tool_name map an op to its tool and
 * the tool to its shown name. prepare_media_question probes the tool first, then builds the two
 * sentences and joins them.
 */
#include "core/data/media_question.h"

#include "core/data/conversion_output.h"
#include "core/pictures/media_probe.h"
#include "core/text/control_pictures.h"
#include "core/tools/image_reference.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The codec of the first sound stream, which names the ending of what
// "its sound only" writes; none when ffprobe cannot tell.
std::optional<std::string> first_sound_codec(const PreviewConfig& config, const fs::path& item) {
  std::optional<MediaProbe> probe = probe_media_streams(config, item.string());
  if (!probe) return std::nullopt;
  // Streams are taken in file order: video, then aac, then opus gives "aac". The conversion job
  // picks its codec the same way, so the name asked about matches the name made.
  for (const MediaStream& stream : probe->streams)
    if (stream.codec_type == "audio") return stream.codec_name;
  return std::nullopt;
}

}  // namespace

// Kinds not listed fall to ffmpeg. The conversion job also goes by this answer when it decides
// whether to probe an input's streams, so a new kind for another tool must be listed here.
ConvertTool conversion_tool(ConversionOpKind kind) {
  using K = ConversionOpKind;
  switch (kind) {
    case K::Picture: case K::Jpeg: case K::Png: case K::Webp: case K::Resize: case K::NoLocation: case K::Rotate:
      return ConvertTool::ImageMagick;
    case K::Map: case K::Geodata: return ConvertTool::Gdal;
    case K::Model: case K::Stl: case K::ThreeMf: return ConvertTool::OpenScad;
    case K::Board: case K::BoardThumb: case K::Kicad: return ConvertTool::Kicad;
    default: return ConvertTool::Ffmpeg;
  }
}

std::string_view conversion_tool_name(ConvertTool tool) {
  switch (tool) {
    case ConvertTool::Ffmpeg: return "ffmpeg";
    case ConvertTool::ImageMagick: return "ImageMagick";
    case ConvertTool::Gdal: return "GDAL";
    case ConvertTool::OpenScad: return "OpenSCAD";
    case ConvertTool::Kicad: return "KiCad";
  }
  // For a value outside the enum, since the switch has no default.
  return "ffmpeg";
}

// Returns either a question or the reason why there is none, never both.
ExportQuestion prepare_media_question(const PreviewConfig& config, const std::vector<fs::path>& items,
                                      const ConversionOp& op) {
  const ConverterChoice choice = probe_conversion_tool(config, conversion_tool(op.kind));
  // Returned before any file is probed for its codec.
  if (const auto* off = std::get_if<UnavailableTool>(&choice.how)) return {std::nullopt, off->message};
  Message confirm;
  if (items.size() == 1) {
    const fs::path& item = items.front();
    // The name said is the one the job takes: for the sound alone it hangs
    // on the sound's codec.
    const std::optional<std::string> codec =
        op.kind == ConversionOpKind::Audio ? first_sound_codec(config, item) : std::nullopt;
    // The result's name keeps the input's bytes; both are shown as names are.
    confirm = Message("media.confirm_one",
                      {{"target", control_pictures(conversion_output_path(item, op, codec).filename().native())},
                       {"name", control_pictures(item.filename().native())}});
  } else {
    // An empty list also comes here and is counted as 0.
    confirm = Message("media.confirm_many", {{"n", std::to_string(items.size())}});
  }
  const std::string program(conversion_tool_name(choice.tool));
  Message runs;
  if (std::holds_alternative<LocalTool>(choice.how)) {
    runs = Message("media.runs_local", {{"program", program}});
  } else {
    // Unavailable and local tools are dealt with above, so the container is what remains; std::get
    // would throw on anything else.
    const auto& container = std::get<ContainerTool>(choice.how);
    const bool alone = choice.tool == ConvertTool::Ffmpeg || choice.tool == ConvertTool::ImageMagick;
    // The sentence shows the image without its digest, while container_run_sentence is also given
    // the full reference.
    runs = container_run_sentence(
        Message(alone ? "media.runs_container" : "geo.runs_container",
                {{"program", program},
                 {"runtime", std::string(container.runtime.name)},
                 {"image", std::string(image_ref_without_digest(container.image))}}),
        container.runtime, container.image);
  }
  return {Message("media.question", {message_arg("confirm", std::move(confirm)), message_arg("runs", std::move(runs))}),
          std::nullopt};
}

}  // namespace quendral
