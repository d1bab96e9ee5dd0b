/*
 * Checks embedding through a model server: the requests sent, the vectors or errors that come
 * back, and the settings that choose server, model and prefixes. A SearchConfig becomes a
 * ModelServer, which embed_with_server uses directly and embed_passages uses through a
 * MeaningEngine. FakeEmbedServer plays the other side on a local address, giving scripted answers
 * and recording requests, so both ends of an exchange can be compared. Results are either vectors
 * or an EmbedError, and error_of lets a test read the error without first asking which it got.
 */
#include "core/meaning/server_embedding.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/meaning/query_embedding.h"
#include "core/meaning/server_text.h"
#include "tests/support/fake_embed_server.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::FakeEmbedServer;
using testing::FakeRequest;

ModelServer ollama_at(const std::string& url, const std::string& model = "bge-m3") {
  SearchConfig config;
  config.meaning_engine = "ollama";
  config.meaning_url = url;
  config.meaning_model = model;
  return model_server_from_config(config);
}

// Status and body are captured by value, so the answer stays valid after this call returns and is
// the same for every request.
FakeEmbedServer::Answer fixed(int status, std::string body) {
  return [status, body](const FakeRequest&) { return std::pair{status, body}; };
}

// Returns a reference into the result, which must therefore be a named variable that outlives it.
// If vectors came back, a static stand-by error is returned instead; its kind is Unusable, so a
// test that expects that kind has to check the message too.
const EmbedError& error_of(const EmbedResult& result) {
  static const EmbedError none{EmbedError::Kind::Unusable, "<vectors came back>"};
  const auto* error = std::get_if<EmbedError>(&result);
  return error ? *error : none;
}

TEST(ServerEmbedding, OllamaVectorsComeBackOfUnitLength) {
  FakeEmbedServer server(fixed(200, R"({"embeddings":[[3,4]]})"));
  // The extra slashes must be trimmed before the path is added, or the request line checked below
  // would not start with /api/embed.
  const EmbedResult result = embed_with_server(ollama_at(server.url() + "///"), {"hello"});
  ASSERT_TRUE(std::holds_alternative<std::vector<MeaningVector>>(result)) << error_of(result).message;
  const auto& vectors = std::get<std::vector<MeaningVector>>(result);
  ASSERT_EQ(vectors.size(), 1u);
  // The vector 3, 4 has length 5, so scaling to unit length gives 3/5 = 0.6 and 4/5 = 0.8.
  EXPECT_FLOAT_EQ(vectors[0][0], 0.6F);
  EXPECT_FLOAT_EQ(vectors[0][1], 0.8F);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.rfind("POST /api/embed ", 0), 0u) << requests[0].head;
  EXPECT_EQ(requests[0].body, (nlohmann::json{{"model", "bge-m3"}, {"input", {"hello"}}}));
  EXPECT_NE(requests[0].head.find("User-Agent: quendral/2.34.0"), std::string::npos);
}

TEST(ServerEmbedding, FailuresSayWhetherTheServerOrTheTextsAreAtFault) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    EmbedError::Kind kind;
    std::string message_end;
  };
  // A missing model makes the server unusable, whereas a text that is too long, or an answer that
  // does not fit the request, counts as a refusal. The error text is taken from the JSON message
  // if there is one, otherwise from the plain body. A vector of zeros has no length to divide by.
  const Case cases[] = {
      {"model missing", 404, R"({"error":{"message":"model not found"}})", EmbedError::Kind::Unusable,
       " 404: model not found"},
      {"text too long", 413, "too long", EmbedError::Kind::Refused, " 413: too long"},
      {"too few vectors", 200, R"({"embeddings":[[1]]})", EmbedError::Kind::Refused, "no vectors in the answer"},
      {"zeros", 200, R"({"embeddings":[[0,0],[1]]})", EmbedError::Kind::Refused, "an empty vector"},
      {"a string", 200, R"({"embeddings":["1,2",[1]]})", EmbedError::Kind::Refused, "not a vector"},
      // Beyond a float's range: infinity would turn the whole vector into NaN.
      {"beyond float", 200, R"({"embeddings":[[1e39,1],[1]]})", EmbedError::Kind::Refused, "not a vector"},
  };
  for (const Case& c : cases) {
    FakeEmbedServer server(fixed(c.status, c.body));
    const std::string url = server.url();
    const std::string with_password = "http://user:secret@" + url.substr(7);
    // Two texts are sent, so the case with a single vector is one short.
    const EmbedResult result = embed_with_server(ollama_at(with_password), {"a", "b"});
    const EmbedError& error = error_of(result);
    EXPECT_EQ(error.kind, c.kind) << c.what;
    EXPECT_TRUE(error.message.ends_with(c.message_end)) << c.what << ": " << error.message;
    EXPECT_EQ(error.message.find("secret"), std::string::npos) << error.message;
    if (c.status >= 400) {
      EXPECT_TRUE(error.message.starts_with(url)) << error.message;
    }
  }
}

