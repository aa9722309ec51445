#pragma once
// Memory for the picture decoders, limited per thread: one picture may take at
// most EXIT_PICTURE_DECODER_MEMORY bytes of the decoders' own allocations, so a
// hostile file cannot make a loader eat the machine.
#include <cstddef>

namespace miravel::exitview {

inline constexpr std::size_t EXIT_PICTURE_DECODER_MEMORY = std::size_t{512} << 20;

// malloc/realloc/free with the per-thread limit. A request that would take the
// thread's live total above the limit returns nullptr. Blocks must be freed on
// the thread that allocated them.
void* capped_malloc(std::size_t size);
void* capped_realloc(void* block, std::size_t size);
void capped_free(void* block);

// Bytes the calling thread holds through capped_malloc right now.
std::size_t capped_bytes_in_use();

}  // namespace miravel::exitview
