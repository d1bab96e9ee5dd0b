#pragma once
// A stream read ahead on a thread of its own: the inner stream (a
// decompressor) is read into a bounded ring of buffers while the reader of
// this one takes what is ready, so that inflating and making files go on at
// once. The thread reads under the stop flag of the thread that made the
// stream, and an error of the inner stream reaches the reader only after
// every byte before it. Dropping the stream ends the thread.

#include <memory>

#include "core/archive/byte_stream.h"

namespace quendral {

std::unique_ptr<ByteStream> read_ahead(std::unique_ptr<ByteStream> inner);

}  // namespace quendral
