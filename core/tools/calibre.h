#pragma once
// calibre for the e-books the program cannot read itself: how it runs
// (installed, in its container image, or why not at all), the checks made
// before it starts (DRM, size), its command lines, and its supervision
// (deadline, stop, output lines). In a container no folder of the user is
// mounted: the book goes in on standard input and the results come back as
// a tar stream on standard output.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/platform/process_command.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

struct EbookInstalled {
  std::filesystem::path convert;              // ebook-convert
  std::optional<std::filesystem::path> meta;  // ebook-meta, when found
};
struct EbookContainer {
  ContainerRuntime runtime;
  std::string image;
};
struct EbookUnavailable {
  Message why;
};
using EbookTool = std::variant<EbookInstalled, EbookContainer, EbookUnavailable>;

// The largest book handed to calibre.
inline constexpr std::uint64_t kLargestBook = 268435456;

// By the `ebooks` setting and the preview-tool settings of "calibre".
EbookTool choose_ebook_tool(const PreviewConfig& config);

// What is needed, how to install it, and why no container serves.
Message calibre_needed_message(std::string_view mode, const PreviewConfig& config, bool has_image);

// Preview: the book as out.epub with meta.txt and cover.jpg beside it;
// index: out.epub, in a container at the lowest priority; convert: out.FORMAT.
enum class CalibreUse { Preview, Index, Convert };
struct CalibreTask {
  CalibreUse use = CalibreUse::Preview;
  std::string format = "epub";  // "epub", "azw3" or "pdf"
};

// Status texts while calibre works: its output lines as they are, a pull's
// progress as "Pulling {image}… {line}".
using CalibreStatus = std::function<void(const Message&)>;

// Runs calibre on the book into `out_dir` (made and removed by the caller).
// Refuses a file that is no e-book here, a book locked with DRM and one
// larger than kLargestBook before calibre starts. A stop gives
// "ebook.stopped", the deadline "ebook.took_too_long"; both kill calibre's
// process group and its container.
Status read_ebook(const std::filesystem::path& book, const EbookTool& tool, const CalibreTask& task,
                  const std::filesystem::path& out_dir, const StopFlag& stop, std::uint64_t deadline_seconds,
                  const CalibreStatus& status);

// What the container's shell runs: the book read from standard input as
// in.KIND, converted, and the results written as a tar stream.
std::string calibre_container_script(std::string_view kind, const CalibreTask& task);

// The container command, before the caller's run: no network, nobody's
// identity, no mount.
ProcessCommand calibre_container_command(const EbookContainer& container, const std::string& name,
                                         const std::string& script);

}  // namespace quendral
