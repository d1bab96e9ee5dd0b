#pragma once
// make_checksums and split_file: a second press while a checksum, split or
// join job runs stops that job; otherwise, for files on a disk, the menu
// of the three algorithms (each naming the list it would write) or of the
// part sizes opens, and choosing starts the job. "Another size…" asks for
// the size first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fs/checksum_list.h"

namespace quendral {

struct App;

void make_checksums_command(App& app);
void split_file_command(App& app);

// An algorithm chosen in the menu: the list of the selection is made.
struct ChecksumAlgorithmChoice {
  std::vector<std::filesystem::path> selection;
  ChecksumAlgo algorithm = ChecksumAlgo::Sha256;

  void operator()(App& app) const;
};

// verify_checksums: the list under the cursor checked; any other entry is
// refused ("Not a list of checksums").
void verify_checksums_command(App& app);

// join_parts: the join dialog for the first part under the cursor; any
// other entry is refused ("Not the first part of a split file").
void join_parts_command(App& app);

// A split size chosen in the menu: the split starts; none opens the prompt
// for the size.
struct SplitSizeChoice {
  std::filesystem::path file;
  std::optional<std::uint64_t> part_size;

  void operator()(App& app) const;
};

// The answer of the size prompt: a size such as "250M" or "1,5g" starts the
// split; anything else says "Type a size such as 250M or 1.5G".
struct PartSizeAnswer {
  std::filesystem::path file;

  void operator()(App& app, const std::string& text) const;
};

}  // namespace quendral
