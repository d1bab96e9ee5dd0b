/*
 * Asks a model server over HTTP to fetch a model and turns the outcome into a Status. The Ollama
 * pull reads a stream: its callback gathers bytes, cuts them into lines and hands these to
 * PullLines, which updates the caller's DownloadProgress and keeps the reason for a stop, since
 * the callback itself can return no more than a bool. The Lemonade pull gathers the whole reply
 * and looks into it only for an error status. Both block until the transfer ends.
 */
#include "core/meaning/model_pull.h"

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/server_text.h"
#include "core/models/model_download.h"
#include "core/platform/http_post.h"
#include "core/vcs/status_line.h"

namespace quendral {

namespace {

constexpr std::chrono::seconds kPullConnectTimeout{10};
// A pull of many gigabytes on a slow line: no practical limit.
constexpr std::chrono::seconds kPullTimeout{7 * 24 * 3600};

// Lives across the callbacks of one pull. `pending` holds the bytes after the last line end;
// `failed` is set before each false return of line(), which pull_model relies on when it
// dereferences it.
struct PullLines {
  DownloadProgress& progress;
  std::string pending;
  std::optional<Error> failed;

  // One line of the stream; false ends the pull.
  bool line(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!is_valid_utf8(text)) {
      failed = Error::message("pull.not_text");
      return false;
    }
    // With exceptions off, text that does not parse gives a discarded value, which is no object,
    // so an empty line is passed over and the pull goes on.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_object()) {
      if (auto error = value.find("error"); error != value.end() && error->is_string()) {
        failed = Error::message(Message::as_is(error->get<std::string>()));
        return false;
      }
      const auto total = value.find("total");
      const auto completed = value.find("completed");
      // Both numbers must be there and unsigned before either is written; otherwise the last pair
      // stands.
      if (total != value.end() && completed != value.end() && total->is_number_unsigned() &&
          completed->is_number_unsigned()) {
        progress.total = total->get<std::uint64_t>();
        progress.done = completed->get<std::uint64_t>();
      }
    }
    if (progress.cancel) {
      failed = Error::message("download.cancelled");
      return false;
    }
    return true;
  }
};

}  // namespace

Status pull_model(const std::string& url, const std::string& model, DownloadProgress& progress) {
  std::string base = url.empty() ? default_ollama_url() : url;
  while (base.ends_with('/')) base.pop_back();
  const HttpClient client("quendral/2.34.0", kPullTimeout);
  PullLines lines{progress, {}, std::nullopt};
  long status = 0;
  const std::string body = nlohmann::json{{"model", model}, {"stream", true}}.dump();
  auto sent = client.post_streaming(base + "/api/pull", {"Content-Type: application/json"}, body, kPullConnectTimeout,
                                    [&](long code, std::string_view bytes) {
                                      status = code;
                                      if (code >= 400) return false;
                                      lines.pending += bytes;
                                      // A chunk may end inside a line: {"total":10,"comp waits in
                                      // `pending` until leted":4} and its line end arrive, and
                                      // then sets total 10 and done 4.
                                      for (std::size_t nl; (nl = lines.pending.find('\n')) != std::string::npos;) {
                                        const std::string one = lines.pending.substr(0, nl);
                                        lines.pending.erase(0, nl + 1);
                                        if (!lines.line(one)) return false;
                                      }
                                      // Covers a chunk that completed no line, where line() had no
                                      // chance to see the flag.
                                      if (progress.cancel) {
                                        lines.failed = Error::message("download.cancelled");
                                        return false;
                                      }
                                      return true;
                                    });
  // The order matters: the callback's own reasons for stopping come first, then the status, and
  // the client's error last, so that a stop made here is reported by its cause.
  if (lines.failed) return *lines.failed;
  if (status >= 400) return Error::message("pull.status", {{"url", base}, {"status", std::to_string(status)}});
  if (!sent) return progress.cancel ? Error::message("download.cancelled") : sent.error();
  // The last line may come without a line end and would otherwise go unread, with any error in it.
  if (!lines.pending.empty() && !lines.line(lines.pending)) return *lines.failed;
  return {};
}

Status pull_lemonade_model(const std::string& url, const std::string& model) {
  // Lemonade answers once the whole model is there: the client's own user
  // agent, and no limit but the connection's.
  const HttpClient client("", kPullTimeout);
  long status = 0;
  std::string reply;
  const std::string body = nlohmann::json{{"model_name", model}}.dump();
  auto sent = client.post_streaming(url + "/pull", {"Content-Type: application/json"}, body, kPullConnectTimeout,
                                    [&](long code, std::string_view bytes) {
                                      status = code;
                                      reply += bytes;
                                      return true;
                                    });
  if (!sent) {
    const std::string* why = sent.error().msg().arg("why");
    return Error::message(
        Message::as_is(vcs::url_without_credentials(url) + ": " + (why ? *why : sent.error().debug_text())));
  }
  if (status >= 400) return Error::message(Message::as_is(server_error_text(reply)));
  return {};
}

}  // namespace quendral
