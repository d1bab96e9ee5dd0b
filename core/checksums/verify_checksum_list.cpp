/*
 * Checks files against the digests in a checksum list and gives one outcome for each entry it
 * finishes. The entries are gone through twice: first to add up the sizes for the progress report,
 * then to open and hash each file. Both passes go through walk_to_entry and look_at, which work
 * from one open descriptor of the list's folder and answer with either a place or facts to go on
 * with, or the outcome that ends the entry. Trouble with an entry lands in its row, while trouble
 * with the list or its folder is returned as an error.
 */
#include "core/checksums/verify_checksum_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <variant>

#include "core/base/utf8.h"
#include "core/checksums/block_io.h"
#include "core/checksums/digest.h"
#include "core/fs/contained_path.h"
#include "core/fs/pinned_dir.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Only ENOENT means the file is missing; any other error, such as a refused permission, becomes
// "not read" with its cause.
CheckOutcome outcome_of_failed_look(int err) {
  if (err == ENOENT) return {CheckOutcome::Kind::Missing, std::nullopt};
  return CheckOutcome::not_read(Error::os(err));
}

CheckOutcome link_outcome() { return CheckOutcome::not_read(Error::message("sums.link")); }
CheckOutcome not_file_outcome() { return CheckOutcome::not_read(Error::message("sums.not_file")); }

// The folder that holds an entry's last component, opened by walking down
// from the list's folder; the list's folder itself when the name has one
// component.
struct EntryPlace {
  PinnedFd owned;  // a folder below the list's, when the walk went down
  // Borrowed: either the caller's base descriptor or the one in `owned`, so the base must stay
  // open as long as the place is used.
  int dir = -1;
  std::string last;
};

