#pragma once
// Ask's sources: the passages of the user's files closest in meaning to a
// question, chosen within a byte budget, widened by their neighbours, glued
// into excerpts and counted with the similar files folded into them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/helper/index_status.h"
#include "core/helper/reply.h"
#include "core/store/search_store.h"

namespace quendral::helper {

// One file's passages: the text of each and its heading ("" when none).
struct FilePassages {
  std::vector<std::string> texts;
  std::vector<std::string> headings;
};

// A hit of the search by meaning: the file, the passage number (from 0) and
// the file's passages, shared by all hits of one file.
struct MeaningHit {
  std::string path;
  std::uint64_t n = 0;
  float similarity = 0;
  std::shared_ptr<const FilePassages> passages;
};

// For the path of a kept hit, the paths of the files the search dropped as
// near-duplicates of it.
using NearDuplicates = std::map<std::string, std::set<std::string>>;

// What the choice stands on: the hits in the order their files are to be
// served, and whether a path is that of source code.
struct PassageChoice {
  std::vector<MeaningHit> hits;
  NearDuplicates near;
  std::function<bool(std::string_view path)> is_code;
};

// The found entries, in the order of each file's first hit.
std::vector<Reply::Passages::Passage> choose_passages(const PassageChoice& choice,
                                                      const std::optional<std::string>& scope, std::uint64_t bytes);

// The passages request: the search by meaning over the store, then the
// choice. Empty while the store holds no meaning engine; empty with the
// engine's words when the question got no vector.
Reply::Passages handle_passages_request(SearchStore& store, std::string_view query,
                                        const std::optional<std::string>& scope, std::uint64_t bytes);

// The key of the loaded meaning model ("ollama:name:latest", …); none
// without an engine.
std::optional<std::string> loaded_meaning_model_key(SearchStore& store);

// Where the built-in meaning engine runs; none without it.
std::optional<Runs> meaning_device_state(SearchStore& store);

}  // namespace quendral::helper
