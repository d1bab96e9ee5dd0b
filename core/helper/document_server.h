#pragma once
// The helper's side of the document server (core/extract/tika_server.h):
// at start it finds the server's image or pulls it on a thread of its own,
// and its status reports the server's condition.

#include <optional>

#include "core/extract/tika_server.h"
#include "core/helper/index_status.h"
#include "core/helper/store_opening.h"

namespace quendral::helper {

// Makes `server` usable when its image is there; otherwise pulls the image
// on a thread of its own, which makes it usable once the pull succeeds.
// Nothing when the server is off or cannot run.
void document_server_usable(TikaServer& server, const ErrorText& error_text);

// The condition of this process's server for the status reply; absent when
// it is off.
std::optional<TikaState> tika_service_state(TikaServer& server);

}  // namespace quendral::helper
