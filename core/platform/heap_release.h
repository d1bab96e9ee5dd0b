#pragma once
// How the heap hands memory back to the system.

namespace quendral {

// Large buffers that live only for a while (a big listing's sort keys and
// views, read buffers) are mapped apart and given back to the system when
// freed. By default the C library raises that limit after the first such
// buffer is freed, so later ones stay in the heap, where the small records
// that outlive them keep the pages resident. The threads that examine and
// sort a large listing, and the pool's threads that the helper's name index
// lists folders on, share two heaps rather than keeping one each, since
// every heap holds on to some free memory of its own.
void give_large_buffers_back();

// Hands back the free pages inside every heap, not only those at a heap's
// end: after work that made many small temporaries among records that stay
// (the slices of a large listing's sort), those pages stay resident
// otherwise. Walks every heap under its lock: for the end of large work,
// off the run loop.
void give_freed_memory_back();

}  // namespace quendral
