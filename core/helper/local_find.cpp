/*
 * Answers a find from the helper when it returns a Found, otherwise from the program's own name
 * index and the model stores. answer_find asks the helper, decides whether to start the own index,
 * and passes the rest to find_without_helper, which reads no file contents and records that in
 * `off`. answer_find_in_turns builds on answer_find and makes a second exchange only when the
 * first answer left the search by meaning for later.
 */
#include "core/helper/local_find.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/helper/helper_requests.h"
#include "core/index/name_index_handle.h"
#include "core/index/name_search.h"
#include "core/index/query_language.h"
#include "core/models/model_stores.h"
#include "core/text/white_space.h"

namespace quendral::helper {

namespace {

Hit found_hit(const SearchHit& hit) { return Hit{hit.path, hit.is_dir, hit.snippet, hit.similar}; }

Off words_not_searched(bool text_on, bool helper_silent) {
  if (!text_on) return Off::of(Off::Reason::text_off);
  return Off::of(helper_silent ? Off::Reason::no_answer : Off::Reason::no_helper);
}

// No reply and a reply of another kind both come back as none, so callers fall back in the same
// way.
std::optional<Found> helper_found(HelperClient& client, const Request::Find& find) {
  if (std::optional<Reply> reply = with_helper_connection(client, Request{find}))
    if (Found* found = std::get_if<Found>(&reply->value)) return std::move(*found);
  return std::nullopt;
}

}  // namespace

Found find_without_helper(const Request::Find& find, bool text_on, const SharedNameIndex* names,
                          bool helper_silent) {
  FindKind kind = find.kind;
  std::string rest = find.query;
  if (std::optional<QueryMode> mode = split_query_mode(find.query)) {
    // The cast goes by number, so QueryMode's kinds and FindKind must keep matching values.
    kind = static_cast<FindKind>(static_cast<int>(mode->kind));
    rest = std::move(mode->rest);
  }
  Found found;
  // These finds return empty and without a note, since no search was left out.
  if (kind == FindKind::ask || trim_white_space(rest).empty()) return found;
  if (kind == FindKind::in_files || kind == FindKind::about) {
    found.off.push_back(words_not_searched(text_on, helper_silent));
    return found;
  }
  const QueryShape shape = query_shape(rest);
  if (names != nullptr) {
    std::optional<std::string> scope;
    // Holds the text that the string_view below points into, so it must outlive the search call.
    if (find.scope) scope = find.scope->string();
    const NameResults results =
        handle_name_search(*names, rest, scope ? std::optional<std::string_view>(*scope) : std::nullopt, find.rows);
    for (const SearchHit& hit : results.hits) found.names.hits.push_back(found_hit(hit));
    found.names.total = results.total;
  }
  // Model files found by the name of their model come first; a file the
  // name index found too is listed once.
  if (shape != QueryShape::Pattern) {
    std::vector<SearchHit> models = search_model_stores(rest, find.scope, find.rows);
    std::vector<Hit> hits;
    for (const SearchHit& model : models) hits.push_back(found_hit(model));
    for (Hit& hit : found.names.hits) {
      // The models take their places first and names fill what is left: with 10 rows and 3 models,
      // at most 7 names follow. The larger of the two numbers is the limit, so models are not cut
      // here.
      if (hits.size() >= std::max<std::size_t>(find.rows, models.size())) break;
      if (std::none_of(models.begin(), models.end(), [&](const SearchHit& m) { return hit.path == m.path; }))
        hits.push_back(std::move(hit));
    }
    found.names.hits = std::move(hits);
    found.names.total += models.size();
  }
  // Names were answered but words were not, so a find of every kind carries the note beside its
  // hits.
  if (kind == FindKind::all && shape != QueryShape::Pattern)
    found.off.push_back(words_not_searched(text_on, helper_silent));
  return found;
}

Found answer_find(HelperClient& client, const Request::Find& find) {
  if (std::optional<Found> found = helper_found(client, find)) return std::move(*found);
  // Our own index is started only for a search that reads names: from then
  // on the run searches locally, until a helper is asked to start.
  std::optional<QueryMode> mode = split_query_mode(find.query);
  const FindKind kind = mode ? static_cast<FindKind>(static_cast<int>(mode->kind)) : find.kind;
  // Mirrors the early returns of find_without_helper: a blank query or one for words or meaning
  // would never look at the index, so none is started for it.
  const bool reads_names = (kind == FindKind::all || kind == FindKind::names) &&
                           !trim_white_space(mode ? std::string_view(mode->rest) : std::string_view(find.query)).empty();
  // Keeps the index alive while find_without_helper works on a plain pointer into it.
  std::shared_ptr<NameIndexHandle> own;
  const bool helper_silent = client.reachable.load();
  if (reads_names && !helper_silent) own = client.start_own_name_index();
  return find_without_helper(find, client.search.text, own ? &own->index : nullptr, helper_silent);
}

std::optional<Found> answer_find_in_turns(HelperClient& client, const Request::Find& find, const FindSoFar& so_far,
                                          const FindWanted& wanted, std::optional<HelperConnection>& own) {
  Request::Find asked = find;
  asked.about_later = true;
  Found first = answer_find(client, asked);
  if (!first.about_later) return first;
  if (!so_far(first)) return std::nullopt;
  asked.about_later = false;
  AwaitedReply whole = helper_exchange_while(client, own, Request{asked}, wanted);
  // Tested before the reply, because a find that is no longer wanted must not end in the fallback
  // below.
  if (whole.given_up) return std::nullopt;
  if (whole.reply)
    if (Found* found = std::get_if<Found>(&whole.reply->value)) return std::move(*found);
  // The first answer now stands as the final one, so it must not promise more to come.
  first.about_later = false;
  first.off.push_back(Off::of(Off::Reason::no_answer));
  return first;
}

}  // namespace quendral::helper
