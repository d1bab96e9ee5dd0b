/*
 * Finds the local file a build subject names and compares its hash with the digest in the
 * statement. The lookup tries the attestation's folder, then the other one, and hands a regular
 * file to check_file, which settles the digest, size and hash questions in that order. Hashes are
 * kept in a small process-wide cache keyed by the file's identity, so repeated checks of an
 * unchanged file need not read it again. When no file turns up, the subject's own text decides
 * between an image, a missing digest and a missing file.
 */
#include "core/provenance/subject_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>

#include "core/base/ascii_case.h"
#include "core/base/error.h"
#include "core/base/path_prefix.h"
#include "core/checksums/digest.h"
#include "core/fs/relative_path.h"
#include "core/platform/regular_file.h"

namespace quendral::provenance {
namespace {

namespace fs = std::filesystem;
using Kind = SubjectCheckState::Kind;

constexpr std::size_t kCacheEntries = 256;
// One mebibyte per read; it also sets how much is read between two looks at the stop flag.
constexpr std::size_t kReadPiece = 1 << 20;

// A file as it stood when it was hashed: a file replaced with the same size
// and times (touch -r, cp -p, tar) still has another inode or status-change
// time, so it misses.
struct FileIdentity {
  // All fields take part in the defaulted comparison, the path included, so one file reached by
  // two paths is hashed for each.
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct CachedDigest {
  FileIdentity file;
  std::string algorithm;
  std::string hex;
};

// Guards the cache for the lookup or the insertion alone, not during hashing. Two threads may
// therefore hash the same file and both store it; the lookup then returns the older entry.
std::mutex cache_mutex;
std::deque<CachedDigest> cache;
// A bare counter that publishes no other data, so relaxed ordering is enough.
std::atomic<std::uint64_t> files_hashed{0};

// Returns a copy, since the entry may be evicted as soon as the lock is released.
std::optional<std::string> cached(const FileIdentity& file, const std::string& algorithm) {
  std::lock_guard lock(cache_mutex);
  for (const CachedDigest& entry : cache)
    if (entry.file == file && entry.algorithm == algorithm) return entry.hex;
  return std::nullopt;
}

void remember(FileIdentity file, std::string algorithm, std::string hex) {
  std::lock_guard lock(cache_mutex);
  // Drops the entry stored longest ago, however recently it was used.
  if (cache.size() >= kCacheEntries) cache.pop_front();
  cache.push_back({std::move(file), std::move(algorithm), std::move(hex)});
}

FileIdentity identity_of(const std::string& path, const struct stat& st) {
  return {path,
          static_cast<std::uint64_t>(st.st_size),
          st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec,
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

std::string file_name_of(const ResourceDescriptor& subject) {
  if (subject.name) return *subject.name;
  if (!subject.uri) return {};
  std::string uri = subject.uri->substr(0, subject.uri->find_first_of("?#"));
  if (uri.find("://") != std::string::npos) uri = uri.substr(uri.rfind('/') + 1);
  return uri;
}

// The candidate inside `folder`, only when what it names (links followed)
// stays inside the folder too.
std::optional<fs::path> inside(const fs::path& folder, const std::string& relative) {
  std::optional<fs::path> joined = join_relative_path_safely(folder, relative);
  if (!joined) return std::nullopt;
  std::error_code ec;
  // The join works on the path as written; resolving both sides shows where links lead. A file
  // that does not exist fails to resolve and gives none, and so does a name that resolves to the
  // folder itself. The path returned is the unresolved one.
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(*joined, ec);
  if (ec || !path_starts_with(real, real_folder) || real == real_folder) return std::nullopt;
  return joined;
}

// Looks for a registry host before the first slash: "registry.example:5000/app" and
// "localhost/app" count, "dist/app" and "./app" do not. A folder with a dot in its name would
// count as well, so this is asked only after the file lookup has failed.
bool names_an_image(std::string_view text) {
  if (text.starts_with("pkg:docker/") || text.starts_with("pkg:oci/") || text.starts_with("oci://")) return true;
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || text.find("://") != std::string_view::npos) return false;
  const std::string_view head = text.substr(0, slash);
  if (head.starts_with('.')) return false;
  return head.find('.') != std::string_view::npos || head.find(':') != std::string_view::npos || head == "localhost";
}

SubjectCheckState unreadable(const fs::path& file, Message reason) {
  SubjectCheckState s;
  s.kind = Kind::Unreadable;
  s.file = file;
  s.reason = std::move(reason);
  return s;
}

Message error_reason(const Error& error) { return Message("err.provenance.io", {error_arg("error", error)}); }

SubjectCheckState check_file(const fs::path& file, const ResourceDescriptor& subject, bool skip_large,
                             const StopFlag& stop) {
  std::string algorithm = "sha256";
  auto expected = subject.digest.find(algorithm);
  if (expected == subject.digest.end()) {
    algorithm = "sha512";
    expected = subject.digest.find(algorithm);
  }
  // Neither usable digest is present. Other algorithms are listed by name so the caller can tell
  // them from no digest at all; the file is not opened.
  if (expected == subject.digest.end()) {
    SubjectCheckState s;
    s.kind = subject.digest.empty() ? Kind::NoDigest : Kind::Algorithms;
    for (const auto& [name, value] : subject.digest) s.algorithms.push_back(name);
    return s;
  }
  // The hashes are compared as text, so upper-case digits in the statement must not count as a
  // difference.
  const std::string want = ascii_lower(expected->second);
  Result<RegularFile> opened = open_regular(file.native());
  if (!opened) return unreadable(file, error_reason(opened.error()));
  struct stat st {};
  // Asks the open descriptor, not the path, so size and identity describe the very file that is
  // read below even if the path is replaced meanwhile.
  if (::fstat(opened->fd(), &st) != 0) return unreadable(file, error_reason(Error::os(errno, file.native())));
  // Comes before the cache lookup, so a large file stays Large under skip_large even if its hash
  // is known. A file of exactly the limit is still hashed.
  if (skip_large && static_cast<std::uint64_t>(st.st_size) > kAutomaticCheckLimit) {
    SubjectCheckState s;
    s.kind = Kind::Large;
    s.file = file;
    s.size = static_cast<std::uint64_t>(st.st_size);
    return s;
  }
  const FileIdentity identity = identity_of(file.native(), st);
  std::optional<std::string> hex = cached(identity, algorithm);
  if (!hex) {
    Result<Digest> digest = Digest::start(algorithm == "sha256" ? ChecksumAlgo::Sha256 : ChecksumAlgo::Sha512);
    if (!digest) return unreadable(file, error_reason(digest.error()));
    auto buffer = std::make_unique<std::uint8_t[]>(kReadPiece);
    for (;;) {
      // Cancelling returns before anything is stored, so a partial hash does not reach the cache.
      if (stop.requested()) return unreadable(file, Message::as_is("cancelled"));
      const ssize_t n = ::read(opened->fd(), buffer.get(), kReadPiece);
      if (n < 0) {
        // A signal interrupted the read before any bytes came; the same read is simply tried
        // again.
        if (errno == EINTR) continue;
        return unreadable(file, error_reason(Error::os(errno, file.native())));
      }
      if (n == 0) break;
      digest->update({buffer.get(), static_cast<std::size_t>(n)});
    }
    hex = digest->finish_hex();
    // Reached only after end of file, so cache hits, cancelled runs and failed reads are not
    // counted.
    files_hashed.fetch_add(1, std::memory_order_relaxed);
    remember(identity, algorithm, *hex);
  }
  SubjectCheckState s;
  s.file = file;
  s.algorithm = algorithm;
  if (*hex == want) {
    s.kind = Kind::Matches;
  } else {
    s.kind = Kind::Differs;
    s.expected = want;
    s.actual = *hex;
  }
  return s;
}

}  // namespace

std::uint64_t subject_files_hashed() { return files_hashed.load(std::memory_order_relaxed); }

SubjectCheckState check_provenance(const fs::path& attestation, const std::optional<fs::path>& other_folder,
                                   const ResourceDescriptor& subject, bool skip_large, const StopFlag& stop) {
  const std::string name = file_name_of(subject);
  std::optional<fs::path> candidate;
  if (!name.empty()) {
    // Both separators are cut, so "dist\tool.exe" also yields "tool.exe" here.
    const std::size_t cut = name.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::vector<fs::path> folders{attestation.parent_path()};
    if (other_folder) folders.push_back(*other_folder);
    for (const fs::path& folder : folders) {
      if (folder.empty()) continue;
      // The full name goes before the bare one within each folder, and folders are finished in
      // turn: a bare match beside the attestation beats a full match in the other folder.
      if ((candidate = inside(folder, name))) break;
      if (!base.empty() && (candidate = inside(folder, base))) break;
    }
  }
  std::error_code ec;
  // The search ends at the first path that exists, so a directory of that name ends up among the
  // cases below.
  if (candidate && fs::is_regular_file(*candidate, ec)) return check_file(*candidate, subject, skip_large, stop);
  SubjectCheckState s;
  // Uses the whole URI, not the shortened file name, because the image test needs prefixes such as
  // "pkg:oci/".
  const std::string judged = subject.name ? *subject.name : subject.uri.value_or(std::string());
  if (names_an_image(judged)) s.kind = Kind::Image;
  else s.kind = subject.digest.empty() ? Kind::NoDigest : Kind::Missing;
  return s;
}

}  // namespace quendral::provenance
