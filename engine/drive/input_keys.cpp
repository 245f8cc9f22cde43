/*
 * Maps key names to the flags of FrameInput through one table, which both the name check and the
 * key press search, so a name that passes the check can also be pressed.
 */
#include "drive/input_keys.hpp"

#include <cstddef>

namespace orvane {

namespace {

struct KeyFlag {
    const char* name;
    bool FrameInput::*flag;
};

constexpr KeyFlag key_flags[] = {
    {"esc", &FrameInput::escape},  {"enter", &FrameInput::enter},
    {"space", &FrameInput::space}, {"up", &FrameInput::up},
    {"down", &FrameInput::down},   {"left", &FrameInput::left},
    {"right", &FrameInput::right}, {"i", &FrameInput::i},
    {"c", &FrameInput::c},         {"backspace", &FrameInput::backspace},
    {"delete", &FrameInput::del},
};

// Exact, case-sensitive match; the result points into the static table and stays valid.
const KeyFlag* find_key(const std::string& name) {
    for (const KeyFlag& k : key_flags) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

}  // namespace

bool is_key_name(const std::string& name) { return find_key(name) != nullptr; }

bool press_named_key(FrameInput& input, const std::string& name) {
    const KeyFlag* key = find_key(name);
    if (key == nullptr) return false;
    // Only ever sets a flag, so several keys can be pressed in the same input.
    input.*(key->flag) = true;
    return true;
}

}  // namespace orvane
