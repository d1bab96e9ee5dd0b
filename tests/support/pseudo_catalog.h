#pragma once
// A catalog in which every text differs from the built-in English one, put
// in place of it for a scope: each value of the en-GB catalog has its
// letters in upper case (placeholders such as {name} kept) and stands between
// "⟦" and "⟧". What a test still sees working under it rests on keys, not on
// the words of one language. Outlive every App and thread that translates.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/i18n/catalog_source.h"

namespace quendral::testing {

// `text` with its letters outside placeholders in upper case, bracketed.
inline std::string pseudo_text(std::string_view text) {
  std::string out = "\u27E6";
  bool in_placeholder = false;
  for (char c : text) {
    if (c == '{') in_placeholder = true;
    if (c == '}') in_placeholder = false;
    out += !in_placeholder && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out + "\u27E7";
}

inline std::shared_ptr<const CatalogSource> pseudo_catalog_source() {
  std::vector<std::string> fragments;
  for (std::string_view fragment : embedded_catalog_source()->fragments("en-GB")) {
    nlohmann::json object = nlohmann::json::parse(fragment, nullptr, false);
    if (!object.is_object()) continue;
    for (auto& [key, value] : object.items()) {
      if (value.is_string()) value = pseudo_text(value.get<std::string>());
      if (value.is_object())
        for (auto& [form, text] : value.items())
          if (text.is_string()) text = pseudo_text(text.get<std::string>());
    }
    fragments.push_back(object.dump());
  }
  return std::make_shared<const MemoryCatalogSource>(
      std::map<std::string, std::vector<std::string>, std::less<>>{{"en-GB", std::move(fragments)}});
}

class PseudoCatalog {
 public:
  PseudoCatalog() : scope_(pseudo_catalog_source()) {}

 private:
  ScopedCatalogSource scope_;
};

}  // namespace quendral::testing
