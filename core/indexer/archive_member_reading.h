#pragma once
// The second phase of the reading pass: the unread rows of files inside
// archives, grouped by archive. Each archive is opened once, its wanted
// members are copied one at a time into a private work folder, read like
// any file (sampled) and deleted again, and the results are stored per
// archive. Encrypted members, links and odd names are never read; at most
// 128 MiB are copied out of one archive and 4 GiB read through.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/store/search_store.h"
#include "core/store/store_keys.h"

namespace quendral {

inline constexpr std::uint64_t ARCHIVE_COPY_BUDGET = 134217728;         // 128 MiB
inline constexpr std::uint64_t LARGE_ARCHIVE = 268435457;               // 256 MiB + 1
inline constexpr std::uint64_t ARCHIVE_ENTRIES_LOOKED_AT = 50000;
inline constexpr std::uint64_t ARCHIVE_READ_THROUGH_LIMIT = 4294967296;  // 4 GiB
inline constexpr std::size_t TAR_NAME_LIMIT = 65536;

// At most 64 "/"-separated segments, none empty, "." or "..": a trailing
// "/" (a folder) or "a//b" fails.
bool member_path_ok(std::string_view member);

// One archive's reading: the rows wanted, the copy budget and the results.
class MemberReading {
 public:
  MemberReading(std::string work_folder, std::uint64_t text_max_size,
                std::unordered_map<std::string, std::int64_t> wanted);

  // Whether to copy the member: it is one of the unread rows and fits in
  // the smaller of `text_max_size` and the budget left.
  bool wants_member(const std::string& member, std::uint64_t size) const;

  // Gives the member's next bytes (empty at its end); false on an error.
  using NextBytes = std::function<bool(std::string_view& bytes)>;

  // Copies the member into the work folder (a new file of its own, never
  // through a link), reads the copy and records its text, then deletes it.
  // A member longer than the limit keeps no text. False once the budget is
  // used up.
  bool extract_member_and_read(const std::string& member, const NextBytes& next_bytes);

  std::uint64_t budget_left() const { return budget_; }
  const std::unordered_map<std::int64_t, std::optional<std::string>>& results() const { return results_; }

 private:
  std::string work_folder_;
  std::uint64_t text_max_size_;
  std::unordered_map<std::string, std::int64_t> wanted_;
  std::unordered_map<std::int64_t, std::optional<std::string>> results_;
  std::uint64_t budget_ = ARCHIVE_COPY_BUDGET;
};

// Reads the members of one archive (by its name's kind) into `reading`;
// nothing when it cannot be read. Entries read through unwanted count
// toward 4 GiB, and `stopped` is asked after every MiB of them.
void read_archive_into(const std::string& archive, MemberReading& reading, const std::function<bool()>& stopped);

// The private folder the members of one archive are copied into:
// "inside-<pid>" in the program's cache folder, mode 0700; none when there
// is no cache folder or it cannot be made safely.
std::optional<std::string> make_member_work_folder();

// The phase: stopped early, or a store error.
Result<bool> read_archive_members(SearchStore& store, const SearchConfig& config, const StopFlag& stop,
                                  const std::vector<KeyRange>& passed_over);

}  // namespace quendral
