#include "core/helper/name_search_reply.h"

#include "core/helper/json_writer.h"
#include "core/helper/reply.h"
#include "core/helper/search_results.h"

namespace quendral::helper {

void write_name_search_reply(const NameResults& found, std::string& out) {
  // Room for the whole line at once: each hit is its path and some thirty
  // bytes of keys, most paths needing no escapes.
  std::size_t room = 64;
  for (const SearchHit& hit : found.hits) room += hit.path.size() + 32;
  out.reserve(out.size() + room);
  JsonWriter w(out);
  w.begin_object();
  w.key("re");
  w.string(reply_tag_name(ReplyTag::results));
  w.key("hits");
  w.begin_array();
  for (const SearchHit& hit : found.hits) {
    w.begin_object();
    write_hit_path(w, hit.path);
    write_hit_details(w, hit.is_dir, hit.snippet, hit.similar);
    w.end_object();
  }
  w.end_array();
  w.key("total");
  w.number(found.total);
  w.key("micros");
  w.number(found.micros);
  w.end_object();
}

}  // namespace quendral::helper
