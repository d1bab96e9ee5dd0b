#pragma once
// Search by meaning over the store: the query's vector against the stored
// passages' vectors (sign bits first, exact scores for the best 1,000), cut
// at a margin below the best, and turned into files with their passages:
// Ask's sources, several passages a file, or the "about" hits of a find, one
// a file.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/meaning/passages.h"
#include "core/store/search_store.h"

namespace quendral {

struct MeaningHit {
  std::string path;  // as shown: without "git:"
  std::uint64_t n = 0;
  float score = 0;
  std::shared_ptr<const std::vector<Passage>> passages;  // the file's, shared by its hits
};

// Under a kept hit's path, the paths of files folded into it as
// near-duplicates; and how many passages each path has given.
using SimilarFiles = std::map<std::string, std::set<std::string>>;
using FileCounts = std::map<std::string, std::uint64_t>;

// The store's engine while search by meaning is on.
std::shared_ptr<MeaningEngine> current_meaning_engine(SearchStore& store);

// Ask's sources, and why there are none when the question got no vector.
struct AskHits {
  std::vector<MeaningHit> hits;
  std::optional<std::string> failed;  // the meaning engine's words, as the store's meaning error
};
// How long Ask's question waits for its vector from a model server: less
// than the program waits for the helper's answer, so that the answer can
// say why it found nothing.
inline constexpr std::chrono::seconds kAskQueryWait{8};

// Ask's sources: at most 48 passages of at most 16 files, 4 a file; with
// `similar`, near-identical passages of other files are folded away and
// recorded there. Translation catalogs are left out. No engine gives no
// hits and no failure.
AskHits search_by_meaning(SearchStore& store, std::string_view query, const std::optional<std::string>& scope,
                          SimilarFiles* similar, FileCounts& counts);
// How long a find waits for its query's vector from a model server before
// it gives up (within the program's wait for the helper's answer, with
// room for the searches of words beside it); and how long after a wait
// that ran out later finds give up at once, while that failure stands.
inline constexpr std::chrono::seconds kFindQueryWait{4};
inline constexpr std::chrono::seconds kFindQueryQuiet{30};

// The "about" hits of a find: one a file, ranked by its best passage and a
// small bonus for further ones, at most `limit`. A model server that keeps
// the query's vector longer than kFindQueryWait gives none, its failure
// the store's meaning error.
std::vector<MeaningHit> find_about_files(SearchStore& store, std::string_view query, std::uint64_t limit,
                                         const std::optional<std::string>& scope);

// The score below which hits are cut: max(best - margin, floor), with 0.77
// and 0.10 for "e5" models and 0.45 and 0.15 for others.
float meaning_cut(const MeaningEngine& engine, float best);
// A translation catalog by its extension, or by the name of its folder.
bool is_translation_file(std::string_view path);

}  // namespace quendral
