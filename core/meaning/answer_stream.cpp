/*
 * Turns the raw bytes of a streamed chat answer into pieces of text for a callback. `feed` cuts
 * the bytes at line feeds and gives each full line to `line`, which returns none to go on, or the
 * result that ends the answer; `finish` does the same for a last line without a line feed. The
 * unfinished tail, the two byte counts and the think-block state stay in the object between calls,
 * so one object serves one answer and nothing is fed to it after an end.
 */
#include "core/meaning/answer_stream.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/meaning/ask_sources.h"
#include "core/meaning/server_text.h"

namespace quendral {
namespace {

constexpr std::string_view kCutMark = " \xE2\x80\xA6";
constexpr std::uint64_t kMostAnswerBody = std::uint64_t{8} << 20;

Error answer_said(std::string text) { return Error::message(Message::as_is(std::move(text))); }

}  // namespace

std::optional<Result<void>> AnswerStream::feed(std::string_view bytes, const AskPiece& on_piece) {
  // Counts the raw body, JSON around the text included, unlike `total_`. It also bounds `pending_`
  // when no line feed ever comes.
  body_ += bytes.size();
  if (body_ > kMostAnswerBody) return Result<void>(answer_said("the answer is longer than 8 MiB"));
  pending_.append(bytes);
  std::size_t from = 0;
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', from)) {
    std::optional<Result<void>> ended = line(std::string_view(pending_).substr(from, end - from), on_piece);
    from = end + 1;
    if (ended) return ended;
  }
  // What follows the last line feed waits for the next call, since a piece may break off inside a
  // line or a UTF-8 sequence.
  pending_.erase(0, from);
  return std::nullopt;
}

Result<void> AnswerStream::finish(const AskPiece& on_piece) {
  if (pending_.empty()) return {};
  const std::string last = std::exchange(pending_, std::string());
  if (std::optional<Result<void>> ended = line(last, on_piece)) return std::move(*ended);
  return {};
}

std::optional<Result<void>> AnswerStream::line(std::string_view text, const AskPiece& on_piece) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (!is_valid_utf8(text)) return Result<void>(answer_said("the answer is not UTF-8"));
  std::string_view payload;
  if (openai_) {
    // Event names, comments and blank lines of the event stream carry no answer text and are
    // passed over.
    if (!text.starts_with("data:")) return std::nullopt;
    payload = trim(text.substr(5));
  } else {
    payload = trim(text);
  }
  if (payload.empty()) return std::nullopt;
  // Must be tested before parsing: the end mark is not valid JSON.
  if (payload == "[DONE]") return Result<void>();
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(payload);
  } catch (const nlohmann::json::exception&) {
    return Result<void>(Error::message("ask.server_unusable", {{"server", server_}}));
  }
  if (std::optional<std::string> error = answer_error_member(value)) return Result<void>(answer_said(std::move(*error)));
  const nlohmann::json* content = nullptr;
  const nlohmann::json* first_choice = nullptr;
  if (value.is_object()) {
    if (openai_) {
      const auto choices = value.find("choices");
      if (choices != value.end() && choices->is_array() && !choices->empty()) {
        first_choice = &(*choices)[0];
        const auto delta = first_choice->is_object() ? first_choice->find("delta") : first_choice->end();
        if (first_choice->is_object() && delta != first_choice->end() && delta->is_object()) {
          const auto c = delta->find("content");
          if (c != delta->end()) content = &*c;
        }
      }
    } else {
      const auto message = value.find("message");
      if (message != value.end() && message->is_object()) {
        const auto c = message->find("content");
        if (c != message->end()) content = &*c;
      }
    }
  }
  // A chunk without text still gives an empty piece, so the callback can stop the answer there.
  // `in_think_` carries an open think block over to the next chunk.
  const std::string piece =
      content != nullptr && content->is_string() ? strip_think_block(content->get_ref<const std::string&>(), in_think_)
                                                 : std::string();
  if (!on_piece(piece)) return Result<void>();
  total_ += piece.size();
  // The piece that crosses the limit has already gone out whole, so the text can pass the limit by
  // part of one piece.
  if (total_ > limit_) {
    (void)on_piece(kCutMark);
    return Result<void>();
  }
  if (!value.is_object()) return std::nullopt;
  const auto is_length = [](const nlohmann::json& holder, const char* name) {
    if (!holder.is_object()) return false;
    const auto at = holder.find(name);
    return at != holder.end() && at->is_string() && at->get_ref<const std::string&>() == "length";
  };
  // The server hit its token limit. The mark goes out, but the answer ends only with its own end
  // line or the end of the body.
  if ((first_choice != nullptr && is_length(*first_choice, "finish_reason")) || is_length(value, "done_reason"))
    (void)on_piece(kCutMark);
  const auto done = value.find("done");
  if (done != value.end() && done->is_boolean() && done->get<bool>()) return Result<void>();
  return std::nullopt;
}

}  // namespace quendral
