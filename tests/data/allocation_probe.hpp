/*
 * Watches malloc through a sanitizer hook: while a probe lives, the hook raises a shared maximum,
 * which largest_allocation() reads. The flag and the maximum are static, so probes must not
 * overlap: a second one resets the figure of the first, and its end stops both. available() has to
 * be called before measuring, since it installs the hook.
 */
#pragma once

// Records the largest single heap allocation made while a probe is active. Needs the
// address sanitizer's allocation hooks; elsewhere available() is false and nothing is seen.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace orvane::test {

class AllocationProbe {
public:
    AllocationProbe() {
        // Reset comes first: once the flag is set, another thread's allocation may already count,
        // and a later reset would lose it.
        largest().store(0);
        active().store(true);
    }
    ~AllocationProbe() { active().store(false); }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool available() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
        return installed;
#else
        return false;
#endif
    }
    std::size_t largest_allocation() const { return largest().load(); }

private:
    static std::atomic<bool>& active() {
        static std::atomic<bool> a{false};
        return a;
    }
    static std::atomic<std::size_t>& largest() {
        static std::atomic<std::size_t> l{0};
        return l;
    }
    static void on_malloc(const volatile void*, std::size_t size) {
        if (!active().load()) return;
        std::size_t seen = largest().load();
        // A failed exchange reloads seen, so the loop ends once size is stored or another thread
        // has stored at least as much.
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void on_free(const volatile void*) {}
};

}  // namespace orvane::test
