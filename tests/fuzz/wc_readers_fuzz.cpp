// Fuzzes the readers of what Subversion and CVS working copies and servers
// hold: svn's log and list XML, the svn:ignore property, CVS/Entries with
// its Entries.Log, the CVS log and a CVS/Root line. Each must take any bytes
// without crashing and give only what its rules allow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/vcs/cvs_log.h"
#include "core/vcs/cvs_server.h"
#include "core/vcs/cvs_status.h"
#include "core/vcs/server_names.h"
#include "core/vcs/svn_ignore.h"
#include "core/vcs/svn_xml.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::vcs;
  if (size == 0) return 0;
  // The first byte picks the reader; the rest is its input.
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      for (const CommitRow& row : read_svn_log(input)) {
        check(row.id.size() >= 2 && row.id[0] == 'r');
        check(row.time >= 0);
        check(row.subject.find('\n') == std::string::npos);
      }
      break;
    case 1:
      for (const SvnEntry& entry : read_svn_entries(input)) (void)is_safe_entry_name(entry.name);
      break;
    case 2:
      for (const std::string& pattern : svn_ignore_patterns(input)) {
        check(!pattern.empty());
        check(quendral::is_valid_utf8(pattern));
        check(pattern.find('\n') == std::string::npos);
      }
      break;
    case 3: {
      const std::size_t split = input.find('\x01');
      const std::string_view entries = input.substr(0, split);
      const std::string_view log = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
      for (const CvsEntryLine& entry : cvs_entry_lines(entries, log)) {
        check(!entry.name.empty() && entry.name != "." && entry.name != "..");
        check(entry.name.find('/') == std::string_view::npos && entry.name.find('\\') == std::string_view::npos);
        (void)entries_time_seconds(entry.timestamp);
      }
      break;
    }
    case 4: {
      const CvsLog log = read_cvs_log(input);
      for (std::size_t i = 1; i < log.revisions.size(); ++i) check(log.revisions[i - 1].time >= log.revisions[i].time);
      std::size_t grouped = 0;
      for (const CvsCommit& commit : log.commits) {
        check(!commit.revisions.empty());
        for (std::size_t r : commit.revisions) check(r < log.revisions.size());
        grouped += commit.revisions.size();
      }
      check(grouped == log.revisions.size());
      break;
    }
    default:
      if (std::optional<CvsServer> server = parse_cvs_root(input)) {
        check(!server->display.empty());
        check(!has_control_character(server->display));
        check(server->display.find('@') == std::string::npos || server->display.front() == '/');
      }
      (void)svn_server(input);
      break;
  }
  return 0;
}
