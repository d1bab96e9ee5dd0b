/*
 * Turns search hits into the excerpts that accompany a question. handle_passages_request runs the
 * search and converts its hits, and choose_passages groups them by file, picks passage numbers
 * under one byte budget shared by all files, and joins neighbouring numbers into excerpts. Hit
 * order matters throughout: earlier files get more tries and draw on the budget first. Counting
 * similar files comes last, because it needs the complete list of chosen files.
 */
#include "core/helper/ask_passages.h"

#include <algorithm>

#include "core/code/code_file.h"
#include "core/helper/helper_connection.h"
#include "core/index/path_components.h"
#include "core/meaning/meaning_engine.h"
#include "core/store/meaning_search.h"
#include "core/text/white_space.h"

namespace quendral::helper {
namespace {

// The program waits for the reply as long as its connection lets it: the
// question's vector must come, or fail, before that.
static_assert(kAskQueryWait < kHelperReceiveTimeout);

constexpr std::string_view kExcerptGap = "\n[\xE2\x80\xA6]\n";
constexpr std::string_view kHeadingMark = "\xE2\x80\xBA ";
// Bounds the comparison in append_passage; a longer shared stretch is not recognised as a whole.
constexpr std::size_t kMostOverlapWords = 20;

struct FileGroup {
  std::string path;
  std::shared_ptr<const FilePassages> passages;
  std::vector<std::uint64_t> numbers;
};

// Groups stand in the order of each file's first hit, and numbers keep the hit order within a
// file. The passages of the first hit serve the whole group.
std::vector<FileGroup> group_by_file(const std::vector<MeaningHit>& hits) {
  std::vector<FileGroup> groups;
  for (const MeaningHit& hit : hits) {
    if (!hit.passages) continue;
    auto known = std::find_if(groups.begin(), groups.end(),
                              [&](const FileGroup& g) { return same_path(g.path, hit.path); });
    if (known == groups.end()) groups.push_back(FileGroup{hit.path, hit.passages, {hit.n}});
    else known->numbers.push_back(hit.n);
  }
  return groups;
}

bool selected(const std::vector<std::uint64_t>& selection, std::uint64_t n) {
  return std::find(selection.begin(), selection.end(), n) != selection.end();
}

// Takes the range into the selection when its new passages fit the budget.
bool take_range(const FileGroup& file, std::vector<std::uint64_t>& selection, std::uint64_t lo, std::uint64_t hi,
                std::uint64_t& budget) {
  // The path and a fixed 32 bytes are charged once, with the file's first accepted range. With a
  // 20-byte path, passages of 100 and 200 bytes cost 52 + 101 + 201 = 354.
  std::uint64_t cost = selection.empty() ? file.path.size() + 32 : 0;
  std::vector<std::uint64_t> fresh;
  for (std::uint64_t n = lo; n <= hi; ++n) {
    if (selected(selection, n)) continue;
    fresh.push_back(n);
    cost += file.passages->texts[n].size() + 1;
  }
  // A range already covered by earlier hits costs nothing and counts as taken, so the caller does
  // not try a smaller one.
  if (fresh.empty()) return true;
  // All or nothing: on refusal neither the budget nor the selection has changed, which lets the
  // caller retry with less.
  if (cost > budget) return false;
  budget -= cost;
  selection.insert(selection.end(), fresh.begin(), fresh.end());
  return true;
}

// Appends a following passage of a run; single lines lose the words they
// share with the excerpt's end.
void append_passage(std::string& excerpt, std::string_view text) {
  // Text with line breaks is joined whole, since splitting it into words would lose its layout. A
  // code excerpt that opens with a heading line falls under this too.
  if (text.find('\n') != std::string_view::npos || excerpt.find('\n') != std::string::npos) {
    excerpt.push_back('\n');
    excerpt.append(text);
    return;
  }
  const auto tail = split_at_white_space(excerpt);
  const auto head = split_at_white_space(text);
  std::size_t overlap = 0;
  // The longest overlap wins. For "a b c d" followed by "c d e", three words do not match but two
  // do, so only "e" is added.
  for (std::size_t k = std::min({tail.size(), head.size(), kMostOverlapWords}); k >= 1; --k) {
    if (std::equal(tail.end() - static_cast<std::ptrdiff_t>(k), tail.end(), head.begin())) {
      overlap = k;
      break;
    }
  }
  for (std::size_t i = overlap; i < head.size(); ++i) {
    excerpt.push_back(' ');
    excerpt.append(head[i]);
  }
}

}  // namespace

std::vector<Reply::Passages::Passage> choose_passages(const PassageChoice& choice,
                                                      const std::optional<std::string>& scope, std::uint64_t bytes) {
  std::vector<Reply::Passages::Passage> found;
  std::vector<std::string> entry_paths;
  std::set<std::string> seen;
  std::uint64_t budget = bytes;
  const auto groups = group_by_file(choice.hits);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const FileGroup& file = groups[i];
    const std::uint64_t count = file.passages->texts.size();
    // The first four files get 4, 3, 2 and 1 tries, and each later file gets 1.
    const std::size_t tries = i < 3 ? 4 - i : 1;
    std::vector<std::uint64_t> selection;
    for (std::size_t t = 0; t < tries && t < file.numbers.size(); ++t) {
      const std::uint64_t n = file.numbers[t];
      if (n >= count) continue;  // not from a consistent store
      // The hit is widened by one passage on each side, clipped to the file: with five passages,
      // hit 0 gives 0 to 1 and hit 4 gives 3 to 4.
      const std::uint64_t lo = n == 0 ? 0 : n - 1;
      const std::uint64_t hi = std::min(n + 1, count - 1);
      // When the widened range is too dear, the hit alone may still fit.
      if (!take_range(file, selection, lo, hi, budget)) take_range(file, selection, n, n, budget);
    }
    if (selection.empty()) continue;
    // Runs are found by comparing neighbours, so the numbers must be in order: 2, 3, 4, 7 make two
    // excerpts, whereas hit order could split them further.
    std::sort(selection.begin(), selection.end());
    const bool code = choice.is_code && choice.is_code(file.path);

    std::vector<std::string> excerpts;
    for (std::size_t r = 0; r < selection.size();) {
      std::size_t end = r + 1;
      while (end < selection.size() && selection[end] == selection[end - 1] + 1) ++end;
      const std::uint64_t first = selection[r];
      std::string excerpt;
      // A missing heading counts as an empty one. The conditional yields a temporary string, which
      // the const reference keeps alive for this pass of the loop.
      const std::string& heading = file.passages->headings.size() > first ? file.passages->headings[first] : "";
      if (code && !heading.empty()) excerpt.append(kHeadingMark).append(heading).push_back('\n');
      excerpt.append(file.passages->texts[first]);
      for (std::size_t k = r + 1; k < end; ++k) append_passage(excerpt, file.passages->texts[selection[k]]);
      // The set spans all files, so an identical excerpt from a second file is left out, and a
      // file with nothing else gets no entry.
      if (seen.insert(excerpt).second) excerpts.push_back(std::move(excerpt));
      r = end;
    }
    if (excerpts.empty()) continue;
    std::string joined;
    for (std::size_t k = 0; k < excerpts.size(); ++k) {
      if (k) joined.append(kExcerptGap);
      joined.append(excerpts[k]);
    }
    found.push_back(Reply::Passages::Passage{file.path, std::move(joined), 0});
    entry_paths.push_back(file.path);
  }

