/*
 * Turns either JSON form of a named value into a NamedMember and then settles whether its detail
 * fits. A reader runs first and fixes the index, the detail pointer and the form; check_plain or
 * required_detail then judges that result for the variant the index stands for. The detail pointer
 * leads into the parsed value, so that value must outlive the NamedMember and the pointer
 * required_detail hands back.
 */
#include "core/helper/value_set_forms.h"

#include "core/helper/record_reader.h"

namespace quendral::helper {

namespace {

bool is_unit_value(const JsonValue& v) {
  return v.kind == JsonValue::Kind::null || (v.kind == JsonValue::Kind::object && v.members.empty());
}

}  // namespace

Result<NamedMember> read_name_keyed(const JsonValue& v, std::span<const std::string_view> names,
                                    std::string_view what) {
  if (v.kind == JsonValue::Kind::string) {
    auto i = match_name(v.text, names);
    if (!i) return std::move(i).error();
    return NamedMember{*i, nullptr};
  }
  if (v.kind == JsonValue::Kind::object) {
    if (v.members.size() != 1)
      return decode_error("invalid value: map of " + std::to_string(v.members.size()) +
                          " members, expected map with a single key");
    auto i = match_name(v.members[0].name, names);
    if (!i) return std::move(i).error();
    // For {"ready":null} the detail points at the null instead of being nullptr; check_plain
    // accepts it as plain later.
    return NamedMember{*i, &v.members[0].value};
  }
  return invalid_type(v, what);
}

Result<NamedMember> read_tag_and_detail(const JsonValue& v, std::string_view tag_key,
                                        std::span<const std::string_view> names, std::string_view what) {
  if (v.kind != JsonValue::Kind::object) return invalid_type(v, what);
  bool tagged = false;
  NamedMember found;
  found.tagged = true;
  for (const JsonMember& m : v.members) {
    if (m.name == tag_key) {
      if (tagged) return duplicate_field(tag_key);
      const JsonValue& t = m.value;
      std::string_view name;
      if (t.kind == JsonValue::Kind::string)
        name = t.text;
      else if (t.kind == JsonValue::Kind::object && t.members.size() == 1 && is_unit_value(t.members[0].value))
        name = t.members[0].name;
      else
        return invalid_type(t, "string or map");
      auto i = match_name(name, names);
      if (!i) return std::move(i).error();
      found.index = *i;
      tagged = true;
    } else if (m.name == "detail") {
      // The pointer is set even for a null detail, so {"detail":null,"detail":1} is refused as a
      // duplicate.
      if (found.detail) return duplicate_field("detail");
      found.detail = &m.value;
    }
  }
  // Tested after the loop because the tag may follow the detail.
  if (!tagged) return missing_field(tag_key);
  return found;
}

Result<void> check_plain(const NamedMember& m, std::string_view variant) {
  if (!m.detail) return {};
  const bool unit = m.tagged ? m.detail->kind == JsonValue::Kind::null : is_unit_value(*m.detail);
  if (!unit) return invalid_type(*m.detail, variant);
  return {};
}

Result<const JsonValue*> required_detail(const NamedMember& m, std::string_view variant) {
  // Presence is all that counts here: a null detail is returned as it stands.
  if (m.detail) return m.detail;
  if (m.tagged) return missing_field("detail");
  return decode_error("invalid type: unit variant, expected " + std::string(variant));
}

}  // namespace quendral::helper
