#include "support/heap_memory.hpp"

namespace orvane::test {

// The Windows heap keeps what it has committed; the growth tests that call this run natively.
void keep_heap_memory() {}

}  // namespace orvane::test
