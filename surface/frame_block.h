// The zero-filled block of a surface's rows. A tick reaches nearly every page of a frame, and on
// a machine whose caches do not outlive the wait between ticks every page costs a walk of the page
// tables: so on Linux a block of a huge page or more is mapped on its own, aligned to huge pages
// and offered to the kernel for them (transparent huge pages, which the kernel then gives where it
// is set to "always" or "madvise"); a mapping refused is a block refused, as the heap would
// refuse it too. Smaller blocks, and every block elsewhere, come from the heap.
#ifndef KOVA_SURFACE_FRAME_BLOCK_H
#define KOVA_SURFACE_FRAME_BLOCK_H

#include <cstddef>

// The size of a huge page on the platforms that get them here.
const size_t FRAME_BLOCK_HUGE_PAGE = static_cast<size_t>(2) << 20;

// `bytes` of zeros (at least one byte), or null without the memory. Freed by FreeFrameBlock,
// given the same size.
unsigned char* AllocateFrameBlock(size_t bytes);
void FreeFrameBlock(unsigned char* block, size_t bytes);

#endif
