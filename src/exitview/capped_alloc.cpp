#include "exitview/capped_alloc.h"

#include <cstdlib>
#include <cstring>

namespace miravel::exitview {
namespace {

// Each block starts with a header holding its size; 16 bytes keep the payload
// as aligned as malloc's own.
struct alignas(16) Header {
  std::size_t size;
};
static_assert(sizeof(Header) == 16);

thread_local std::size_t g_in_use = 0;

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

bool fits(std::size_t size, std::size_t released) {
  const std::size_t base = g_in_use - released;
  return size <= EXIT_PICTURE_DECODER_MEMORY && base <= EXIT_PICTURE_DECODER_MEMORY - size;
}

}  // namespace

void* capped_malloc(std::size_t size) {
  if (!fits(size, 0)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) return nullptr;
  h->size = size;
  g_in_use += size;
  return h + 1;
}

void* capped_realloc(void* block, std::size_t size) {
  if (!block) return capped_malloc(size);
  Header* old = header_of(block);
  const std::size_t old_size = old->size;
  if (!fits(size, old_size)) return nullptr;
  auto* h = static_cast<Header*>(std::realloc(old, sizeof(Header) + size));
  if (!h) return nullptr;  // the old block stays valid and counted
  h->size = size;
  g_in_use = g_in_use - old_size + size;
  return h + 1;
}

void capped_free(void* block) {
  if (!block) return;
  Header* h = header_of(block);
  g_in_use -= h->size;
  std::free(h);
}

std::size_t capped_bytes_in_use() { return g_in_use; }

}  // namespace miravel::exitview
