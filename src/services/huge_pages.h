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

} // namespace qvn
