/*
 * Routes left-out counts to the calling thread's innermost tally through a thread-local pointer.
 */
#include "core/places/members_left_out.h"

#include <utility>

namespace quendral {

namespace {

thread_local MembersLeftOut* t_left_out_tally = nullptr;

}  // namespace

LeftOutTally::LeftOutTally(MembersLeftOut& into) : previous_(std::exchange(t_left_out_tally, &into)) {}

// Scopes must end innermost first, on the thread that opened them, or a stale pointer stays.
LeftOutTally::~LeftOutTally() { t_left_out_tally = previous_; }

void tell_left_out(const MembersLeftOut& left_out) {
  if (t_left_out_tally) *t_left_out_tally += left_out;
}

}  // namespace quendral
