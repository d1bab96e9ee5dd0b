#pragma once
// What reading one document may cost, charged object by object while the
// document is read: the run's deadline, stream bytes up to the file's own
// size, and the bytes and parse cost of expanded object streams. The
// budget belongs to the thread that reads (each PDF run has its own).

#include <cstdint>
#include <exception>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

struct LoadBudget {
  PdfDeadline deadline{};
  std::uint64_t stream_bytes = 0;         // stream content still allowed
  std::uint64_t object_stream_bytes = 0;  // decoded object-stream bytes still allowed
  std::uint64_t object_stream_cost = 0;   // syntax_cost units still allowed in them
  bool hold_object_streams = false;       // an encrypted document: leave them to the loader
};

// Thrown by load_object_filter when the load must stop (the deadline
// passed, or stream contents add up to more than the file); the PDF
// worker catches it, and nothing of the partly read document is used.
class PdfLoadAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "PDF load abandoned"; }
};

// The calling thread's budget.
LoadBudget& current_load_budget();

// The hook the document reader applies to every object before it stores
// it: charges streams, empties images, holds back or budgets object
// streams. Throws PdfLoadAbandoned.
void load_object_filter(ObjectId id, PdfObject& object);

}  // namespace quendral::pdf
