/*
 * Decides by word lists alone whether a question concerns a whole project. wants_project_overview
 * combines four lists through text_has_any_word, which tries each entry with word_occurs; that
 * finds the entry's bytes and then checks the characters around them. The comparison is bytewise,
 * so both the question and the entries have to be in lower case and in UTF-8.
 */
#include "core/meaning/project_question.h"

#include <optional>
#include <string>

#include "core/base/utf8.h"
#include "core/text/letter_class.h"

namespace quendral {
namespace {

// Entries are word beginnings, not whole words: "summar" finds "summary" and "summarize". A
// trailing space, as in "τι ", asks for a real space after the word and switches off the check of
// its end. These words count only together with one from kProject.
constexpr std::string_view kWhat[] = {
    "what", "explain", "describe", "summar", "overview", "worum", "was ist", "was macht", "erklär",
    "beschreib", "überblick", "übersicht", "zusammenfass", "hvad", "forklar", "beskriv", "overblik",
    "oversigt", "opsummer", "vad", "förklara", "översikt", "sammanfatta", "mistä", "mikä", "mitä", "kerro",
    "yleiskatsaus", "waar gaat", "wat is", "wat doet", "leg uit", "overzicht", "samenvat", "de quoi",
    "c'est quoi", "qu'est", "que fait", "explique", "décri", "aperçu", "vue d'ensemble", "qué", "de qué",
    "explica", "describ", "què", "de què", "resum", "di cosa", "di che", "cos'è", "cosa fa", "spiega",
    "panoramica", "riassum", "o czym", "co to", "czym jest", "wyjaśnij", "opisz", "przegląd", "podsumuj",
    "o čem", "co je", "vysvětli", "popiš", "přehled", "shrň", "про що", "що це", "що робить", "поясни",
    "опиши", "огляд", "τι ", "εξήγησε", "περίγραψε", "επισκόπηση", "περίληψ", "何", "概要", "説明", "무엇", "뭐",
    "설명", "개요", "מה ", "על מה", "הסבר", "תאר", "סקירה", "چیست", "چه ", "توضیح", "مرور", "mis ", "millest",
    "selgita", "kirjelda", "ülevaade", "kas ir", "par ko", "paskaidro", "apraksti", "pārskats", "kas tai",
    "apie ką", "paaiškink", "apibūdink", "apžvalga", "zer da", "zertaz", "azaldu", "deskribatu", "ikuspegi",
    "ինչ", "բացատրիր", "նկարագրիր", "ակնարկ", "რა ", "რის", "ახსენი", "აღწერე", "მიმოხილვა",
};

// Short entries need a word end, so "repo" does not match "report"; the longer "repositor" is
// there to catch "repository" and "repositories".
constexpr std::string_view kProject[] = {
    "repo", "repositor", "project", "codebase", "code base", "this code", "the code", "source code", "folder",
    "directory", "projekt", "ordner", "verzeichnis", "quellcode", "mappen", "denne mappe", "kildekode",
    "koden", "kod", "katalog", "kansio", "projekti", "koodi", "deze map", "dossier", "projet", "dépôt",
    "le code", "carpeta", "proyecto", "repositorio", "código", "projecte", "repositori", "codi", "cartella",
    "progetto", "codice", "repozytor", "složk", "repozitář", "kód", "папк", "проєкт", "репозитор", "код",
    "φάκελ", "έργο", "κώδικ", "αποθετήρι", "フォルダ", "プロジェクト", "リポジトリ", "コード", "폴더", "프로젝트", "저장소", "코드",
    "תיקי", "פרויקט", "מאגר", "קוד", "پوشه", "پروژه", "مخزن", "کد", "kaust", "hoidla", "kood", "mape",
    "repozitorij", "kods", "aplank", "saugykl", "kodas", "karpeta", "proiektu", "biltegi", "kode",
    "թղթապանակ", "նախագիծ", "կոդ", "საქაღალდე", "პროექტ", "კოდ",
};

// Each of these is in kWhat as well; listed here, it is enough without a word for the project.
constexpr std::string_view kOverview[] = {
    "overview", "überblick", "overblik", "översikt", "overzicht", "aperçu", "panoramica", "概要", "개요",
};

// One match is enough here too, so a stem added to this list widens the answer for questions that
// name no project.
constexpr std::string_view kStack[] = {
    "architect", "framework", "technolog", "dependenc", "librar", "crates", "tech stack", "written in",
    "programming language", "architektur", "abhängigkeit", "bibliothek", "technologie", "arkitektur",
    "afhængighed", "bibliotek", "teknologi", "beroende", "riippuvuu", "kirjasto", "arkkitehtuuri",
    "afhankelijk", "bibliothe", "dépendance", "librairie", "arquitectura", "dependencia", "biblioteca",
    "tecnolog", "architettura", "dipendenz", "zależnoś", "bibliotek", "architektura", "závislost", "knihovn",
    "архітектур", "залежн", "бібліотек", "αρχιτεκτονικ", "εξαρτήσ", "βιβλιοθήκ", "アーキテクチャ", "ライブラリ", "依存",
    "아키텍처", "라이브러리", "의존", "ארכיטקטור", "معماری", "کتابخانه", "arhitektuur", "teek", "arhitektūr",
    "bibliotēk", "architektūr", "bibliotek", "arkitektura", "liburutegi", "ճարտարապետ", "գրադարան",
    "არქიტექტურ", "ბიბლიოთეკ",
};

// Digits belong to words, so "repo2" is no match for "repo".
bool is_word_char(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Japanese and Chinese put no spaces between words, so a test for a word start would reject good
// matches. The first character of the list entry decides, not the text around it.
bool matches_anywhere(char32_t first) {
  return (first >= 0x3040 && first <= 0x9FFF) || (first >= 0xAC00 && first <= 0xD7AF);
}

// The character that ends just before `at`, or none at the start.
std::optional<char32_t> character_before(std::string_view text, std::size_t at) {
  if (at == 0) return std::nullopt;
  // Steps back over UTF-8 continuation bytes to the lead byte: with "é" (C3 A9) before `at` = 2,
  // it goes from 1 to 0 and decodes two bytes, ending at 2 as required. Bytes that do not decode
  // up to `at` give U+FFFD, which keeps them apart from the start of the text.
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const Utf8Sequence s = decode_utf8_at(text, start);
  if (s.length == 0 || start + s.length != at) return U'\uFFFD';
  return s.code_point;
}

std::optional<char32_t> character_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const Utf8Sequence s = decode_utf8_at(text, at);
  return s.length == 0 ? U'\uFFFD' : s.code_point;
}

bool word_occurs(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  // Length is measured in characters, not bytes: "קוד" is three characters in six bytes, and so
  // needs a word end. The empty word was turned away above because front() and back() need a
  // character.
  const std::u32string points = to_code_points(word);
  const bool anywhere = matches_anywhere(points.front());
  const bool needs_end = points.size() < 5 && points.back() != U' ';
  // A rejected hit does not end the search: in "subproject project" the first hit follows a
  // letter, and the second is accepted.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) {
    if (anywhere) return true;
    const std::optional<char32_t> before = character_before(text, at);
    if (before && is_word_char(*before)) continue;
    if (needs_end) {
      const std::optional<char32_t> after = character_at(text, at + word.size());
      if (after && is_word_char(*after)) continue;
    }
    return true;
  }
  return false;
}

}  // namespace

bool text_has_any_word(std::string_view text, std::span<const std::string_view> words) {
  for (std::string_view word : words)
    if (word_occurs(text, word)) return true;
  return false;
}

// The spans view constant arrays of static lifetime, so callers may keep them.
std::span<const std::string_view> project_words_what() { return kWhat; }
std::span<const std::string_view> project_words_project() { return kProject; }
std::span<const std::string_view> project_words_overview() { return kOverview; }
std::span<const std::string_view> project_words_stack() { return kStack; }

// "what does this repo do" passes through "what" and "repo"; "what is a monad" has only the first
// and fails.
bool wants_project_overview(std::string_view lowered_question) {
  return (text_has_any_word(lowered_question, kWhat) && text_has_any_word(lowered_question, kProject)) ||
         text_has_any_word(lowered_question, kOverview) || text_has_any_word(lowered_question, kStack);
}

}  // namespace quendral
