/*
 * Answers a question about files in three steps, each reported through job.sender: gather sources,
 * send an event listing them, then stream the model's answer piece by piece. Sources are a project
 * overview, passages found by meaning, or both merged by path. The lists sources and similar run
 * in parallel, one count for each source, and must grow together. Each return of ask_job goes
 * through done(), which sends the closing event, and a requested stop is tested between the steps
 * and at each piece.
 */
#include "app/find/ask_job.h"

#include <future>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/helper/ask_exchange.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/ask_budget.h"
#include "core/meaning/ask_chat.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/project_question.h"
#include "core/meaning/project_sources.h"
#include "core/meaning/server_text.h"
#include "core/platform/http_post.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

struct FoundFile {
  std::filesystem::path path;
  std::string text;
  std::uint64_t similar = 0;
};

// The files found by meaning, and why the search failed when it did: the
// question got no vector, or the helper gave no answer to it.
struct FoundByMeaning {
  std::vector<FoundFile> files;
  std::optional<std::string> failed;  // said as it stands
};

FoundByMeaning passages_for(const AskJob& job, const std::string& text, std::uint64_t bytes) {
  // No search by meaning is possible here, which is not a failure: the empty result leaves failed
  // unset.
  if (!job.helper || job.helper->uses_own_name_index()) return {};
  helper::Request::Passages asked{text, job.scope, bytes};
  std::optional<helper::Reply> reply = helper::with_helper_connection(*job.helper, helper::Request{asked});
  if (!reply) return {{}, tr("find.off_no_answer")};
  auto* passages = std::get_if<helper::Reply::Passages>(&reply->value);
  if (passages == nullptr) return {{}, tr("ask.search_failed", {{"why", tr("ask.helper_odd_reply")}})};
  FoundByMeaning found;
  // An error does not discard the files that came with it; ask_job shows it only when no source
  // was found at all.
  if (passages->error) found.failed = tr("ask.search_failed", {{"why", *passages->error}});
  for (auto& p : passages->found) found.files.push_back({std::move(p.path), std::move(p.excerpts), p.similar});
  return found;
}

// Paths compared component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return a.compare(b) == 0; }

void merge_found(std::vector<AskSource>& sources, std::vector<std::uint64_t>& similar, std::vector<FoundFile> found) {
  for (FoundFile& file : found) {
    std::size_t at = 0;
    while (at < sources.size() && !same_path(sources[at].path, file.path)) ++at;
    if (at == sources.size()) {
      sources.push_back({std::move(file.path), std::move(file.text)});
      similar.push_back(file.similar);
      continue;
    }
    // The file is already a source, perhaps from the overview: the counts add up, and only
    // excerpts its text lacks are appended, so no passage is sent to the model twice.
    similar[at] += file.similar;
    std::string_view rest = file.text;
    std::vector<std::string> excerpts;
    for (;;) {
      const std::size_t cut = rest.find(kExcerptSeparator);
      // Without a separator left, cut is npos and substr takes the whole rest, so a text with no
      // separator is one excerpt.
      excerpts.emplace_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + kExcerptSeparator.size());
    }
    for (const std::string& excerpt : excerpts)
      if (sources[at].text.find(excerpt) == std::string::npos)
        sources[at].text += std::string(kExcerptSeparator) + excerpt;
  }
}

std::uint64_t overview_cost(const std::vector<AskSource>& sources) {
  std::uint64_t cost = 0;
  // A path of 20 bytes with a text of 1000 costs 1052: the 32 is added for each file.
  for (const AskSource& s : sources) cost += s.path.native().size() + s.text.size() + 32;
  return cost;
}

// The folder named is the last component of the scope: "src/lib" and "src/lib/" both give "lib",
// while a bare root such as "/" gives an empty name.
std::string nothing_close(const std::optional<std::filesystem::path>& scope) {
  if (!scope) return tr("search.ask_nothing");
  std::filesystem::path last = scope->filename();
  if (last.empty()) last = scope->parent_path().filename();  // a trailing slash
  if (scope->relative_path().empty()) last.clear();
  return tr("find.ask_nothing_in", {{"folder", to_valid_utf8(last.native())}});
}

}  // namespace

