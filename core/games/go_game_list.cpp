// The walk of SGF text for its game trees, one pass of the tokenizer with
// values kept only inside each tree's first node, and the scan of a file
// that finds the same trees straight from the bytes it reads.

#include <chrono>

#include "core/base/error.h"
#include "core/games/go_game.h"
#include "core/games/go_game_walk.h"
#include "core/games/go_tree_scan.h"

namespace quendral {
namespace {

// Once two rows are in the list, this spacing keeps the scan from taking the lock for every row.
constexpr std::int64_t kBatchMs = 50;

// The steady clock does not jump when the system time is set, so differences between two readings
// hold.
std::int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Empties the batch but leaves its `found` count alone, since the limit on games is checked
// against that total.
void move_batch(GoRowBatch& batch, GoGameList& list) {
  if (batch.rows.empty()) return;
  std::lock_guard guard(list.lock);
  for (GoGameSummary& row : batch.rows) list.rows.push_back(std::move(row));
  batch.rows.clear();
}

}  // namespace

// `nodes` counts the nodes met in the current top-level tree, and 1 means the walk is still inside
// the first. Text outside any tree is passed over.
GoWalkEnd walk_go_trees(SgfEventSource& source, const std::atomic<bool>* cancel,
                        const std::function<bool(GoGameSummary&)>& each) {
  std::size_t depth = 0, nodes = 0, found = 0;
  bool counting = false;
  GoGameSummary summary;
  SgfRootProperties root;
  SgfEvent event;
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return GoWalkEnd::Cancelled;
    source.next(depth > 0 && nodes == 1, event);
    switch (event.kind) {
      case SgfEventKind::Open:
        if (depth == 0) {
          summary = GoGameSummary{};
          summary.offset = event.offset;
          root.clear();
          nodes = 0;
          counting = true;
        }
        ++depth;
        break;
      case SgfEventKind::Node:
        if (depth == 0) break;
        // The second ";" ends the first node, so its collected properties are decoded here, once,
        // before the count moves on to 2.
        if (nodes == 1) decode_sgf_node(summary, root);
        ++nodes;
        break;
      case SgfEventKind::Property: {
        if (depth == 0) break;
        // Compared by hand: this runs for every property of the file.
        const std::string& id = event.identifier;
        // Counting has to come before the identifier is moved out below, because `id` refers to
        // it. In "(;B[aa](;W[bb])(;W[cc]))" the first ")" ends the main line, so `moves` is 2.
        if (counting && id.size() == 1 && (id[0] == 'B' || id[0] == 'W')) ++summary.moves;
        if (nodes == 1 && root.size() < GO_ROOT_PROPERTY_LIMIT)
          root.emplace_back(std::move(event.identifier),
                            event.values.empty() ? std::string() : std::move(event.values.front()));
        break;
      }
      case SgfEventKind::Close:
        if (depth == 0) break;
        --depth;
        // A tree with a single node has no second ";", so the closing mark triggers the decoding.
        if (nodes == 1) decode_sgf_node(summary, root);
        if (depth > 0) {
          counting = false;
          break;
        }
        // Both brackets count: "(" at 10 and ")" at 14 give a length of 5.
        summary.length = event.offset - summary.offset + 1;
        // A tree without nodes is not reported and uses up no number.
        if (nodes == 0) break;
        summary.number = static_cast<std::uint32_t>(++found);
        if (!each(summary)) return GoWalkEnd::Stopped;
        if (found >= GO_GAME_LIMIT) return GoWalkEnd::Capped;
        break;
      case SgfEventKind::End: return GoWalkEnd::End;
      case SgfEventKind::ReadError: return GoWalkEnd::ReadError;
    }
  }
}

void push_go_summary(GoRowBatch& batch, GoGameList& list, GoGameSummary row) {
  batch.rows.push_back(std::move(row));
  ++batch.found;
  const std::int64_t now = monotonic_ms();
  // Time is looked at only when a row arrives, so rows may wait in the batch until the caller's
  // final move_batch.
  if (batch.found <= 2 || (batch.last_move_ms && now - *batch.last_move_ms >= kBatchMs)) {
    move_batch(batch, list);
    batch.last_move_ms = now;
  }
}

void scan_go_games(SgfEventSource& source, GoGameList& list, const std::atomic<bool>& cancel) {
  GoRowBatch batch;
  GoTreeScan scan;
  // The row that reaches the limit is still pushed before the answer turns false, which makes feed
  // return false and the scan end as capped.
  const std::function<bool(GoGameSummary&)> each = [&](GoGameSummary& row) {
    push_go_summary(batch, list, std::move(row));
    return batch.found < GO_GAME_LIMIT;
  };
  GoWalkEnd end = GoWalkEnd::End;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) {
      end = GoWalkEnd::Cancelled;
      break;
    }
    const std::string_view piece = source.take_buffered();
    if (piece.empty()) {
      end = source.read_error() ? GoWalkEnd::ReadError : GoWalkEnd::End;
      break;
    }
    if (!scan.feed(piece, each)) {
      end = GoWalkEnd::Capped;
      break;
    }
  }
  // The leftover rows go in before `done` is set, so a reader that sees `done` has them all.
  // move_batch takes and releases the lock itself, so it must run before the guard below.
  move_batch(batch, list);
  std::lock_guard guard(list.lock);
  if (end == GoWalkEnd::ReadError) {
    const std::optional<Error> error = source.read_error();
    list.error = error ? Message("go.file_error", {error_arg("error", *error)}) : Message("go.read_error");
  }
  list.capped = end == GoWalkEnd::Capped;
  list.done = true;
}

}  // namespace quendral
