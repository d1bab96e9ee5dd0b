#pragma once
// CVS keeps history per file; the commits of a working copy are made here
// from the server's "cvs log": each file's revisions are read, then grouped
// into commits by the server's commit id, or else by author, message and a
// window of 300 seconds from the commit's newest revision. One log per
// working copy is kept (16 at most), so the server is asked once and not
// once per question.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

struct CvsRevision {
  std::string file;  // relative to the working copy, "/"-separated
  std::string revision;
  std::string author;
  std::string message;
  std::optional<std::string> commit_id;
  std::int64_t time = 0;
  bool dead = false;
};

struct CvsCommit {
  CommitRow row;
  std::vector<std::size_t> revisions;  // into CvsLog::revisions, newest first
};

struct CvsLog {
  std::vector<CvsRevision> revisions;  // newest first
  std::vector<CvsCommit> commits;      // newest first
};

inline constexpr std::size_t kCvsLogCap = 32u << 20;
inline constexpr std::int64_t kCvsCommitWindow = 300;
inline constexpr std::size_t kCvsLogCacheSize = 16;

// The log of the output of "cvs log -N"; never fails.
CvsLog read_cvs_log(std::string_view output);

// The made-up id of a commit without a server id: SipHash-1-3 of its newest
// revision's time, author and message, as 16 hexadecimal digits.
std::string cvs_synthetic_id(std::int64_t time, std::string_view author, std::string_view message);

struct CvsLogRead {
  std::shared_ptr<const CvsLog> log;
  bool cut = false;
};

// Asks the server (after the gate) and renews the cached log.
Result<CvsLogRead> cvs_log(const std::filesystem::path& working_copy);
// The cached log, or cvs_log's; the gate is asked every time.
Result<std::shared_ptr<const CvsLog>> cvs_history(const std::filesystem::path& working_copy);

// For tests: puts a log into the cache as cvs_log would.
void remember_cvs_log(const std::filesystem::path& working_copy, std::shared_ptr<const CvsLog> log);

}  // namespace quendral::vcs
