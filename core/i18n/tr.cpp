/*
 * Looks up a key in the current language's catalog, chooses a plural form if there is a count, and
 * fills the placeholders. A missing or unusable entry yields the key itself. The work can recurse:
 * fill_args renders arguments that are messages or errors, and render comes back to tr for their
 * text.
 */
#include "core/i18n/tr.h"

#include <nlohmann/json.hpp>

#include "core/i18n/catalog.h"
#include "core/i18n/language.h"
#include "core/i18n/plural.h"
#include "core/i18n/render.h"

namespace quendral {

std::string fill_args(std::string_view text, const std::vector<MessageArg>& args) {
  std::string out(text);
  std::string placeholder;
  for (const MessageArg& arg : args) {
    placeholder.assign("{").append(arg.name).append("}");
    // Avoids rendering a nested message or error that the text does not use.
    if (out.find(placeholder) == std::string::npos) continue;
    const std::string value = arg.message ? render(*arg.message) : arg.error ? render(*arg.error) : arg.value;
    std::string filled;
    std::size_t from = 0;
    for (std::size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, from)) {
      filled.append(out, from, at - from).append(value);
      // The search goes on behind the placeholder in the old text, so a value that contains its
      // own "{name}" is not filled again and the loop ends.
      from = at + placeholder.size();
    }
    if (from == 0) continue;  // no occurrence
    filled.append(out, from, std::string::npos);
    out = std::move(filled);
  }
  return out;
}

std::string tr(std::string_view key, const std::vector<MessageArg>& args) {
  const nlohmann::json* value = catalog_lookup(current_language(), key);
  if (value != nullptr) {
    if (value->is_string()) return fill_args(value->get_ref<const std::string&>(), args);
    if (value->is_object()) {
      // Without a count, an entry with plural forms is read through its "other" form.
      auto other = value->find("other");
      if (other != value->end() && other->is_string())
        return fill_args(other->get_ref<const std::string&>(), args);
    }
  }
  return std::string(key);
}

std::string tr_plural(std::string_view key, std::uint64_t count, const std::vector<MessageArg>& args) {
  // Read once, so that digits, catalog and plural rule agree even if another thread changes the
  // language meanwhile.
  std::string_view language = current_language();
  std::vector<MessageArg> all;
  all.reserve(args.size() + 1);
  // Placed first, so "{n}" is already replaced when a caller's own "n" comes up.
  all.push_back({"n", localize_digits_for(language, std::to_string(count))});
  all.insert(all.end(), args.begin(), args.end());

  const nlohmann::json* value = catalog_lookup(language, key);
  if (value == nullptr) return std::string(key);
  if (value->is_string()) return fill_args(value->get_ref<const std::string&>(), all);
  if (!value->is_object()) return std::string(key);

  auto form = value->find(std::string(plural_category(language, count)));
  // A catalog may leave out a category; "other" then stands in for it.
  if (form == value->end()) form = value->find("other");
  if (form == value->end() || !form->is_string()) return std::string(key);
  return fill_args(form->get_ref<const std::string&>(), all);
}

}  // namespace quendral
