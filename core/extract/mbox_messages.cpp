/*
 * Lists the messages of an mbox file in two passes over one open descriptor. The first scans the
 * file in pieces for envelope lines and collects their offsets; the second reads the start of each
 * message and takes sender, subject and date from its headers through the mail part functions. The
 * last list is held in one process-wide cache, keyed by path, size and modification time. Its
 * mutex is not held while the file is read, so two threads may scan at once, and the later to
 * finish fills the cache.
 */
#include "core/extract/mbox_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/extract/byte_regex.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#include "core/base/owned_fd.h"
#include "core/extract/mail_part.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kScanPiece = 8388608;
// A small mailbox is read in a piece its own size (and the byte that shows
// its end), not in a zero-filled 8 MiB buffer.
constexpr std::size_t kSmallestPiece = 65536;
// An unfinished line longer than this is dropped from the scan buffer, which bounds its memory.
constexpr std::size_t kLongLine = 16777216;
// Bytes read per message for its headers, envelope line included; headers beyond them are not
// seen.
constexpr std::size_t kHeaderRead = 65536;
constexpr std::size_t kLeadingCheck = 4096;

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

struct MboxCache {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  MboxMessages messages;
};

MboxCache& cache() {
  static MboxCache c;
  return c;
}

constexpr ByteRegex::Options envelope_options() { return {.latin1 = true}; }

// Repeats short and interrupted reads, so a count below the size asked for means the end of the
// file. An offset is passed with each read, so the descriptor's own position plays no part.
Result<std::size_t> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "read");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool has_text(std::string_view bytes) {
  for (char c : bytes)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return true;
  return false;
}

