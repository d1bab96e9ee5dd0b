#pragma once
// The container images of the tool kinds: their sizes (the table itself is
// core/config/pinned_images.h), pulls with visible progress and a stop,
// whether and how large an image is present, what a runtime's images take on
// disk, and removal.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/pinned_images.h"
#include "core/tools/tool_output.h"

namespace quendral {

inline constexpr std::string_view kDefaultRegistry = "docker.io";

// The registry part of a reference: the first path step when it holds "."
// or ":" or is "localhost"; otherwise the default public registry.
std::string image_registry(std::string_view reference);

// Equal up to the first "@" (digests ignored).
bool same_image(std::string_view a, std::string_view b);

// (download MB, disk MB) of a known image under any digest, also when
// written without its registry; none for an image of the user's own.
std::optional<std::pair<std::uint32_t, std::uint32_t>> known_image_sizes(std::string_view reference);

// "999 MB", "1.0 GB" (tenths cut, not rounded), digits localised.
Message format_megabytes(std::uint32_t megabytes);

// What the engine's image does, its size and what it costs to run; none for
// an engine outside the table.
std::optional<Message> describe_tool_images(std::string_view engine, std::string_view reference);

// Pulls `reference` with `runtime`, its newest output line visible through
// pulls_in_progress. A set stop flag kills the pull: "searchable.stopped".
// A failed pull: "convert.pull_failed" with the last error line.
Status pull_container_image(const std::filesystem::path& runtime, const std::string& reference,
                            const StopFlag& stop);

// Image reference -> last output line of its pull, for the pulls running now.
std::map<std::string, std::string> pulls_in_progress();

// A thread body: pulls with no stop and drops the outcome.
void pull_image_in_background(std::filesystem::path runtime, std::string reference);

// The size in bytes of a pulled image; none when it is not there.
std::optional<std::uint64_t> container_image_size(const std::filesystem::path& runtime,
                                                  const std::string& reference);
// The pulled size of each reference, in their order. One question names
// them all: the runtime answers a line per image it has, in the order asked,
// and fails when one is missing. Only when some are pulled and some not is
// each image asked on its own, a few at a time.
std::vector<std::optional<std::uint64_t>> container_image_sizes(const std::filesystem::path& runtime,
                                                                const std::vector<std::string>& references);
// The runtime's answer to an image's {{.Size}}: decimal digits; none otherwise.
std::optional<std::uint64_t> image_size_from_text(std::string_view text);

// What all images of `runtime` take on disk ("system df"); none when unknown.
std::optional<std::uint64_t> container_images_disk_use(const std::filesystem::path& runtime);

// "image rm"; the failure is the runtime's first error line.
Status remove_container_image(const std::filesystem::path& runtime, const std::string& reference);

}  // namespace quendral
