/*
 * Writes one fetched file per call while keeping count of the bytes used and the folders touched,
 * then stamps those folders in a closing call. That call belongs after the last file, because
 * creating an entry gives its folder a new modification time.
 */
#include "core/vcs/server_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/base/owned_fd.h"
#include "core/vcs/git_copy_out.h"
#include "core/vcs/server_run.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

void set_modified_time(int fd, std::int64_t time) {
  // UTIME_OMIT leaves the access time as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time), 0}};
  (void)::futimens(fd, times);
}

bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

}  // namespace

ServerCopy::ServerCopy(fs::path destination, std::int64_t commit_time, std::uint64_t budget)
    : destination_(std::move(destination)), time_(copy_file_time(commit_time)), budget_(budget) {}

Status ServerCopy::write_file(const fs::path& target, ProcessCommand command, std::string_view display_name) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Error::os(ec.value(), target.parent_path().string());
  // O_EXCL makes the open fail when the name exists already, even as a link.
  OwnedFd fd(::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.is_open()) return Error::os(errno, target.string());
  const std::uint64_t left = budget_ - written_;
  if (Status run = run_server_tool_capped(std::move(command), fd.get(), display_name, left); !run) return run;
  struct stat st {};
  // Adding at most `left` keeps written_ within budget_, so the unsigned subtraction above cannot
  // wrap: with a budget of 100 and 70 written, a 25-byte file leaves 5.
  if (::fstat(fd.get(), &st) == 0) written_ += std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), left);
  // Set after the tool has written, since writing would move the time again.
  set_modified_time(fd.get(), time_);
  // When the destination is itself the file, the folder around it is not part of the copy and is
  // not noted.
  if (target != destination_)
    for (fs::path up = target.parent_path(); lies_within(up, destination_); up = up.parent_path()) {
      // For /d/a/f below the destination /d this notes /d/a and then /d.
      folders_.insert(up);
      if (up == destination_ || up == up.parent_path()) break;
    }
  return {};
}

void ServerCopy::finish() const {
  for (const fs::path& folder : folders_) {
    OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.is_open()) set_modified_time(fd.get(), time_);
  }
}

}  // namespace quendral::vcs
