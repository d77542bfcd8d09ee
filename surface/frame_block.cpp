#include "surface/frame_block.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#define KOVA_HUGE_PAGES 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KOVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KOVA_HUGE_PAGES) && defined(KOVA_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace {

#if defined(KOVA_HUGE_PAGES)
// Whole huge pages for `bytes`; 0 when the rounding would overflow.
size_t HugePagesFor(size_t bytes)
{
    size_t mask = FRAME_BLOCK_HUGE_PAGE - 1;
    return bytes > SIZE_MAX - mask ? 0 : (bytes + mask) & ~mask;
}

// Anonymous mappings come zero-filled and take memory only where they are written, as a large
// calloc does. One huge page more is mapped than needed and cut off again around the aligned part.
unsigned char* MapHugePages(size_t bytes)
{
    size_t size = HugePagesFor(bytes);
    if (size == 0 || size > SIZE_MAX - FRAME_BLOCK_HUGE_PAGE)
        return nullptr;
    size_t mapped = size + FRAME_BLOCK_HUGE_PAGE;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(at);
    uintptr_t aligned = (start + FRAME_BLOCK_HUGE_PAGE - 1) & ~(FRAME_BLOCK_HUGE_PAGE - 1);
    if (aligned > start)
        munmap(at, aligned - start);
    if (start + mapped > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), start + mapped - (aligned + size));
    unsigned char* block = reinterpret_cast<unsigned char*>(aligned);
#if defined(KOVA_ADDRESS_SANITIZER)
    // The sanitizer's own allocator may have held these addresses before and left its marks on
    // them; mapped anew they are this block's, every byte.
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
    // Without huge pages the block still serves, page by page.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}
#endif

}  // namespace

unsigned char* AllocateFrameBlock(size_t bytes)
{
#if defined(KOVA_HUGE_PAGES)
    // Without a mapping of its own such a block cannot be had from the heap either.
    if (bytes >= FRAME_BLOCK_HUGE_PAGE)
        return MapHugePages(bytes);
#endif
    return static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
}

void FreeFrameBlock(unsigned char* block, size_t bytes)
{
    if (!block)
        return;
#if defined(KOVA_HUGE_PAGES)
    if (bytes >= FRAME_BLOCK_HUGE_PAGE) {
        munmap(block, HugePagesFor(bytes));
        return;
    }
#endif
    (void)bytes;
    std::free(block);
}
