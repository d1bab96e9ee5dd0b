#include "core/store/text_excerpt.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/sqlite_library.h"
#include "core/store/store_connection.h"

namespace quendral {
namespace {

// A match of one phrase of the query: where its first word stands in the
// column, counted in words.
struct Match {
  int phrase;
  int word;
};

// The matches of the query whose first word stands in [start, start + width),
// kept as a window over the column's matches in their order. It only moves
// forward: each match comes in once and goes out once however often it is
// asked for.
class MatchWindow {
 public:
  MatchWindow(const std::vector<Match>& matches, const std::vector<int>& phrase_sizes)
      : matches_(matches), phrase_sizes_(phrase_sizes), in_window_(phrase_sizes.size(), 0) {}

  // Moves to a start at or after the last one.
  void move_to(std::int64_t start, std::int64_t width) {
    while (end_ < matches_.size() && matches_[end_].word < start + width) take(end_++);
    while (begin_ < end_ && matches_[begin_].word < start) drop(begin_++);
  }
  bool empty() const { return begin_ == end_; }
  // A phrase's first match in the window weighs 1000, every further one 1.
  int score() const { return static_cast<int>(end_ - begin_) + 999 * phrases_; }
  std::int64_t first_word() const { return matches_[begin_].word; }
  // The word after the last match of the window, in the matches' order.
  std::int64_t after_last() const {
    const Match& last = matches_[end_ - 1];
    return std::int64_t{last.word} + phrase_sizes_[static_cast<std::size_t>(last.phrase)];
  }

 private:
  void take(std::size_t i) {
    if (in_window_[static_cast<std::size_t>(matches_[i].phrase)]++ == 0) ++phrases_;
  }
  void drop(std::size_t i) {
    if (--in_window_[static_cast<std::size_t>(matches_[i].phrase)] == 0) --phrases_;
  }

