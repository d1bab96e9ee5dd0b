#pragma once
// The special views F3 tries before the plain viewer, in a fixed order:
// each kind of file that another part of the program understands (a split
// 7z archive, a file in a history, the saved name index, e-books, files
// with facts, tables, build provenance, recordings with transcripts, game
// records, bills of materials) is asked through this one interface. The App
// is built with the answers (AppServices::file_kind_views); until the parts
// that show those kinds give theirs, every kind answers that the file is
// not of its kind, and the viewer opens it.

#include <filesystem>
#include <memory>
#include <string>

namespace quendral {

struct App;

enum class FileKindView : unsigned char {
  SplitArchiveParts,  // a split 7z archive whose parts are not all there
  HistoryPeek,        // a file in a repository's history
  NameIndexReport,    // the saved name index
  Ebook,              // an e-book that needs calibre
  FileFacts,          // a file with facts to show
  Table,              // a table file shown as an excerpt
  Provenance,         // a build attestation
  Transcript,         // a recording with a transcript
  Game,               // a game record on a board
  Bom,                // a bill of materials
};

struct KindAnswer {
  enum class Outcome {
    NotThisKind,  // the chain goes on
    Done,         // a view opened, or the status line says why not: the chain ends
    Failed,       // `status` goes to the status line and the chain goes on
  };
  Outcome outcome = Outcome::NotThisKind;
  std::string status;
};

class FileKindViews {
 public:
  virtual ~FileKindViews() = default;
  virtual KindAnswer view(App& app, FileKindView kind, const std::filesystem::path& path) const;
};

// The answers the App was built with; the built-in ones when none.
const FileKindViews& file_kind_views(const App& app);

}  // namespace quendral
