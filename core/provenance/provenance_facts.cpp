/*
 * Draws build facts out of an SLSA statement and sets them against the claims of the signing
 * certificate. slsa_fact_candidates tries several places for a fact and keeps the first that has
 * it. certificate_facts then walks those candidates in order, prefers the certificate's claim as
 * the value, and records the provenance's own words beside it when the two disagree. Texts are
 * compared in reduced form, so case, a trailing slash or a .git ending makes no difference.
 */
#include "core/provenance/provenance_facts.h"

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/provenance/json_text.h"
#include "core/provenance/source_check.h"

namespace quendral::provenance {
namespace {

constexpr std::string_view kGitHub = "https://github.com";

struct NamedPrefix {
  std::string_view pattern;
  std::string_view name;
};

constexpr NamedPrefix kBuilders[] = {
    {"https://github.com/actions/runner", "GitHub Actions"},
    {"generator_generic_slsa3.yml", "SLSA GitHub generator (generic)"},
    {"generator_container_slsa3.yml", "SLSA GitHub generator (container)"},
    {"builder_go_slsa3.yml", "SLSA GitHub builder (Go)"},
    {"builder_nodejs_slsa3.yml", "SLSA GitHub builder (Node.js)"},
    {"builder_gradle_slsa3.yml", "SLSA GitHub builder (Gradle)"},
    {"builder_maven_slsa3.yml", "SLSA GitHub builder (Maven)"},
    {"builder_container-based_slsa3.yml", "SLSA GitHub builder (container-based)"},
    {"delegator_generic_slsa3.yml", "SLSA GitHub delegator"},
    {"delegator_lowperms-generic_slsa3.yml", "SLSA GitHub delegator"},
    {"https://cloudbuild.googleapis.com/", "Google Cloud Build"},
    {"https://gitlab.com/gitlab-org/gitlab-runner", "GitLab Runner"},
    {"https://github.com/npm/cli/gha", "npm on GitHub Actions"},
};

constexpr NamedPrefix kBuildTypes[] = {
    {"https://actions.github.io/buildtypes/workflow/", "GitHub Actions workflow"},
    {"https://slsa-framework.github.io/github-actions-buildtypes/workflow/", "GitHub Actions workflow"},
    {"https://github.com/slsa-framework/slsa-github-generator/generic@", "SLSA generator, generic"},
    {"https://github.com/slsa-framework/slsa-github-generator/container@", "SLSA generator, container"},
    {"https://github.com/slsa-framework/slsa-github-generator/go@", "SLSA builder, Go"},
    {"https://github.com/slsa-framework/slsa-github-generator/delegator-generic@", "SLSA delegator"},
    {"https://cloudbuild.googleapis.com/", "Google Cloud Build"},
    {"https://github.com/npm/cli/gha/", "npm on GitHub Actions"},
    {"https://gitlab.com/gitlab-org/gitlab-runner/", "GitLab Runner"},
};

// Empty text counts as missing, so that the callers' fallbacks go on to the next place.
std::optional<std::string> non_empty_text_at(const nlohmann::json& value, const char* pointer) {
  auto text = text_at(value, pointer);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Trailing "/" gone, then every trailing ".git", then lower case.
std::string reduced(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  while (text.ends_with(".git")) text.remove_suffix(4);
  return ascii_lower(text);
}

// Builder, build type, start and finish have no claim to compare with, so certificate_facts passes
// them on as the provenance states them.
std::optional<CertificateClaimKind> claim_kind_of(ProvenanceFactKind kind) {
  using F = ProvenanceFactKind;
  using C = CertificateClaimKind;
  switch (kind) {
    case F::Repository: return C::SourceRepositoryUri;
    case F::Workflow: return C::BuildConfigUri;
    case F::Ref: return C::SourceRepositoryRef;
    case F::Commit: return C::SourceRepositoryDigest;
    case F::Trigger: return C::BuildTrigger;
    case F::Runner: return C::RunnerEnvironment;
    case F::Invocation: return C::RunInvocationUri;
    default: return std::nullopt;
  }
}

const CertificateClaim* first_claim(const SigningCertificate& cert, CertificateClaimKind kind) {
  for (const CertificateClaim& c : cert.claims)
    if (c.kind == kind) return &c;
  return nullptr;
}

}  // namespace

// For a file name, the slash and the "@" around it pin the whole name:
// ".../workflows/builder_go_slsa3.yml@refs/tags/v1.0.0" matches,
// ".../my_builder_go_slsa3.yml@main" does not.
std::optional<std::string> builder_label(std::string_view id) {
  for (const NamedPrefix& row : kBuilders) {
    if (row.pattern.starts_with("https://")) {
      if (id.starts_with(row.pattern)) return std::string(row.name);
    } else if (id.find("/" + std::string(row.pattern) + "@") != std::string_view::npos) {
      return std::string(row.name);
    }
  }
  return std::nullopt;
}

std::optional<std::string> build_type_name(std::string_view type) {
  for (const NamedPrefix& row : kBuildTypes)
    if (type.starts_with(row.pattern)) return std::string(row.name);
  return std::nullopt;
}

std::optional<std::string> environment_value(std::string_view parameters_json, std::string_view name) {
  const nlohmann::json value = json_of_text(parameters_json);
  // The name goes into a JSON pointer unescaped, so it must hold no "/" or "~". GITHUB_REF is
  // looked up as /GITHUB_REF, then as /environment/github_ref; read_slsa_v02 stores the
  // environment under that member.
  const std::string exact = "/" + std::string(name);
  if (auto text = non_empty_text_at(value, exact.c_str())) return text;
  const std::string lower = "/environment/" + ascii_lower(name);
  return non_empty_text_at(value, lower.c_str());
}

std::vector<FactCandidate> slsa_fact_candidates(const SlsaProvenance& p) {
  using K = ProvenanceFactKind;
  const nlohmann::json external = json_of_text(p.external_parameters);
  const nlohmann::json internal = json_of_text(p.internal_parameters);
  auto env = [&](std::string_view name) { return environment_value(p.internal_parameters, name); };
  const ResourceDescriptor* source_dep = nullptr;
  std::optional<GitSourceRef> source;
  // The first dependency that parses as a git source stands for the source; the assignment leaves
  // source empty when none does. source_dep points into p.
  for (const ResourceDescriptor& d : p.resolved_dependencies)
    if ((source = parse_git_source_uri(d))) {
      source_dep = &d;
      break;
    }

  std::vector<FactCandidate> out;
  out.push_back({K::Builder, builder_label(p.builder_id).value_or(p.builder_id)});
  out.push_back({K::BuildType, build_type_name(p.build_type).value_or(p.build_type)});

  std::optional<std::string> repository = non_empty_text_at(external, "/workflow/repository");
  if (!repository)
    if (auto r = env("GITHUB_REPOSITORY")) repository = std::string(kGitHub) + "/" + *r;
  if (!repository && source_dep) {
    std::string key = dependency_key(*source_dep);
    if (key.starts_with("git+")) key.erase(0, 4);
    repository = key;
  }
  out.push_back({K::Repository, repository});

  std::optional<std::string> workflow = non_empty_text_at(external, "/workflow/path");
  if (!workflow)
    for (const ResourceDescriptor& d : p.resolved_dependencies)
      if (d.entry_point) {
        workflow = d.entry_point;
        break;
      }
  if (!workflow) workflow = env("GITHUB_WORKFLOW_REF");
  out.push_back({K::Workflow, workflow});

  std::optional<std::string> ref = non_empty_text_at(external, "/workflow/ref");
  if (!ref) ref = env("GITHUB_REF");
  if (!ref && source) ref = source->ref;
  out.push_back({K::Ref, ref});

  // For the commit the git dependency comes first and GITHUB_SHA second, the reverse of the order
  // used for the ref.
  out.push_back({K::Commit, source ? std::optional<std::string>(source->commit) : env("GITHUB_SHA")});
  std::optional<std::string> trigger = non_empty_text_at(internal, "/github/event_name");
  if (!trigger) trigger = env("GITHUB_EVENT_NAME");
  out.push_back({K::Trigger, trigger});
  out.push_back({K::Runner, non_empty_text_at(internal, "/github/runner_environment")});
  out.push_back({K::Started, p.started_on});
  out.push_back({K::Finished, p.finished_on});
  out.push_back({K::Invocation, p.invocation_id});
  return out;
}

// A candidate yields at most one fact. With neither claim nor value it is dropped; with a value
// alone it is marked from_provenance; otherwise the claim is the value, and provenance_says is set
// only when a provenance value disagrees with it. Without a certificate the values simply pass
// through.
std::vector<ProvenanceFact> certificate_facts(const std::vector<FactCandidate>& candidates,
                                              const AttestedStatement& entry) {
  std::vector<ProvenanceFact> out;
  for (const FactCandidate& c : candidates) {
    std::optional<std::string> claim;
    if (entry.certificate)
      if (auto kind = claim_kind_of(c.kind)) {
        // A certificate without the repository URI may still name the workflow repository, which
        // needs the GitHub prefix to compare with a full URL.
        if (const CertificateClaim* found = first_claim(*entry.certificate, *kind)) claim = found->value;
        else if (c.kind == ProvenanceFactKind::Repository)
          if (const CertificateClaim* repo = first_claim(*entry.certificate, CertificateClaimKind::WorkflowRepository))
            claim = std::string(kGitHub) + "/" + repo->value;
      }
    if (!claim) {
      if (c.value) out.push_back({*c.value, std::nullopt, true, c.kind});
      continue;
    }
    if (!c.value) {
      out.push_back({*claim, std::nullopt, false, c.kind});
      continue;
    }
    bool agree = false;
    if (c.kind == ProvenanceFactKind::Workflow) {
      std::string_view candidate = *c.value;
      while (candidate.starts_with("./")) candidate.remove_prefix(2);
      const std::string want = workflow_key(candidate);
      agree = want.empty() || workflow_key(*claim).ends_with(want);
    } else {
      agree = reduced(*claim) == reduced(*c.value);
    }
    out.push_back({*claim, agree ? std::nullopt : c.value, false, c.kind});
  }
  return out;
}

std::string workflow_key(std::string_view text) {
  if (const std::size_t at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
  return reduced(text);
}

// A git URI is cut at its last "@", so one repository at two refs gives one key, but only if "://"
// stands before it: "git+git@host:o/r" stays whole. Other URIs lose their query:
// "pkg:docker/a@1?platform=x" becomes "pkg:docker/a@1". Without a URI the name serves, and without
// both the key is empty.
std::string dependency_key(const ResourceDescriptor& d) {
  if (!d.uri) return d.name.value_or(std::string());
  const std::string& uri = *d.uri;
  if (uri.starts_with("git+")) {
    const std::size_t at = uri.rfind('@');
    if (at != std::string::npos && uri.substr(0, at).find("://") != std::string::npos) return uri.substr(0, at);
    return uri;
  }
  return uri.substr(0, uri.find('?'));
}

// The name comes first here, unlike in dependency_key, where the URI does.
std::string subject_key(const ResourceDescriptor& d) {
  if (d.name) return *d.name;
  return d.uri.value_or(std::string());
}

}  // namespace quendral::provenance
