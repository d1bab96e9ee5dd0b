// Go game collections as one short line per game (players, name, event,
// round, place, date, result), read as a stream of events in one pass, so
// a collection of any size is summarised in bounded memory.

#include <atomic>

#include "core/chess/record_files.h"
#include "core/chess/sgf_stream.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/go_game_line.h"
#include "core/extract/text_sink.h"

namespace quendral {
namespace {

constexpr std::uint64_t kSgfReadLimit = 1073741824;  // 1 GiB
constexpr std::size_t kSgfGameLimit = 100000;

}  // namespace

EntryText extract_sgf_games(const std::string& path, std::uint64_t) {
  std::atomic<std::uint64_t> bytes_read{0};
  auto stream = chess::open_game_text_file(path, bytes_read, kSgfReadLimit);
  if (!stream) return std::nullopt;
  std::uint64_t position = 0;
  std::size_t depth = 0;
  std::size_t node = 0;
  std::size_t games = 0;
  GoGameSummary record;
  SgfRootProperties root;
  std::string text;
  // A game is complete: true to read on.
  const auto complete = [&]() {
    if (node == 0) return true;
    ++games;
    return append_capped(text, DOCUMENT_TEXT_CAP, record) && games < kSgfGameLimit;
  };
  for (;;) {
    auto next = chess::next_sgf_stream_event(*stream, position, depth > 0 && node == 1);
    if (!next) return std::nullopt;
    SgfEvent& event = *next;
    switch (event.kind) {
      case SgfEventKind::Open:
        if (depth == 0) {
          record = GoGameSummary{};
          root.clear();
          node = 0;
        }
        ++depth;
        continue;
      case SgfEventKind::Node:
        if (depth == 0) continue;
        if (node == 1) decode_sgf_node(record, root);
        ++node;
        continue;
      case SgfEventKind::Property:
        if (depth > 0 && node == 1 && root.size() < GO_ROOT_PROPERTY_LIMIT)
          root.emplace_back(std::move(event.identifier),
                            event.values.empty() ? std::string() : std::move(event.values.front()));
        continue;
      case SgfEventKind::Close:
        if (depth == 0) continue;
        --depth;
        if (node == 1) decode_sgf_node(record, root);
        if (depth == 0) {
          if (!complete()) return unless_blank(std::move(text));
          node = 0;
        }
        continue;
      case SgfEventKind::End:
        if (depth > 0) {
          if (node == 1) decode_sgf_node(record, root);
          (void)complete();
        }
        return unless_blank(std::move(text));
      case SgfEventKind::ReadError:
        return std::nullopt;
    }
  }
}

}  // namespace quendral
