#include "services/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qvn {

void* Map_Huge_Pages(std::size_t bytes) {
#if defined(__linux__)
    // Map one page more than needed and cut the aligned span out of it.
    const std::size_t span = bytes + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t aligned = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > at) munmap(m, aligned - at);
    if (const std::size_t tail = at + span - (aligned + bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
#else
    void* p = std::aligned_alloc(kHugePage, bytes);
    if (!p) throw std::bad_alloc();
    return p;
#endif
}

void Unmap_Huge_Pages(void* pages, std::size_t bytes) {
#if defined(__linux__)
    munmap(pages, bytes);
#else
    (void)bytes;
    std::free(pages);
#endif
}

} // namespace qvn
