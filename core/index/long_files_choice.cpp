/*
 * Turns one folder's choice into new values for both lists, and applies such changes to a copy of
 * the settings without saving anything.
 */
#include "core/index/long_files_choice.h"

#include <string>

#include "core/base/utf8.h"
#include "core/index/path_components.h"

namespace quendral {
namespace {

SettingValue::List list_without(const std::vector<std::string>& list, std::string_view folder) {
  SettingValue::List out;
  for (const std::string& entry : list)
    if (!same_path(entry, folder)) out.emplace_back(to_valid_utf8(entry));
  return out;
}

std::vector<std::string> texts_of(const SettingChanges& changes, const std::string& name) {
  std::vector<std::string> out;
  const auto found = changes.find(name);
  if (found == changes.end() || !found->second.is_list()) return out;
  for (const SettingValue& v : found->second.as_list())
    if (v.is_text()) out.push_back(v.as_text());
  return out;
}

}  // namespace

SettingChanges set_long_files_rule(const SearchConfig& search, std::string_view folder, LongFilesChoice choice) {
  // The folder leaves both lists before it joins one, so it never stands in both. With /a and /b
  // in everything and an empty sample, choosing Sample for /a leaves /b in the first and puts /a
  // in the second; LikeAbove adds it to neither.
  SettingValue::List everything = list_without(search.long_files_everything, folder);
  SettingValue::List sample = list_without(search.long_files_sample, folder);
  if (choice == LongFilesChoice::Everything) everything.emplace_back(to_valid_utf8(folder));
  if (choice == LongFilesChoice::Sample) sample.emplace_back(to_valid_utf8(folder));
  return SettingChanges{{"long_files_everything", SettingValue(std::move(everything))},
                        {"long_files_sample", SettingValue(std::move(sample))}};
}

SearchConfig long_files_rules(const SearchConfig& search, const SettingChanges& changes) {
  SearchConfig out = search;
  // A list missing from the changes comes out empty, not as it was in `search`, so the changes
  // must carry both.
  out.long_files_everything = texts_of(changes, "long_files_everything");
  out.long_files_sample = texts_of(changes, "long_files_sample");
  return out;
}

}  // namespace quendral