// The display part of a formatted From: up to " <", without surrounding
// double quotes.
std::string sender_of(std::string_view from) {
  const std::size_t angle = from.find(" <");
  std::string_view name = angle == std::string_view::npos ? from : from.substr(0, angle);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

// Asks for a time and then four digits after a blank or sign, so "From a 10:05 +0200" matches and
// a sentence such as "From here on" does not. The trailing class has no line feed, which keeps the
// match on its line.
const ByteRegex& mbox_from_re() {
  static const ByteRegex pattern(R"((?m)^From .*\d\d:\d\d.*[ +-]\d{4}[ \t\r]*$)", envelope_options());
  return pattern;
}

const ByteRegex& mbox_text_from_re() {
  static const ByteRegex pattern(R"((?m)^From .*\d\d:\d\d.*[ +-]\d{4}\s*$)", envelope_options());
  return pattern;
}

Result<MboxMessages> split_mbox_messages(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno, path);
  // Taken before the file is read: if size or time changes during the scan, the next call sees
  // another stamp and scans again.
  const FileStamp stamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  {
    MboxCache& c = cache();
    std::lock_guard lock(c.mutex);
    // The pointer is null until a first list has been stored.
    if (c.messages && c.path == path && c.stamp == stamp) return c.messages;
  }
  auto opened = open_regular(path);
  if (!opened) return std::move(opened).error();
  const std::uint64_t file_size = opened->size();
  OwnedFd fd = std::move(*opened).into_fd();

  // The envelope lines, scanned a piece at a time; an unfinished last line
  // waits for the next piece.
  std::vector<std::uint64_t> offsets;
  std::string buffer;
  std::uint64_t buffer_at = 0;  // file offset of buffer[0]
  std::uint64_t read_at_offset = 0;
  for (;;) {
    if (offsets.size() > MAILBOX_MESSAGE_LIMIT) break;
    const std::size_t before = buffer.size();
    const std::uint64_t left = file_size > read_at_offset ? file_size - read_at_offset : 0;
    const std::size_t piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(left + 1, kSmallestPiece, kScanPiece));
    buffer.resize(before + piece);
    Result<std::size_t> got = read_at(fd.get(), buffer.data() + before, piece, read_at_offset);
    if (!got) return got.error();
    buffer.resize(before + *got);
    read_at_offset += *got;
    // Only a read that returns nothing ends the loop, so a last line without a line break is
    // scanned in that extra round.
    const bool at_end = *got == 0;
    const std::size_t last_nl = buffer.rfind('\n');
    // Before the end only whole lines are scanned, since an envelope line cut between two pieces
    // could be missed.
    std::size_t scanned = at_end ? buffer.size() : (last_nl == std::string::npos ? 0 : last_nl + 1);
    if (scanned > 0) {
      std::string_view input(buffer.data(), scanned);
      std::string_view match;
      std::size_t at = 0;
      while (at < scanned && offsets.size() <= MAILBOX_MESSAGE_LIMIT &&
             mbox_from_re().match(input, at, scanned, ByteRegex::Anchor::none, &match, 1)) {
        const auto start = static_cast<std::size_t>(match.data() - buffer.data());
        // Matches are relative to the buffer; adding its file offset gives the place in the file.
        offsets.push_back(buffer_at + start);
        at = start + std::max<std::size_t>(match.size(), 1);
      }
      // Erasing and advancing go together, or later offsets would be wrong.
      buffer.erase(0, scanned);
      buffer_at += scanned;
    } else if (buffer.size() > kLongLine) {
      buffer_at += buffer.size();
      buffer.clear();
    }
    if (at_end) break;
  }
  buffer = std::string();

  // Text before the first envelope line, or a file without one, counts as a message at offset 0,
  // but not if the bytes looked at are blank.
  if (offsets.empty() || offsets.front() != 0) {
    std::size_t look = kLeadingCheck;
    // Stops short of the first envelope line, whose own text would otherwise count as leading
    // text.
    if (!offsets.empty()) look = static_cast<std::size_t>(std::min<std::uint64_t>(look, offsets.front()));
    std::string lead(look, '\0');
    Result<std::size_t> got = read_at(fd.get(), lead.data(), look, 0);
    if (!got) return got.error();
    lead.resize(*got);
    if (has_text(lead)) offsets.insert(offsets.begin(), 0);
  }
  if (offsets.size() > MAILBOX_MESSAGE_LIMIT) offsets.resize(MAILBOX_MESSAGE_LIMIT);

  auto messages = std::make_shared<std::vector<MboxMessage>>();
  messages->reserve(offsets.size());
  std::string head;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // The file may have grown since it was opened, so offsets are held to the size seen then; one
    // beyond it yields an empty range.
    const std::uint64_t start = std::min(offsets[i], file_size);
    const std::uint64_t end = std::min(i + 1 < offsets.size() ? offsets[i + 1] : file_size, file_size);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end > start ? end - start : 0, kHeaderRead));
    head.resize(want);
    Result<std::size_t> got = read_at(fd.get(), head.data(), want, start);
    if (!got) return got.error();
    head.resize(*got);
    // Stays 0 for leading text that has no envelope line.
    std::size_t envelope = 0;
    if (std::string_view(head).starts_with("From ")) {
      const std::size_t nl = head.find('\n');
      envelope = nl == std::string::npos ? head.size() : nl + 1;
    }
    const MailHeaderSplit split = split_mail_header(std::string_view(head).substr(envelope));
    const MailPart part = parse_mail_part_headers(split.kept);
    MboxMessage m;
    m.sender = sender_of(part.from);
    m.subject = part.subject;
    m.date = part.date;
    // With an envelope line of 30 bytes at 1000 and the next one at 1500, the offset is 1030 and
    // the size 470.
    m.offset = start + envelope;
    m.size = end > m.offset ? end - m.offset : 0;
    messages->push_back(std::move(m));
  }

  // Callers share ownership of a list they cannot change, so replacing the cache entry leaves
  // lists already handed out intact.
  MboxMessages shared = std::move(messages);
  MboxCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.path = path;
  c.stamp = stamp;
  c.messages = shared;
  return shared;
}

}  // namespace quendral
