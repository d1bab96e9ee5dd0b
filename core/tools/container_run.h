#pragma once
// Tool containers run under one set of guard rails: no network, a read-only
// root with a small private /tmp, no capabilities, no privilege gain, memory
// and process bounds where the runtime can set them, the input mounted
// read-only, at most one writable /out, and the user's own identity.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral {

// "--read-only", "--tmpfs", "/tmp:rw,size=1g", "--memory=3g",
// "--pids-limit=256", "--cap-drop=ALL", "--security-opt", "no-new-privileges";
// without limits the "--memory" and "--pids-limit" entries are left out.
std::vector<std::string> hardened_run_args(bool limits);

// Whether containers of this runtime may carry memory and process limits,
// asked once per (runtime, image) with a tiny run of the image. Only a
// definite "cannot limit" (cgroup words in the error, without a missing-image
// complaint) answers false; every undecided outcome answers true and is
// asked again next time.
bool probe_container_runtime(const std::filesystem::path& runtime, const std::string& image);

// The hardening options for `runtime`: without limits once any probe of it
// answered false.
std::vector<std::string> add_limit_args(const std::filesystem::path& runtime);

// The value of one "--mount" option: type=bind,"source=HOST",target=INSIDE
// with ",readonly" when read-only; double quotes in HOST are doubled.
std::string bind_mount_arg(const std::filesystem::path& host, std::string_view inside, bool read_only);

// Whether podman runs rootless, asked once per process ("info" printing
// exactly "false" is the only no).
bool podman_is_rootless(const std::filesystem::path& podman);

// The command head of a tool container: run --rm -i --network=none, the
// name, the hardening options, the read-only input mount, the writable /out
// when `output` is given, the user mapping and HOME=/tmp. The caller appends
// "--entrypoint" where needed, the image and the tool's arguments.
ProcessCommand container_run_command(std::string_view runtime_name, const std::filesystem::path& runtime,
                                     const std::string& container_name, const std::filesystem::path& input,
                                     std::string_view input_inside,
                                     const std::optional<std::filesystem::path>& output);

// "quendral-" + tool + "-" + process id + "-" + a counter of this process.
std::string container_name_for(std::string_view tool);

// Runs a command built by container_run_command to its end, with both
// outputs captured (standard output up to `output_limit`). Past
// `deadline_seconds` the client's process group is killed and the runtime is
// told to kill the named container, so that nothing is left running; the
// error is then "took too long".
Result<CapturedOutput> run_container(ProcessCommand command, const std::filesystem::path& runtime,
                                     const std::string& container_name, std::uint64_t deadline_seconds,
                                     std::size_t output_limit);

// Tells the runtime to kill the named container (output discarded, waited
// for, its result ignored).
void kill_container(const std::filesystem::path& runtime, const std::string& container_name);

// A pipe read to its end, at most 4 MiB, then closed; text that is not
// valid UTF-8 gives an empty text.
inline constexpr std::size_t kPipeTextCap = 4194304;
std::string read_pipe_text_capped(int fd);

// At most `limit` bytes of a pipe; the rest is read and dropped until its
// end; the pipe is then closed.
std::vector<std::uint8_t> read_pipe_to_vec(std::size_t limit, int fd);

}  // namespace quendral