// Opens every component but the last. For "a/b/c.txt" it opens a, then b inside a, and leaves
// "c.txt" in `last`. `parts` must hold at least one component, since back() is taken without a
// test.
std::variant<EntryPlace, CheckOutcome> walk_to_entry(int base, const std::vector<std::string>& parts) {
  EntryPlace place;
  place.dir = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    struct stat st {};
    if (::fstatat(place.dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return outcome_of_failed_look(errno);
    if (S_ISLNK(st.st_mode)) return link_outcome();
    // A plain file in the middle of the path is reported as not read, with ENOTDIR, and not as
    // missing.
    if (!S_ISDIR(st.st_mode)) return outcome_of_failed_look(ENOTDIR);
    // The open refuses links again, because the name may have come to mean something else since
    // the look above.
    PinnedFd next(::openat(place.dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return errno == ELOOP ? link_outcome() : outcome_of_failed_look(errno);
    // The folder above has to stay open until openat has used it, so it is replaced only now;
    // `dir` is then set anew because its old number is no longer held.
    place.owned = std::move(next);
    place.dir = place.owned.get();
  }
  place.last = parts.back();
  return place;
}

// The facts of an entry's last component, without following it.
std::variant<struct stat, CheckOutcome> look_at(const EntryPlace& place) {
  struct stat st {};
  if (::fstatat(place.dir, place.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return outcome_of_failed_look(errno);
  if (S_ISLNK(st.st_mode)) return link_outcome();
  if (!S_ISREG(st.st_mode)) return not_file_outcome();
  return st;
}

// Reads the whole list into memory, testing for a stop before each block. A read broken off by a
// signal is tried again and passes that test on the way.
Result<std::string> read_list(const fs::path& list, const StopFlag& stop) {
  auto opened = open_regular(list.string());
  if (!opened) return std::move(opened).error();
  PinnedFd fd(std::move(*opened).into_fd().release());
  std::string bytes;
  char block[65536];
  for (;;) {
    if (stop.requested()) return checksums_stopped_error();
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, list.string());
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  // The names' own bytes: a list names files that are not UTF-8 as they
  // are on the disk.
  return bytes;
}

}  // namespace

Result<ListCheck> verify_checksum_list(const fs::path& list, const StopFlag& stop, const ProgressSink& progress) {
  ProgressThrottle throttle;
  auto text = read_list(list, stop);
  // A stop this early is a result and not an error: no rows, with `stopped` set.
  if (!text.ok() && text.error().is_stopped()) return ListCheck{{}, true, list};
  if (!text.ok()) return text.error();
  const std::vector<SumsEntry> entries = parse_checksum_list(*text, list);

  // A list given by its bare name has no parent path, and an empty path can't be opened, so "."
  // stands for its folder.
  const fs::path base = list.has_parent_path() ? list.parent_path() : fs::path(".");
  PinnedFd base_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base_fd.get() < 0) return Error::os(errno, base.string());

  // Where each name leads, and the bytes to read in all.
  std::vector<std::optional<std::vector<std::string>>> names;
  ChecksumProgress report;
  report.count = entries.size();
  for (const SumsEntry& e : entries) {
    // Pushed even when the name is refused, so that names[i] keeps belonging to entries[i] in the
    // second pass.
    names.push_back(contained_path_parts(e.name));
    if (!names.back()) continue;
    auto place = walk_to_entry(base_fd.get(), *names.back());
    if (auto* p = std::get_if<EntryPlace>(&place)) {
      auto facts = look_at(*p);
      // Entries that can't be looked at add nothing here; their outcome is settled in the second
      // pass. The total is an estimate, as a file may change size before it is read.
      if (auto* st = std::get_if<struct stat>(&facts)) report.bytes_all += static_cast<std::uint64_t>(st->st_size);
    }
  }

  ListCheck check;
  check.list = list;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (stop.requested()) {
      check.stopped = true;
      return check;
    }
    const SumsEntry& e = entries[i];
    // Only the report gets repaired text; the row keeps the name's own bytes.
    report.name = to_valid_utf8(e.name);
    report.index = i;
    send_progress_throttled(throttle, progress, report);

    CheckedEntry row{e.name, std::nullopt, {}};
    if (!names[i]) {
      row.outcome = CheckOutcome::not_read(Error::message("sums.outside"));
      check.rows.push_back(std::move(row));
      continue;
    }
    // This path is for the row alone. The file is reached through descriptors, so a changed folder
    // on the way can't redirect the read.
    fs::path resolved = base;
    for (const std::string& part : *names[i]) resolved /= part;
    row.path = resolved;

    // Walked afresh, because the first pass kept no folder open and the tree may have changed
    // since.
    auto place = walk_to_entry(base_fd.get(), *names[i]);
    if (auto* outcome = std::get_if<CheckOutcome>(&place)) {
      row.outcome = std::move(*outcome);
      check.rows.push_back(std::move(row));
      continue;
    }
    const EntryPlace& p = std::get<EntryPlace>(place);
    auto facts = look_at(p);
    if (auto* outcome = std::get_if<CheckOutcome>(&facts)) {
      row.outcome = std::move(*outcome);
      check.rows.push_back(std::move(row));
      continue;
    }

    // Opened without following a link and without blocking, then checked
    // again: what was looked at may have been swapped since.
    auto opened = open_regular_at(p.dir, p.last, RegularFileLinks::Refuse);
    // Holds -1 when the open failed; the first two branches below take those cases, so the
    // descriptor is used only after a good open.
    const PinnedFd fd(opened ? std::move(*opened).into_fd().release() : -1);
    if (!opened && is_not_regular_file(opened.error())) {
      row.outcome = not_file_outcome();
    } else if (!opened) {
      const int code = opened.error().os_code();
      row.outcome = code == ELOOP ? link_outcome() : outcome_of_failed_look(code);
    } else if (auto digest = Digest::start(e.algo); !digest.ok()) {
      row.outcome = CheckOutcome::not_read(digest.error());
    } else {
      Status read = hash_open_file(fd.get(), *digest, buffer, stop, [&](std::uint64_t n) {
        report.bytes_done += n;
        send_progress_throttled(throttle, progress, report);
      }, {});
      if (!read.ok() && read.error().is_stopped()) {
        check.stopped = true;
        return check;
      }
      if (!read.ok()) {
        row.outcome = CheckOutcome::not_read(read.error());
      } else {
        // Compares the two texts as they stand, so the list's digest has to be in the form
        // finish_hex writes, letter case included.
        const bool same = digest->finish_hex() == e.digest;
        row.outcome = {same ? CheckOutcome::Kind::Ok : CheckOutcome::Kind::Changed, std::nullopt};
      }
    }
    check.rows.push_back(std::move(row));
  }
  return check;
}

}  // namespace quendral
