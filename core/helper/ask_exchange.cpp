#include "core/helper/ask_exchange.h"

namespace quendral::helper {

bool is_builtin_chat_model(std::string_view ask_model) {
  return ask_model == "builtin:qwen3-4b" || ask_model == "builtin:qwen3-14b" || ask_model == "builtin:qwen3-1.7b";
}

Result<void> ask_model_streaming(const SearchConfig& search, const std::vector<AskTurn>&, const std::string&,
                                 const std::vector<AskSourceText>&, const AskPiece&) {
  if (search.ask_model.empty()) return Error::message("ask.no_model");
  if (is_builtin_chat_model(search.ask_model))
    return Error::message("ask.builtin_missing", {{"model", search.ask_model}});
  return Error::message("ask.not_built");
}

Result<void> helper_request(const SearchConfig& search, HelperClient& client, const std::vector<AskTurn>& earlier,
                            const std::string& question, const std::vector<AskSourceText>& sources,
                            const AskPiece& piece) {
  const auto direct = [&] { return ask_model_streaming(search, earlier, question, sources, piece); };
  if (!is_builtin_chat_model(search.ask_model) || client.uses_own_name_index()) return direct();
  std::optional<HelperConnection> connection = connect_helper(client);
  if (!connection) return direct();

  Request::Ask ask;
  ask.model = search.ask_model;
  ask.cpu = search.meaning_device == "cpu";
  ask.think = search.ask_think;
  ask.question = question;
  for (const auto& [q, a] : earlier) ask.earlier.push_back(Request::Ask::Turn{q, a});
  for (const auto& [path, text] : sources) ask.sources.push_back(Request::Ask::Source{path, text});
  auto line = write_request_json(Request{std::move(ask)});
  if (!line) return line.error();
  line->push_back('\n');
  if (auto set = connection->set_receive_timeout(kAskReceiveTimeout); !set) return set.error();
  if (auto sent = connection->send_line(*line); !sent) return sent.error();
  while (true) {
    std::string text;
    auto got = read_reply_line(*connection, text);
    if (!got) return got.error();
    if (*got == 0) return Error::message("ask.helper_stopped");
    auto reply = parse_reply(text);
    if (!reply) return reply.error();
    if (auto* p = std::get_if<Reply::Piece>(&reply->value)) {
      if (!piece(p->text)) return {};
      continue;
    }
    if (auto* answered = std::get_if<Reply::Answered>(&reply->value)) {
      if (answered->error) return Error::message(Message::as_is(*answered->error));
      return {};
    }
    return Error::message("ask.helper_odd_reply");
  }
}

}  // namespace quendral::helper
