/*
 * Hands out memory aligned to kHugePage. On Linux it maps anonymous memory one huge page larger
 * than asked, trims it to an aligned span and advises huge pages for that span; elsewhere it uses
 * aligned_alloc. g_mapped counts the bytes handed out and not yet given back, so Unmap_Huge_Pages
 * must get the same size. A countdown shared by all threads lets tests make mappings throw
 * bad_alloc.
 */
#include "services/huge_pages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qvn {

namespace {

std::atomic<std::size_t> g_mapped{0};
std::atomic<long> g_mapsBeforeFailing{-1}; // negative: none fails

// While the count is positive it is lowered by one, so 2 lets two maps succeed and fails every
// later one at 0; a negative count never fails.
bool failNow() {
    long left = g_mapsBeforeFailing.load(std::memory_order_relaxed);
    while (left > 0 &&
           !g_mapsBeforeFailing.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

void* mapAligned(std::size_t bytes) {
    if (failNow()) throw std::bad_alloc();
#if defined(__linux__)
    // Map one page more than needed and cut the aligned span out of it.
    const std::size_t span = bytes + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    // Rounds up, so with at at 0x1000 the span starts at 0x200000; the 0x1FF000 head bytes and the
    // rest past bytes are unmapped.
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

} // namespace

void* Map_Huge_Pages(std::size_t bytes) {
    void* pages = mapAligned(bytes);
    // Counted only after the mapping succeeded, so a throw leaves the count unchanged.
    g_mapped.fetch_add(bytes, std::memory_order_relaxed);
    return pages;
}

void Unmap_Huge_Pages(void* pages, std::size_t bytes) {
    g_mapped.fetch_sub(bytes, std::memory_order_relaxed);
#if defined(__linux__)
    munmap(pages, bytes);
#else
    (void)bytes;
    std::free(pages);
#endif
}

void Advise_Huge_Pages(void* memory, std::size_t bytes) {
#if defined(__linux__)
    const auto at = reinterpret_cast<std::uintptr_t>(memory);
    // from rounds up and to rounds down, so only whole pages inside are advised: 0x1000 plus
    // 0x400000 bytes gives one page.
    const std::uintptr_t from = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t to = (at + bytes) & ~std::uintptr_t(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

std::size_t Huge_Pages_Mapped() {
    return g_mapped.load(std::memory_order_relaxed);
}

void Fail_Huge_Pages_After(long maps) {
    g_mapsBeforeFailing.store(maps < 0 ? -1 : maps, std::memory_order_relaxed);
}

void Share_Heap_Under_Address_Limit() {
#if defined(__linux__) && defined(__GLIBC__)
    rlimit limit{};
    // One arena only when the soft RLIMIT_AS is finite.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace qvn
