// Fuzzes the find query language: the kind prefix, the shape and the name
// terms of any typed line. It must never crash or hang; the rest after a
// prefix is a tail of the query; no group is empty and no substring pattern
// is; folding keeps the byte length; and testing the terms against a few
// names (the query itself among them) stays within bounds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/index/fold_name.h"
#include "core/index/name_query.h"
#include "core/index/query_language.h"

namespace {

using namespace quendral;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);

  if (auto mode = split_query_mode(query)) check(query.ends_with(mode->rest));
  (void)query_shape(query);
  (void)reads_as_meaning_query(query);

  check(fold_name(query).size() == to_valid_utf8(query).size());

  const NameQuery parsed = parse_name_query(query);
  const std::string path = "/home/u/" + std::string(query) + "/Report.PDF";
  const std::function<std::string_view()> full_path = [&]() -> std::string_view { return path; };
  for (const auto& group : parsed.groups) {
    check(!group.alternatives.empty());
    for (const auto& term : group.alternatives) {
      if (const auto* s = std::get_if<SubstringTerm>(&term)) check(!s->pattern.empty());
      for (std::string_view name : {std::string_view("Report.PDF"), std::string_view(""), query})
        for (bool folder : {false, true}) (void)term_matches(term, name, folder, full_path);
    }
  }
  (void)wildcard_matches(query, path);
  return 0;
}
