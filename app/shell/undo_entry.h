#pragma once
// What a finished file operation leaves for undoing. The undo list is not
// built yet; the record travels in the file-operation job's final event and
// will gain its kind, start time and items there.

namespace quendral {

struct UndoEntry {};

}  // namespace quendral
