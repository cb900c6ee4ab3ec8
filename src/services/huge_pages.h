#pragma once

// Memory in whole huge pages: runs that the system can back by 2 MiB pages,
// so that touching them costs one fault a page instead of five hundred. For
// large buffers that are filled soon after they are taken.

#include <cstddef>

namespace qvn {

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// bytes (a multiple of kHugePage) aligned to kHugePage; throws std::bad_alloc.
void* Map_Huge_Pages(std::size_t bytes);
// Gives back what Map_Huge_Pages gave, with the same size.
void Unmap_Huge_Pages(void* pages, std::size_t bytes);

// Asks that the whole huge pages inside [memory, memory + bytes), memory
// taken elsewhere and not touched yet, be backed by huge pages when they are
// touched; the system may decline, which changes nothing but the cost.
void Advise_Huge_Pages(void* memory, std::size_t bytes);

// The bytes mapped by Map_Huge_Pages and not given back yet.
std::size_t Huge_Pages_Mapped();

// Start-up, before any other thread runs: under a limit on the address space
// (ulimit -v), every thread allocates from the C library's main heap. Each
// heap the library makes for a further thread reserves 64 MiB of address
// space; once a limit leaves no room for one, that thread's every small
// allocation becomes a mapping of its own, and a conversion of seconds takes
// minutes or fails on whichever thread came last. Without a limit nothing
// changes.
void Share_Heap_Under_Address_Limit();

// For tests: after the next maps mappings (on any thread) every further one
// fails as if memory had run out, until this is called again; a negative
// maps ends the failing. Memory running out cannot be staged any other way on
// a machine whose memory and address space are unknown.
void Fail_Huge_Pages_After(long maps);

} // namespace qvn
