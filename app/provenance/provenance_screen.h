#pragma once
// The provenance view as a screen in the Modal slot: F3 on a build
// attestation opens it in place of the plain viewer. Its checks are jobs it
// owns: they end with it.

#include <filesystem>
#include <optional>
#include <string>

#include "app/provenance/provenance_state.h"
#include "app/shell/modal.h"

namespace quendral {

struct App;
struct KindAnswer;

// F3's answer for an attestation: the view opens, or the status line says
// why not and nothing opens; a file that is no attestation is not this kind.
KindAnswer view_provenance_file(App& app, const std::filesystem::path& path);

namespace modal {

struct ProvenanceScreen : ModalScreen {
  explicit ProvenanceScreen(ProvenanceViewState s) : state(std::move(s)) {}
  ProvenanceViewState state;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("provenance"); }
};

}  // namespace modal

}  // namespace quendral