TEST(ServerEmbedding, AServerThatIsNotThereIsUnusable) {
  // The address is copied out of the block because the server is destroyed at its end; after that
  // nothing listens there and the connection fails.
  std::string url;
  {
    FakeEmbedServer gone(fixed(200, "{}"));
    url = gone.url();
  }
  const EmbedResult result = embed_with_server(ollama_at(url), {"a"});
  const EmbedError& error = error_of(result);
  EXPECT_EQ(error.kind, EmbedError::Kind::Unusable);
  EXPECT_TRUE(error.message.starts_with(url + ": ")) << error.message;
}

TEST(ServerEmbedding, OpenAiServersGetTheirPathKeyAndDataList) {
  FakeEmbedServer server(fixed(200, R"({"data":[{"embedding":[0,2,null]}],"model":"m"})"));
  ::setenv("QUENDRAL_TEST_EMBED_KEY", "k123", 1);
  SearchConfig config;
  config.meaning_engine = "openai";
  config.meaning_url = server.url() + "/v1/";
  config.meaning_model = "text-embedding-3-small";
  config.meaning_key_env = "QUENDRAL_TEST_EMBED_KEY";
  // The key is read from the environment variable here and kept in the ModelServer. The variable
  // is already unset when the request is made, yet the header still carries the key.
  const ModelServer openai = model_server_from_config(config);
  ::unsetenv("QUENDRAL_TEST_EMBED_KEY");
  const EmbedResult result = embed_with_server(openai, {"x"});
  ASSERT_TRUE(std::holds_alternative<std::vector<MeaningVector>>(result)) << error_of(result).message;
  EXPECT_EQ(std::get<std::vector<MeaningVector>>(result)[0], (MeaningVector{0.0F, 1.0F}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.rfind("POST /v1/embeddings ", 0), 0u) << requests[0].head;
  EXPECT_NE(requests[0].head.find("Authorization: Bearer k123"), std::string::npos);
}

TEST(ServerEmbedding, PassagesGoInRequestsOfThirtyTwoWithTheModelsPrefix) {
  FakeEmbedServer server(testing::ollama_answer([](const std::string&) { return std::vector<float>{1, 0}; }));
  const MeaningEngine engine{ollama_at(server.url(), "nomic-embed-text"), nullptr, nullptr};
  std::vector<std::string> passages;
  // 70 passages make requests of 32, 32 and 6. The last entry of the third is number 64 + 5 = 69,
  // which shows that order is kept and that each passage gets its own prefix.
  for (int i = 0; i < 70; ++i) passages.push_back("p" + std::to_string(i));
  const EmbedResult result = embed_passages(engine, passages);
  ASSERT_TRUE(std::holds_alternative<std::vector<MeaningVector>>(result)) << error_of(result).message;
  EXPECT_EQ(std::get<std::vector<MeaningVector>>(result).size(), 70u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body.at("input").size(), 32u);
  EXPECT_EQ(requests[1].body.at("input").size(), 32u);
  EXPECT_EQ(requests[2].body.at("input").size(), 6u);
  EXPECT_EQ(requests[2].body.at("input").at(5), "search_document: p69");

  EXPECT_TRUE(std::get<std::vector<MeaningVector>>(embed_passages(engine, {})).empty());
  EXPECT_EQ(server.requests().size(), 3u);  // no request for no passages
}

TEST(ServerEmbedding, PrefixesFollowTheModelsName) {
  struct Case {
    const char* model;
    const char* query;
    const char* passage;
  };
  // Upper and lower case do not matter, and a name with both e5 and nomic gets the e5 prefixes. A
  // name with neither gets empty ones.
  const Case cases[] = {
      {"Multilingual-E5-Large", "query: ", "passage: "},
      {"nomic-embed-text", "search_query: ", "search_document: "},
      {"e5-nomic-embed", "query: ", "passage: "},
      {"bge-m3", "", ""},
  };
  for (const Case& c : cases) {
    // Nothing is started at this address; the prefixes come from the model name alone.
    const MeaningEngine engine{ollama_at("http://localhost:1", c.model), nullptr, nullptr};
    EXPECT_EQ(embed_prefixes(engine).query, c.query) << c.model;
    EXPECT_EQ(embed_prefixes(engine).passage, c.passage) << c.model;
  }
}

TEST(MeaningEngine, ServerRecordAndModelKeyFromTheSearchSettings) {
  SearchConfig config;
  config.meaning_engine = "ollama";
  testing::ScopedEnv env;
  // A value left in the environment by the person running the tests would move the default address
  // and break the first check.
  env.unset("QUENDRAL_SERVER_PORTS");
  const ModelServer server = model_server_from_config(config);
  EXPECT_EQ(server.url, "http://localhost:11434");
  // Ollama's usual address moves with the probed places.
  env.set("QUENDRAL_SERVER_PORTS", "8000=1,11434=41000");
  EXPECT_EQ(model_server_from_config(config).url, "http://localhost:41000");
  // A target of 0 is not taken as a port, so the usual address stays.
  env.set("QUENDRAL_SERVER_PORTS", "11434=0");
  EXPECT_EQ(model_server_from_config(config).url, "http://localhost:11434");
  EXPECT_EQ(server.model, "bge-m3");
  EXPECT_FALSE(server.key.has_value());
  // A model without a tag gets ":latest", so both spellings share one key. Only a colon after the
  // last slash marks a tag: in host:5000/team/model it belongs to the port, so the tag is still
  // added. The openai key takes the model name as it is.
  EXPECT_EQ(meaning_model_key(false, server.model), "ollama:bge-m3:latest");
  EXPECT_EQ(meaning_model_key(false, "nomic-embed-text:v1.5"), "ollama:nomic-embed-text:v1.5");
  EXPECT_EQ(meaning_model_key(false, "host:5000/team/model"), "ollama:host:5000/team/model:latest");
  EXPECT_EQ(meaning_model_key(true, ""), "openai:");

  config.meaning_engine = "openai";
  config.meaning_url = "///";
  // The slashes trim down to nothing, and unlike ollama this engine has no default address or
  // model to fall back on.
  EXPECT_EQ(model_server_from_config(config).url, "");
  EXPECT_EQ(model_server_from_config(config).model, "");

  // Only the exact words pick a server; the built-in encoder is not in this build.
  for (const char* kind : {"builtin", "", "Ollama"}) {
    config.meaning_engine = kind;
    EXPECT_EQ(load_meaning_engine(config), nullptr) << kind;
  }
  config.meaning_engine = "ollama";
  // This test starts no server, so loading the engine must not depend on one answering.
  EXPECT_NE(load_meaning_engine(config), nullptr);
}

TEST(ServerText, ShownTextsAreOneSafeLine) {
  // Line breaks, tabs and the invisible direction mark end up as single spaces at most, so a
  // server's text cannot break or reorder the line it is shown in.
  EXPECT_EQ(clean_server_text("bad\ninput\xE2\x80\xAE here\r\t!"), "bad input here !");
  const std::string long_text(400, 'x');
  // Of the 400 characters 300 are kept, and the mark for the cut is added after them.
  EXPECT_EQ(clean_server_text(long_text), std::string(300, 'x') + "\xE2\x80\xA6");
  // Here the error is a plain string rather than an object with a message. The control character
  // is cleaned away after the JSON escape has been decoded.
  EXPECT_EQ(server_error_text(R"({"error":"no\u0007 model"})"), "no model");
  EXPECT_EQ(server_error_text("plain words"), "plain words");
}

}  // namespace
}  // namespace quendral