  const std::vector<Match>& matches_;
  const std::vector<int>& phrase_sizes_;
  std::vector<int> in_window_;  // matches of each phrase in the window
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int phrases_ = 0;  // phrases with a match in the window
};

// The words where a sentence begins: the first word, and every word that
// follows white space after a full stop or a colon. Words past `last_needed`
// are not looked at.
struct SentenceStarts {
  const char* text = nullptr;
  std::int64_t last_needed = 0;
  std::int64_t word = 0;
  std::vector<std::int64_t> starts;
};

int note_sentence_start(void* context, int flags, const char*, int, int start, int) {
  auto& s = *static_cast<SentenceStarts*>(context);
  if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  if (s.word > s.last_needed) return SQLITE_DONE;
  try {
    if (s.word == 0) {
      s.starts.push_back(0);
    } else {
      int i = start - 1;
      char c = 0;
      for (; i >= 0; --i) {
        c = s.text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      }
      if (i != start - 1 && (c == '.' || c == ':')) s.starts.push_back(s.word);
    }
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  ++s.word;
  return SQLITE_OK;
}

// The runs of words the marks go around: matches that overlap are one run.
class MatchRuns {
 public:
  MatchRuns(const std::vector<Match>& matches, const std::vector<int>& phrase_sizes)
      : matches_(matches), phrase_sizes_(phrase_sizes) {
    next();
  }
  // The first and last word of the current run; -1 once there is none.
  std::int64_t first = -1;
  std::int64_t last = -1;
  void next() {
    first = -1;
    last = -1;
    for (; at_ < matches_.size(); ++at_) {
      const Match& m = matches_[at_];
      const std::int64_t end = std::int64_t{m.word} - 1 + phrase_sizes_[static_cast<std::size_t>(m.phrase)];
      if (first < 0) {
        first = m.word;
        last = end;
      } else if (m.word <= last) {
        if (end > last) last = end;
      } else {
        break;
      }
    }
  }

 private:
  const std::vector<Match>& matches_;
  const std::vector<int>& phrase_sizes_;
  std::size_t at_ = 0;
};

// The excerpt being written: the words of the chosen window, the marks
// around the runs of matches among them.
struct Marking {
  Marking(std::string_view text, std::string_view open, std::string_view close, std::int64_t first_word,
          std::int64_t last_word, MatchRuns runs)
      : text(text), open(open), close(close), first_word(first_word), last_word(last_word), runs(runs) {}
  std::string_view text;
  std::string_view open;
  std::string_view close;
  std::int64_t first_word;
  std::int64_t last_word;
  MatchRuns runs;
  std::int64_t word = 0;
  std::size_t copied_to = 0;  // the text before it is in `out`
  std::string out;
  bool failed = false;

  void copy_to(std::size_t end) {
    out.append(text.substr(copied_to, end - copied_to));
    copied_to = end;
  }
};

int mark_word(void* context, int flags, const char*, int, int start, int end) {
  auto& m = *static_cast<Marking*>(context);
  if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  try {
    const std::int64_t word = m.word++;
    // A window that ends at word 0 marks the whole text, as snippet() does.
    const bool windowed = m.last_word > 0;
    if (windowed) {
      if (word > m.last_word) return SQLITE_DONE;
      if (word < m.first_word) return SQLITE_OK;
      if (m.first_word != 0 && word == m.first_word) m.copied_to = static_cast<std::size_t>(start);
    }
    if (word == m.runs.first) {
      m.copy_to(static_cast<std::size_t>(start));
      m.out.append(m.open);
    }
    if (word == m.runs.last) {
      if (windowed && m.runs.first < m.first_word) m.out.append(m.open);
      m.copy_to(static_cast<std::size_t>(end));
      m.out.append(m.close);
      m.runs.next();
    }
    if (windowed && word == m.last_word) {
      m.copy_to(static_cast<std::size_t>(end));
      if (word >= m.runs.first && word < m.runs.last) m.out.append(m.close);
    }
  } catch (const std::bad_alloc&) {
    m.failed = true;
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

std::string_view text_of(const SqliteLibrary& lib, sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(lib.sqlite3_value_text(value));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(lib.sqlite3_value_bytes(value))};
}

// The window chosen: its column, its first word, and the column's length in
// words (0 when not read yet).
struct Choice {
  int column = 0;
  std::int64_t first_word = 0;
  int column_words = 0;
  int score = 0;
};

// The matches of `column`, in the order FTS5 lists them (by word).
int column_matches(const Fts5ExtensionApi& api, Fts5Context* fts, int count, int column, std::vector<Match>& out) {
  out.clear();
  for (int i = 0; i < count; ++i) {
    int phrase = 0;
    int in_column = 0;
    int word = 0;
    if (const int rc = api.xInst(fts, i, &phrase, &in_column, &word); rc != SQLITE_OK) return rc;
    if (in_column == column) out.push_back(Match{phrase, word});
  }
  return SQLITE_OK;
}

// Weighs the windows of one column as snippet() does, in its order: for each
// match, the window around it and then the one from the sentence it stands
// in; a later window is taken only when it weighs more.
int weigh_column(const Fts5ExtensionApi& api, Fts5Context* fts, int column, const std::vector<Match>& matches,
                 const std::vector<int>& phrase_sizes, std::int64_t width, Choice& best) {
  if (matches.empty()) return SQLITE_OK;
  int words = 0;
  if (const int rc = api.xColumnSize(fts, column, &words); rc != SQLITE_OK) return rc;
  const bool by_sentence = words > width;
  SentenceStarts sentences;
  sentences.last_needed = matches.back().word;
  if (by_sentence) {
    const char* text = nullptr;
    int length = 0;
    if (const int rc = api.xColumnText(fts, column, &text, &length); rc != SQLITE_OK) return rc;
    sentences.text = text;
    if (const int rc = api.xTokenize(fts, text, length, &sentences, note_sentence_start);
        rc != SQLITE_OK && rc != SQLITE_DONE)
      return rc;
  }
  MatchWindow around(matches, phrase_sizes);
  MatchWindow from_sentence(matches, phrase_sizes);
  std::size_t sentence = 0;
  for (const Match& match : matches) {
    if (match.word > words) return SQLITE_CORRUPT_VTAB;
    around.move_to(match.word, width);
    if (const int score = around.score(); score > best.score) {
      const std::int64_t first = around.first_word();
      std::int64_t start = first - (width - (around.after_last() - first)) / 2;
      if (start + width > words) start = words - width;
      if (start < 0) start = 0;
      best = Choice{column, start, words, score};
    }
    if (!by_sentence || sentences.starts.empty()) continue;
    while (sentence + 1 < sentences.starts.size() && sentences.starts[sentence + 1] <= match.word) ++sentence;
    const std::int64_t start = sentences.starts[sentence];
    if (start >= match.word) continue;
    from_sentence.move_to(start, width);
    const int score = from_sentence.score() + (start == 0 ? 120 : 100);
    if (score > best.score) best = Choice{column, start, words, score};
  }
  return SQLITE_OK;
}

void write_excerpt(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int values,
                   sqlite3_value** argument) {
  const auto& lib = *static_cast<const SqliteLibrary*>(api->xUserData(fts));
  if (values != 5) {
    lib.sqlite3_result_error(result, "wrong number of arguments to function excerpt()", -1);
    return;
  }
  const int asked_column = lib.sqlite3_value_int(argument[0]);
  const std::string_view open = text_of(lib, argument[1]);
  const std::string_view close = text_of(lib, argument[2]);
  const std::string_view ellipsis = text_of(lib, argument[3]);
  const std::int64_t width = lib.sqlite3_value_int(argument[4]);

  int rc = SQLITE_OK;
  try {
    std::vector<int> phrase_sizes(static_cast<std::size_t>(api->xPhraseCount(fts)));
    for (std::size_t i = 0; i < phrase_sizes.size(); ++i) phrase_sizes[i] = api->xPhraseSize(fts, static_cast<int>(i));
    int count = 0;
    rc = api->xInstCount(fts, &count);

    Choice best;
    best.column = asked_column >= 0 ? asked_column : 0;
    std::vector<Match> matches;
    const int columns = api->xColumnCount(fts);
    for (int column = 0; rc == SQLITE_OK && column < columns; ++column) {
      if (asked_column >= 0 && asked_column != column) continue;
      rc = column_matches(*api, fts, count, column, matches);
      if (rc == SQLITE_OK) rc = weigh_column(*api, fts, column, matches, phrase_sizes, width, best);
    }

    const char* text = nullptr;
    int length = 0;
    if (rc == SQLITE_OK) rc = api->xColumnText(fts, best.column, &text, &length);
    if (rc == SQLITE_OK && best.column_words == 0) rc = api->xColumnSize(fts, best.column, &best.column_words);
    if (rc == SQLITE_OK && text == nullptr) {
      lib.sqlite3_result_null(result);
      return;
    }
    if (rc == SQLITE_OK) rc = column_matches(*api, fts, count, best.column, matches);
    if (rc != SQLITE_OK) {
      lib.sqlite3_result_error_code(result, rc);
      return;
    }

    Marking marking(std::string_view(text, static_cast<std::size_t>(length)), open, close, best.first_word,
                    best.first_word + width - 1, MatchRuns(matches, phrase_sizes));
    if (best.first_word > 0) marking.out.append(ellipsis);
    while (marking.runs.first >= 0 && marking.runs.first < best.first_word) marking.runs.next();
    rc = api->xTokenize(fts, text, length, &marking, mark_word);
    if (marking.failed) rc = SQLITE_NOMEM;
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
      lib.sqlite3_result_error_code(result, rc);
      return;
    }
    if (marking.last_word >= best.column_words - 1)
      marking.copy_to(marking.text.size());
    else
      marking.out.append(ellipsis);
    lib.sqlite3_result_text64(result, marking.out.data(), marking.out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    lib.sqlite3_result_error_nomem(result);
  }
}

}  // namespace

Status add_text_excerpt(StoreConnection& connection) {
  auto lib = sqlite_library();
  if (!lib) return lib.error();
  sqlite3* db = connection.handle();
  // The one way to FTS5's registry: a statement hands its address out.
  fts5_api* fts5 = nullptr;
  sqlite3_stmt* statement = nullptr;
  int rc = (*lib)->sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = (*lib)->sqlite3_bind_pointer(statement, 1, &fts5, "fts5_api_ptr", nullptr);
  if (rc == SQLITE_OK) rc = (*lib)->sqlite3_step(statement);
  (*lib)->sqlite3_finalize(statement);
  if (fts5 == nullptr || fts5->iVersion < 2)
    return Error::message("store.database", {{"detail", "the SQLite library has no FTS5"}});
  rc = fts5->xCreateFunction(fts5, "excerpt", const_cast<SqliteLibrary*>(*lib), write_excerpt, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(**lib, db, rc);
  return {};
}

}  // namespace quendral
