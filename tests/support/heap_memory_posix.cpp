#include <malloc.h>

#include "support/heap_memory.hpp"

namespace orvane::test {

void keep_heap_memory() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The largest block the heap may serve itself at both widths; larger ones are mapped apart.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
}

}  // namespace orvane::test