// The result is an empty function when there is nothing to warm up, so a caller must test it
// before calling it.
std::function<void()> chat_warm_up(const SearchConfig& search) {
  if (search.meaning_engine == "openai" || search.ask_model.empty() || is_builtin_chat_model(search.ask_model))
    return {};
  const nlohmann::json body = {{"model", search.ask_model}, {"options", {{"num_ctx", ask_context_tokens(search)}}}};
  // A model name that is not valid UTF-8 has its bad bytes replaced; with the default error
  // handler dump() would throw.
  GenerateRequest request{model_server_from_config(search).url,
                          body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  // The request is moved into the function, which can therefore run after `search` is gone.
  return [request = std::move(request)] { post_generate_request(request); };
}

// Only the latest earlier question is put in front, so that a follow-up like "and where is it
// called?" is searched with the words it refers to.
std::string ask_search_text(const std::vector<AskTurn>& earlier, const std::string& question) {
  if (earlier.empty()) return question;
  return earlier.back().question + " " + question;
}

void ask_job(AskJob job) {
  const auto done = [&](std::optional<std::string> error) {
    AskEvent event;
    event.error = std::move(error);
    (void)job.sender.send(std::move(event));
  };
  // libcurl (and the TLS library under it) is opened while the sources are
  // gathered, and stays open for the chat call.
  std::future<std::unique_ptr<HttpClient>> client_loading;
  if (!job.search.ask_model.empty() && !is_builtin_chat_model(job.search.ask_model))
    client_loading = std::async(std::launch::async, chat_client);
  const std::string search_text = ask_search_text(job.earlier, job.question);
  const std::uint64_t budget = ask_source_budget(job.search, job.question, job.earlier);
  const std::filesystem::path place = job.scope ? *job.scope : job.folder;
  const std::string lowered = lower_case(job.question);

  std::vector<AskSource> sources;
  std::uint64_t passage_budget = budget;
  if (wants_project_overview(lowered)) {
    sources = ask_project_sources(place, budget * 3 / 5, job.search.text_exclude);
    const std::uint64_t cost = overview_cost(sources);
    // The passages get what the overview left: of a budget of 10000 the overview is given 6000,
    // and if it costs 4500, 5500 remain. An overview that costs more than the budget leaves 0
    // rather than a wrapped number.
    passage_budget = budget > cost ? budget - cost : 0;
  }
  std::vector<std::uint64_t> similar(sources.size(), 0);
  std::optional<std::string> search_failed;
  if (!job.stop.requested()) {
    FoundByMeaning found = passages_for(job, search_text, passage_budget);
    search_failed = std::move(found.failed);
    merge_found(sources, similar, std::move(found.files));
  }

  if (sources.empty() && text_has_any_word(lowered, project_words_project())) {
    // Nothing was found, but the question has a project word: the overview is tried with the whole
    // budget, and similar is sized anew to match the sources.
    sources = ask_project_sources(place, budget, job.search.text_exclude);
    similar.assign(sources.size(), 0);
  }
  // Waits until the client is open, then holds it to the end of the function, past the chat call.
  const std::unique_ptr<HttpClient> kept_client = client_loading.valid() ? client_loading.get() : nullptr;
  if (job.stop.requested()) return done(std::nullopt);
  // A search that failed found nothing only because it failed.
  if (sources.empty()) return done(search_failed ? std::move(search_failed) : nothing_close(job.scope));

  AskEvent report;
  report.kind = AskEvent::Kind::Sources;
  for (const AskSource& s : sources) report.paths.push_back(s.path);
  report.similar = similar;
  report.summary = render(ask_reading_text(sources));
  (void)job.sender.send(std::move(report));

  bool said_something = false;
  const AskPiece on_piece = [&](std::string_view piece) {
    const std::string clean = strip_control_chars(piece);
    if (job.stop.requested()) return false;
    if (clean.empty()) return true;
    // A blank piece is still sent, as it may be spacing within the answer, but it does not count
    // as having said something.
    if (!trim(clean).empty()) said_something = true;
    AskEvent event;
    event.kind = AskEvent::Kind::Piece;
    event.text = clean;
    return job.sender.send(std::move(event));
  };
  // Both ways take the same sources and callback, so pieces are cleaned, counted and stopped alike
  // with or without a helper.
  Result<void> answered =
      job.helper ? helper::helper_request(job.search, *job.helper, job.earlier, job.question, sources, on_piece)
                 : ask_chat_model(job.search, job.question, job.earlier, sources, on_piece);
  // Pieces sent before the failure are not taken back; the error follows them in the closing
  // event.
  if (!answered) return done(render(answered.error()));
  // An answer of no word (the model's thoughts alone, blank lines) is said
  // to be none, unless the question was left.
  done(said_something || job.stop.requested() ? std::nullopt : std::optional<std::string>(tr("setup.no_answer")));
}

}  // namespace quendral
