// [search]: what the background search covers and how.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

// Reads the table into a full `SearchConfig` or returns the first problem, never a half-read
// record. The kinds differ between fields with similar names: `cloud` is a text while `cloud_read`
// is a list of paths, and `long_files` is a text while `long_files_everything` and
// `long_files_sample` are lists of paths. The roots are path lists, but the excludes are plain
// text lists. This function does not compare words such as those of `cloud` or `long_files` with a
// set of allowed ones.
ReadResult<SearchConfig> visit_search_config_map(const toml::Value& value) {
  using S = SearchConfig;
  // In field order, which is also the order of the array form.
  static const std::vector<RecordField<S>> fields = {
      record_field("name_roots", &S::name_roots, read_path_list),
      record_field("name_exclude", &S::name_exclude, read_text_list),
      record_field("max_results", &S::max_results, read_usize_value),
      record_field("watch", &S::watch, read_bool_value),
      record_field("text", &S::text, read_bool_value),
      record_field("text_roots", &S::text_roots, read_path_list),
      record_field("text_exclude", &S::text_exclude, read_text_list),
      record_field("names_only", &S::names_only, read_path_list),
      record_field("meaning", &S::meaning, read_bool_value),
      record_field("meaning_engine", &S::meaning_engine, read_text_value),
      record_field("meaning_url", &S::meaning_url, read_text_value),
      record_field("meaning_model", &S::meaning_model, read_text_value),
      record_field("meaning_key_env", &S::meaning_key_env, read_text_value),
      record_field("meaning_device", &S::meaning_device, read_text_value),
      record_field("ask_model", &S::ask_model, read_text_value),
      record_field("ask_code_model", &S::ask_code_model, read_text_value),
      record_field("ask_think", &S::ask_think, read_bool_value),
      record_field("ask_context", &S::ask_context, read_usize_value),
      record_field("text_max_size", &S::text_max_size, read_u64_value),
      record_field("archives", &S::archives, read_bool_value),
      record_field("archives_everywhere", &S::archives_everywhere, read_bool_value),
      record_field("history", &S::history, read_bool_value),
      record_field("cloud", &S::cloud, read_text_value),
      record_field("cloud_read", &S::cloud_read, read_path_list),
      record_field("tika", &S::tika, read_bool_value),
      record_field("whisper", &S::whisper, read_bool_value),
      record_field("whisper_model", &S::whisper_model, read_text_value),
      record_field("long_files", &S::long_files, read_text_value),
      record_field("long_files_everything", &S::long_files_everything, read_path_list),
      record_field("long_files_sample", &S::long_files_sample, read_path_list),
  };
  // Starts from the defaults, so what the read does not set keeps its default value.
  SearchConfig out = default_search_config();
  // `read_record` writes straight into `out` and returns a value only on failure, so an empty
  // result means that the record is ready.
  if (auto problem = read_record(value, "SearchConfig", fields, out)) return std::move(*problem);
  return out;
}

}  // namespace quendral
