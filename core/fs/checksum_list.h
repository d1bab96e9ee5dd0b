#pragma once
// Checksum lists: the three algorithms, the name a new list gets, the exact
// line of a new list, the reading of a list in the plain form or the BSD
// form (the program's own and those of other tools), the files a new list
// holds, and the words for the outcome of checking one entry.
//
// The program writes only the plain form: the lower-case hex digest, two
// spaces and the name, one line feed; a name holding a backslash, a line
// feed or a carriage return is escaped and its line begins with a
// backslash. A name is written as its own bytes, UTF-8 or not, as
// `sha256sum` and `b3sum` write it, and is read back so: `sha256sum -c`
// and `b3sum -c` read such lists, and so does the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/message.h"
#include "core/base/stop.h"

namespace quendral {

// In this order everywhere; the order is the algorithm's number.
enum class ChecksumAlgo : std::uint8_t { Sha256 = 0, Sha512 = 1, Blake3 = 2 };

// "SHA256SUMS", "SHA512SUMS", "B3SUMS".
std::string_view sums_list_name(ChecksumAlgo algo);
// The tag of BSD lines: "SHA256", "SHA512", "BLAKE3".
std::string_view checksum_tag(ChecksumAlgo algo);
// Hex digits of a digest: 64, 128, 64.
std::size_t digest_hex_length(ChecksumAlgo algo);

// One entry read from a list.
struct SumsEntry {
  std::string digest;  // lower-case hex
  std::string name;    // as the list gives it (unescaped, its own bytes), relative to the list's folder
  ChecksumAlgo algo = ChecksumAlgo::Sha256;
  bool operator==(const SumsEntry&) const = default;
};

// The entries of a list in line order. Lines that fit no form are skipped,
// so a foreign file gives no entries. A 64-digit plain line is BLAKE3 when
// the list's own name (ASCII case ignored) begins with "B3SUMS" or ends in
// ".B3", SHA-256 otherwise; a 128-digit one is SHA-512. A line of only a
// digest names the list's own stem (x.iso.sha256 checks x.iso). Every
// entry has a name and a digest of hex digits; the digest of a BSD line
// may have any length.
std::vector<SumsEntry> parse_checksum_list(std::string_view text, const std::filesystem::path& list_path);

// One line of a new list, line feed included.
std::string format_sums_line(std::string_view digest, std::string_view name);

// The first free list name for `algo` in `folder`: SHA256SUMS, then
// SHA256SUMS-2, -3 and so on. Anything there counts as taken, a dangling
// link too; a name whose facts cannot be read counts as free.
std::filesystem::path free_sums_file_name(const std::filesystem::path& folder, ChecksumAlgo algo);

// One file collected for a new list.
struct SumsFile {
  std::filesystem::path path;
  std::string name;  // relative to the list's folder, "/" between components, the names' own bytes
  std::uint64_t size = 0;
};

// Appends the regular files at or under `item` (which lies in `folder`);
// links, devices, pipes and sockets are left out, and so is whatever cannot
// be read. Folders are read to any depth. False when `stop` was seen set
// (what was collected so far stays appended).
bool collect_sum_files(const std::filesystem::path& item, const std::filesystem::path& folder,
                       std::vector<SumsFile>& out, const StopFlag& stop);

// The outcome of checking one entry.
struct CheckOutcome {
  enum class Kind : std::uint8_t {
    Ok,       // the digest matches
    Changed,  // the file was read and its digest differs
    Missing,  // nothing of that name
    NotRead,  // anything else; `reason` says what
  };
  Kind kind = Kind::Ok;
  std::optional<Error> reason;

  static CheckOutcome not_read(Error reason) { return {Kind::NotRead, std::move(reason)}; }
};

// The words shown for an outcome: "sums.word_ok", "sums.word_changed",
// "sums.word_missing", or "sums.word_unreadable" with the reason, which is
// shown after it and ": ".
struct OutcomeWord {
  Message word;
  std::optional<Error> reason;
};
OutcomeWord checksum_result_word(const CheckOutcome& outcome);

// The error a stopped making or checking of a list ends with:
// "sums.stopped" ("Stopped; nothing was written"), a stop for
// Error::is_stopped.
Error checksums_stopped_error();

}  // namespace quendral
