// Fuzzes the reading of clamscan's output: any lines end, each file listed
// is counted at most once as scanned or unread, every finding is a file
// listed with its identity, and the lists stay within their bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/tools/clamscan_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  ScanListing listing;
  for (const char* inside : {"/scan/1", "/scan/2/a: b", "/scan/2/x y FOUND", "/scan/2/c"}) {
    FileIdentity id;
    id.inode = listing.files.size() + 1;
    listing.files.push_back({std::string("/host") + inside, inside, id});
  }
  ClamscanReader reader(listing);
  VirusScanOutcome outcome;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    (void)parse_clamscan_line(text.substr(start, end - start));
    reader.line(text.substr(start, end - start), outcome);
    start = end + 1;
  }
  if (outcome.scanned + outcome.unread_count > listing.files.size()) std::abort();
  if (outcome.found.size() > kMaxFindings || outcome.unread.size() > outcome.unread_count) std::abort();
  if (outcome.partly.size() > outcome.partly_count) std::abort();
  for (const VirusFinding& f : outcome.found) {
    bool listed = false;
    for (const ScanFile& s : listing.files) listed = listed || (s.path == f.path && f.identity == s.identity);
    if (!listed || f.signature.empty()) std::abort();
  }
  return 0;
}
