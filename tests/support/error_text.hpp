#pragma once

#include <exception>
#include <string>

namespace orvane::test {

// The message of the exception of type E that f throws, or "(no error)".
template <typename E = std::exception, typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace orvane::test
