/*
 * Sends one question either to the direct chat call or to the helper as a single request line,
 * then passes the reply pieces on until a closing reply arrives. The direct call is a fallback
 * only until a connection exists; later failures are returned, so no answer starts twice.
 */
#include "core/helper/ask_exchange.h"

#include "core/meaning/ask_budget.h"

namespace quendral::helper {

Result<void> helper_request(const SearchConfig& search, HelperClient& client, const std::vector<AskTurn>& earlier,
                            const std::string& question, const std::vector<AskSource>& sources,
                            const AskPiece& piece) {
  const auto direct = [&] { return ask_chat_model(search, question, earlier, sources, piece); };
  if (!is_builtin_chat_model(search.ask_model) || client.uses_own_name_index()) return direct();
  std::optional<HelperConnection> connection = connect_helper(client);
  if (!connection) return direct();

  Request::Ask ask;
  ask.model = search.ask_model;
  ask.cpu = search.meaning_device == "cpu";
  ask.think = search.ask_think;
  ask.question = question;
  for (const AskTurn& turn : earlier) ask.earlier.push_back(Request::Ask::Turn{turn.question, turn.answer});
  for (const AskSource& source : sources) ask.sources.push_back(Request::Ask::Source{source.path, source.text});
  auto line = write_request_json(Request{std::move(ask)});
  if (!line) return line.error();
  // The newline ends the request; requests are read line by line.
  line->push_back('\n');
  if (auto set = connection->set_receive_timeout(kAskReceiveTimeout); !set) return set.error();
  if (auto sent = connection->send_line(*line); !sent) return sent.error();
  while (true) {
    std::string text;
    auto got = read_reply_line(*connection, text);
    if (!got) return got.error();
    // The stream ended before an Answered reply, so even pieces already delivered do not make this
    // a success.
    if (*got == 0) return Error::message("ask.helper_stopped");
    auto reply = parse_reply(text);
    if (!reply) return reply.error();
    if (auto* p = std::get_if<Reply::Piece>(&reply->value)) {
      // Stopping early counts as success, and the connection, local to this call, goes with the
      // return.
      if (!piece(p->text)) return {};
      continue;
    }
    if (auto* answered = std::get_if<Reply::Answered>(&reply->value)) {
      // The error text is passed on as it stands, not looked up as a message key.
      if (answered->error) return Error::message(Message::as_is(*answered->error));
      return {};
    }
    return Error::message("ask.helper_odd_reply");
  }
}

}  // namespace quendral::helper
