/*
 * Flattens a bill's value into a list of pointers to its item objects, so that a position finds
 * the object as written. The list is built once, by whichever of value() and object() is called
 * first, and its pointers lead into value_, which must therefore stay unchanged afterwards.
 */
#include "core/bom/raw_objects.h"

#include <nlohmann/json.hpp>

namespace quendral::bom {
namespace {

using nlohmann::json;

const json* member_of_type(const json& object, const char* key, json::value_t type) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->type() != type ? nullptr : &*it;
}

void add_components(const json& array, std::vector<const json*>& out) {
  for (const json& element : array) {
    // An element that is no object takes no position; an object comes before its own nested
    // components.
    if (!element.is_object()) continue;
    out.push_back(&element);
    if (const json* nested = member_of_type(element, "components", json::value_t::array)) add_components(*nested, out);
  }
}

}  // namespace

RawObjects::RawObjects(std::string text) : text_(std::move(text)) {}

RawObjects::RawObjects(std::unique_ptr<json> value) : value_(std::move(value)) {}

RawObjects::~RawObjects() = default;

void RawObjects::index() const {
  std::call_once(once_, [this] {
    if (!value_) value_ = std::make_unique<json>(json::parse(text_, nullptr, false));
    const json* metadata = member_of_type(*value_, "metadata", json::value_t::object);
    // Position 0 is filled even without a metadata component, so the components start at 1 either
    // way.
    objects_.push_back(metadata ? member_of_type(*metadata, "component", json::value_t::object) : nullptr);
    if (const json* components = member_of_type(*value_, "components", json::value_t::array))
      add_components(*components, objects_);
  });
}

const json& RawObjects::value() const {
  index();
  return *value_;
}

const json* RawObjects::object(std::uint32_t position) const {
  index();
  return position < objects_.size() ? objects_[position] : nullptr;
}

json raw_value(const RawObject& raw) {
  const json* object = raw.source ? raw.source->object(raw.position) : nullptr;
  if (!object) return nullptr;
  json copy = *object;
  copy.erase("components");
  return copy;
}

}  // namespace quendral::bom
