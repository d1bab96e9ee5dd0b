#include "core/helper/name_search_reply.h"

#include "core/helper/json_writer.h"
#include "core/helper/reply.h"

namespace quendral::helper {

Result<void> write_name_search_reply(const NameResults& found, std::string& out) {
  const std::size_t before = out.size();
  // Room for the whole line at once: each hit is its path and some thirty
  // bytes of keys, most paths needing no escapes.
  std::size_t room = 64;
  for (const SearchHit& hit : found.hits) room += hit.path.size() + 32;
  out.reserve(before + room);
  JsonWriter w(out);
  w.begin_object();
  w.key("re");
  w.string(reply_tag_name(ReplyTag::results));
  w.key("hits");
  w.begin_array();
  for (const SearchHit& hit : found.hits) {
    w.begin_object();
    w.key("path");
    if (auto r = w.path_bytes(hit.path); !r) {
      out.resize(before);
      return r;
    }
    w.key("is_dir");
    w.boolean(hit.is_dir);
    if (hit.snippet) {
      w.key("snippet");
      w.string(*hit.snippet);
    }
    if (hit.similar) {
      w.key("similar");
      w.f32(*hit.similar);
    }
    w.end_object();
  }
  w.end_array();
  w.key("total");
  w.number(found.total);
  w.key("micros");
  w.number(found.micros);
  w.end_object();
  return {};
}

}  // namespace quendral::helper
