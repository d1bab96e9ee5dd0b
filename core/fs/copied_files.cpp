/*
 * Keeps one teller per thread; a counting scope swaps in its own and puts the previous one back,
 * so nested scopes must end in reverse order.
 */
#include "core/fs/copied_files.h"

#include <utility>

namespace quendral {

namespace {

thread_local CopiedFileTeller t_copied_file_teller;

}  // namespace

CopiedFilesCounting::CopiedFilesCounting(CopiedFileTeller teller)
    : previous_(std::exchange(t_copied_file_teller, std::move(teller))) {}

CopiedFilesCounting::~CopiedFilesCounting() { t_copied_file_teller = std::move(previous_); }

void tell_file_copied() {
  if (t_copied_file_teller) t_copied_file_teller();
}

}  // namespace quendral
