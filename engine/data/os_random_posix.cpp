/*
 * Fills a buffer from getrandom, and switches to /dev/urandom for the bytes still open when the
 * kernel answers ENOSYS. Both loops continue after short reads and interrupted calls. Other
 * failures throw, so a normal return means that all n bytes were written.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "data/os_random.hpp"

namespace orvane {

namespace {

[[noreturn]] void unreadable(int error) {
    throw std::runtime_error("Zufallsquelle des Systems nicht lesbar (Fehler " + std::to_string(error) + ")");
}

// Kernels without getrandom still have the device.
void read_urandom(std::uint8_t* out, std::size_t n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) unreadable(errno);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, out + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Saved before close, which may change errno. A read of 0 bytes sets no errno, so EIO
            // is reported for it.
            const int error = got < 0 ? errno : EIO;
            ::close(fd);
            unreadable(error);
        }
        done += std::size_t(got);
    }
    ::close(fd);
}

}  // namespace

void os_random_fill(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // getrandom blocks only until the kernel's pool was first seeded.
        const ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSYS) return read_urandom(out + done, n - done);
            unreadable(errno);
        }
        done += std::size_t(got);
    }
}

}  // namespace orvane
