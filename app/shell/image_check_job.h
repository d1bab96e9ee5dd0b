#pragma once
// Whether an archive is only read, answered on the run loop without
// reading it. Most archives answer by their kind; a plain tar may turn out
// to be a container image, and finding that out walks its headers, which
// for a large tar takes a while. Such a tar is checked by a job (one per
// file at a time), the registry of opened images keeps the answer, and the
// job's arrival has the hint line worked out again.

#include <filesystem>
#include <optional>

#include "core/base/channel.h"

namespace quendral {

struct App;

struct ImageCheck {
  std::filesystem::path tar;
};
inline bool is_final_event(const ImageCheck&) { return true; }

// The thread body: asks the provider of the archive places, which reads the
// file and keeps the answer.
void image_check_job(Sender<ImageCheck> sender, std::filesystem::path tar);

// The answer known now; none while a job checks the tar (started here when
// no check runs; one runs at a time, the next tar is checked when next
// asked about).
std::optional<bool> archive_read_only_now(App& app, const std::filesystem::path& archive);

}  // namespace quendral
