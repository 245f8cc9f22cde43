#pragma once
// The save readers' and writers' error: a std::runtime_error with the message as it stands.
#include <stdexcept>
#include <string>

namespace orvane {

[[noreturn]] inline void save_fail(const std::string& text) { throw std::runtime_error(text); }

}  // namespace orvane
