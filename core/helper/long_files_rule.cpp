/*
 * Decides whether the long files under a path are kept whole or sampled, and carries the rule and
 * the cost of changing it to and from JSON. The writers put the members in a fixed order, while
 * the readers take them in any order through read_record. A rule comes from the [search] settings
 * or from JSON; keeps_whole then measures each of its two lists with deepest_listed_folder and
 * compares the depths.
 */
#include "core/helper/long_files_rule.h"

#include <algorithm>

#include "core/helper/path_components.h"
#include "core/helper/record_reader.h"

namespace quendral::helper {

namespace {

bool same_paths(std::span<const std::filesystem::path> a, std::span<const std::filesystem::path> b) {
  // With both ends given, std::equal also compares the lengths, so a longer list is unequal and
  // nothing is read past the shorter one. Order counts: the same folders in another order make a
  // different rule.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_components);
}

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

bool Rule::operator==(const Rule& other) const {
  return everything == other.everything && same_paths(whole, other.whole) && same_paths(sample, other.sample);
}

Result<void> write_path_list_field(JsonWriter& w, std::string_view name,
                                   std::span<const std::filesystem::path> paths) {
  w.key(name);
  w.begin_array();
  for (const auto& p : paths)
    if (auto r = w.path(p); !r) return r;
  w.end_array();
  return {};
}

Result<void> write_long_files_rule(const Rule& rule, JsonWriter& w) {
  w.begin_object();
  w.key("everything");
  w.boolean(rule.everything);
  if (auto r = write_path_list_field(w, "whole", rule.whole); !r) return r;
  if (auto r = write_path_list_field(w, "sample", rule.sample); !r) return r;
  w.end_object();
  return {};
}

void write_cost(JsonWriter& w, const Cost& cost) {
  w.begin_object();
  w.key("files");
  w.number(cost.files);
  w.key("passages");
  w.number(cost.passages);
  w.key("bytes");
  w.number(cost.bytes);
  w.key("read");
  w.number(cost.read);
  w.key("back");
  w.number(cost.back);
  w.key("freed");
  w.number(cost.freed);
  w.end_object();
}

Result<Rule> deserialize_long_files_rule(const JsonValue& v) {
  // The position in this table is the `key` the lambda switches on, so a reordered table needs the
  // cases reordered too.
  static constexpr RecordKey kKeys[] = {{"everything", true}, {"whole", true}, {"sample", true}};
  Rule rule;
  auto r = read_record(v, "struct Rule", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(rule.everything, read_bool(x));
      case 1: return put(rule.whole, read_list(x, read_path));
      default: return put(rule.sample, read_list(x, read_path));
    }
  });
  if (!r) return std::move(r).error();
  return rule;
}

Result<Cost> deserialize_cost(const JsonValue& v) {
  static constexpr RecordKey kKeys[] = {{"files", true}, {"passages", true}, {"bytes", true},
                                        {"read", true},  {"back", true},     {"freed", true}};
  Cost cost;
  // In the same order as kKeys: key 3, "read", fills cost.read. All six are the same type, so a
  // swapped pair would compile and store figures in the wrong fields.
  std::uint64_t* const slots[] = {&cost.files, &cost.passages, &cost.bytes, &cost.read, &cost.back, &cost.freed};
  auto r = read_record(v, "struct Cost", kKeys,
                       [&](std::size_t key, const JsonValue& x) { return put(*slots[key], read_u64(x)); });
  if (!r) return std::move(r).error();
  return cost;
}

Rule long_files_rule_from_settings(const SearchConfig& search) {
  Rule rule;
  rule.everything = search.long_files == "everything";
  rule.whole = as_paths(search.long_files_everything);
  rule.sample = as_paths(search.long_files_sample);
  return rule;
}

std::optional<std::size_t> deepest_listed_folder(std::span<const std::filesystem::path> folders,
                                                 const std::filesystem::path& path) {
  const auto parts = path_components(path);
  std::optional<std::size_t> deepest;
  for (const auto& folder : folders) {
    const auto prefix = path_components(folder);
    // An empty prefix would match every path. The length test also protects the std::equal below,
    // which has no end for `parts` and would run past it.
    if (prefix.empty() || prefix.size() > parts.size()) continue;
    if (!std::equal(prefix.begin(), prefix.end(), parts.begin())) continue;
    // The root counts as a component: for /a/b/c, the folders /a and /a/b give 2 and 3, so the
    // answer is 3.
    if (!deepest || prefix.size() > *deepest) deepest = prefix.size();
  }
  return deepest;
}

bool keeps_whole(const Rule& rule, const std::filesystem::path& path) {
  const auto whole = deepest_listed_folder(rule.whole, path);
  const auto sample = deepest_listed_folder(rule.sample, path);
  // With /a whole (2) and /a/b sampled (3), /a/b/c is sampled while /a/x stays whole. Equal depths
  // mean one folder stands in both lists, and then it is sampled.
  if (whole && sample) return *whole > *sample;
  if (whole) return true;
  if (sample) return false;
  return rule.everything;
}

}  // namespace quendral::helper
