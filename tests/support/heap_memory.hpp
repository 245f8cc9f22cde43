#pragma once

namespace orvane::test {

// Keeps the memory the heap has taken from the system instead of handing it back after each large
// free, so that work run again and again faults its pages in once. What a page fault costs depends
// on the machine's other work, and a growth read in this thread's time must not count it: a reader
// of many short items at 256n, whose heap was trimmed after every run, read x1.5 on a quiet core and
// x5.7 on one a build shared. Where the heap is not the C library's (a sanitizer's), nothing changes.
void keep_heap_memory();

}  // namespace orvane::test
