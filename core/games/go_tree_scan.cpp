#include "core/games/go_tree_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/games/sgf_events.h"

namespace quendral {
namespace {

enum ByteKind : std::uint8_t { kOther, kOpen, kClose, kNode, kUpper, kLower, kBlank, kValueStart };

constexpr std::array<std::uint8_t, 256> kKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds['('] = kOpen;
  kinds[')'] = kClose;
  kinds[';'] = kNode;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = kUpper;
  for (int c = 'a'; c <= 'z'; ++c) kinds[c] = kLower;
  for (const unsigned char c : {' ', '\t', '\r', '\n'}) kinds[c] = kBlank;
  kinds['['] = kValueStart;
  return kinds;
}();

constexpr std::size_t kIdentifierLimit = 8;
constexpr std::ptrdiff_t kShortValue = 16;

}  // namespace

void GoTreeScan::enter_tree(std::uint64_t offset) {
  if (depth_ == 0) {
    summary_ = GoGameSummary{};
    summary_.offset = offset;
    root_.clear();
    nodes_ = 0;
    counting_ = true;
  }
  ++depth_;
}

void GoTreeScan::keep_bytes(const unsigned char* from, const unsigned char* to) {
  const std::size_t room = SGF_VALUE_LIMIT - value_.size();
  value_.append(reinterpret_cast<const char*>(from), std::min(room, static_cast<std::size_t>(to - from)));
}

void GoTreeScan::keep_property(std::uint64_t identifier, unsigned size) {
  if (root_.size() >= GO_ROOT_PROPERTY_LIMIT) return;
  std::string name;
  for (unsigned i = 0; i < size; ++i) name.push_back(static_cast<char>(identifier >> (8 * i)));
  root_.emplace_back(std::move(name), std::move(value_));
}

bool GoTreeScan::leave_tree(std::uint64_t offset, const std::function<bool(GoGameSummary&)>& each) {
  --depth_;
  if (nodes_ == 1) decode_sgf_node(summary_, root_);
  if (depth_ > 0) {
    counting_ = false;
    return true;
  }
  summary_.length = offset - summary_.offset + 1;
  if (nodes_ == 0) return true;
  summary_.number = static_cast<std::uint32_t>(++found_);
  return each(summary_);
}

bool GoTreeScan::feed(std::string_view piece, const std::function<bool(GoGameSummary&)>& each) {
  // One block of code a state, joined by jumps: every change of state is a
  // branch of its own, which the processor learns for the usual text.
  const auto* const first = reinterpret_cast<const unsigned char*>(piece.data());
  const unsigned char* const end = first + piece.size();
  const unsigned char* p = first;
  const auto offset_of = [&](const unsigned char* at) { return base_ + static_cast<std::uint64_t>(at - first); };
  // The property being read stays in registers within the piece.
  std::uint64_t identifier = identifier_;
  unsigned identifier_size = identifier_size_;
  std::size_t values = values_;
  switch (state_) {
    case State::Between: goto between;
    case State::Identifier: goto identifier;
    case State::Gap: goto gap;
    case State::Value: goto value;
    case State::Escaped: goto escaped;
  }

between:
  // Junk up to the next tree mark, node mark or identifier.
  for (; p < end; ++p) {
    const std::uint8_t kind = kKinds[*p];
    if (kind == kUpper) {
      identifier = 0;
      identifier_size = 0;
      values = 0;
      goto identifier;
    }
    if (kind == kNode) {
      // A node within a tree; the first ends when the second starts.
      if (depth_ > 0 && nodes_++ == 1) decode_sgf_node(summary_, root_);
    } else if (kind == kOpen) {
      enter_tree(offset_of(p));
    } else if (kind == kClose && depth_ > 0 && !leave_tree(offset_of(p), each)) {
      return false;
    }
  }
  state_ = State::Between;
  goto piece_end;

identifier:
  for (; p < end; ++p) {
    const std::uint8_t kind = kKinds[*p];
    if (kind == kUpper) {
      if (identifier_size < kIdentifierLimit) identifier |= std::uint64_t{*p} << (8 * identifier_size++);
    } else if (kind != kLower) {
      goto gap;
    }
  }
  state_ = State::Identifier;
  goto piece_end;

gap:
  for (; p < end; ++p) {
    const std::uint8_t kind = kKinds[*p];
    if (kind == kBlank) continue;
    if (kind == kValueStart) {
      ++p;
      keeping_ = values == 0 && depth_ > 0 && nodes_ == 1 && root_.size() < GO_ROOT_PROPERTY_LIMIT;
      if (keeping_) {
        value_.clear();
        goto kept_value;
      }
      goto value;
    }
    // The byte is read again between the tokens.
    if (values > 0 && depth_ > 0) {
      if (counting_ && (identifier == 'B' || identifier == 'W')) ++summary_.moves;
      if (nodes_ == 1) keep_property(identifier, identifier_size);
    }
    goto between;
  }
  state_ = State::Gap;
  goto piece_end;

value:
  if (keeping_) goto kept_value;
  // Most values end within a few bytes, byte by byte; the rest of a longer
  // one (a comment) is passed over from one "]" to the next. The cursor is
  // never on an escaped byte there, so the run of backslashes before a "]"
  // (or before the end of the piece) tells by its length whether it is
  // escaped.
  for (const unsigned char* const short_end = p + std::min<std::ptrdiff_t>(end - p, kShortValue); p < short_end;) {
    const unsigned char c = *p++;
    if (c == ']') {
      ++values;
      goto gap;
    }
    if (c == '\\') {
      if (p == end) goto escaped_at_end;
      ++p;
    }
  }
  while (p < end) {
    const auto* const mark = static_cast<const unsigned char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
    const unsigned char* const run_end = mark != nullptr ? mark : end;
    const unsigned char* run = run_end;
    while (run > p && run[-1] == '\\') --run;
    const bool escaped = (run_end - run) % 2 != 0;
    if (mark == nullptr) {
      p = end;
      if (escaped) goto escaped_at_end;
      break;
    }
    p = mark + 1;
    if (!escaped) {
      ++values;
      goto gap;
    }
  }
  state_ = State::Value;
  goto piece_end;

kept_value:
  // The bytes as they stand, escapes kept, cut at the value limit.
  while (p < end) {
    const unsigned char* const run = p;
    while (p < end && *p != ']' && *p != '\\') ++p;
    keep_bytes(run, p);
    if (p == end) break;
    if (*p++ == ']') {
      ++values;
      goto gap;
    }
    keep_bytes(p - 1, p);
    if (p == end) goto escaped_at_end;
    keep_bytes(p, p + 1);
    ++p;
  }
  state_ = State::Value;
  goto piece_end;

escaped_at_end:
  state_ = State::Escaped;
  goto piece_end;

escaped:
  // The byte after a backslash that ended the last piece.
  if (p < end) {
    if (keeping_) keep_bytes(p, p + 1);
    ++p;
    goto value;
  }
  state_ = State::Escaped;

piece_end:
  identifier_ = identifier;
  identifier_size_ = static_cast<std::uint8_t>(identifier_size);
  values_ = values;
  base_ += piece.size();
  return true;
}

}  // namespace quendral