  // A separate pass, because a near-duplicate that has an entry of its own, perhaps a later one,
  // must not be counted as similar.
  for (std::size_t e = 0; e < found.size(); ++e) {
    const auto near = choice.near.find(entry_paths[e]);
    if (near == choice.near.end()) continue;
    std::uint64_t similar = 0;
    for (const std::string& other : near->second) {
      const bool in_reply = std::any_of(entry_paths.begin(), entry_paths.end(),
                                        [&](const std::string& p) { return same_path(p, other); });
      if (in_reply) continue;
      if (scope && !path_lies_in(other, *scope)) continue;
      ++similar;
    }
    found[e].similar = similar;
  }
  return found;
}

Reply::Passages handle_passages_request(SearchStore& store, std::string_view query,
                                        const std::optional<std::string>& scope, std::uint64_t bytes) {
  SimilarFiles similar;
  FileCounts counts;
  AskHits found = search_by_meaning(store, query, scope, &similar, counts);
  // A failed search gives no passages but carries its failure along in the reply.
  if (found.failed) return Reply::Passages{{}, std::move(found.failed)};
  PassageChoice choice;
  // Keyed by the address of the store's passage list, so hits sharing a list also share one
  // converted copy.
  std::map<const std::vector<Passage>*, std::shared_ptr<const FilePassages>> shared;
  // The qualified name is needed: inside this namespace plain MeaningHit is the helper's own type.
  for (const quendral::MeaningHit& hit : found.hits) {
    auto& passages = shared[hit.passages.get()];
    if (!passages) {
      auto made = std::make_shared<FilePassages>();
      for (const Passage& p : *hit.passages) {
        made->texts.push_back(p.text);
        made->headings.push_back(p.heading);
      }
      passages = std::move(made);
    }
    choice.hits.push_back(MeaningHit{hit.path, hit.n, hit.score, passages});
  }
  choice.near = std::move(similar);
  choice.is_code = [](std::string_view path) { return is_code_file(path).has_value(); };
  return Reply::Passages{choose_passages(choice, scope, bytes), std::nullopt};
}

std::optional<std::string> loaded_meaning_model_key(SearchStore& store) {
  // Held until the key has been read, since the engine is used by reference.
  std::lock_guard guard(store.meaning_engine_lock);
  if (!store.meaning_engine) return std::nullopt;
  return engine_model_key(*store.meaning_engine);
}

std::optional<Runs> meaning_device_state(SearchStore& store) {
  // Only the built-in encoder runs in this process; a model server runs
  // where it is.
  std::lock_guard guard(store.meaning_engine_lock);
  return std::nullopt;
}

}  // namespace quendral::helper
