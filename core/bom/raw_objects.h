#pragma once
// The objects of a bill as written, for the members the ingest does not
// read. A JSON bill keeps only its text and parses it again the first time
// an item's object is asked for; an XML bill keeps its value tree.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/bom/bom_document.h"

namespace quendral::bom {

class RawObjects {
 public:
  // A JSON text that parses.
  explicit RawObjects(std::string text);
  explicit RawObjects(std::unique_ptr<nlohmann::json> value);
  ~RawObjects();
  RawObjects(const RawObjects&) = delete;
  RawObjects& operator=(const RawObjects&) = delete;

  std::string_view text() const { return text_; }
  // The whole value, parsed from the text on first use.
  const nlohmann::json& value() const;
  // The object of the item at `position` in the order the ingest numbers
  // items (metadata.component first, then the components depth-first); null
  // when there is none.
  const nlohmann::json* object(std::uint32_t position) const;

 private:
  void index() const;

  std::string text_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<nlohmann::json> value_;
  mutable std::vector<const nlohmann::json*> objects_;
};

// The item's object as written, without its "components" member; null for
// a made-up item.
nlohmann::json raw_value(const RawObject& raw);

}  // namespace quendral::bom
