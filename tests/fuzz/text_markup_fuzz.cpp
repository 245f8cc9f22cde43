// The colour tags of shown texts as the text layout reads them: every tag of the input parsed in
// turn, and the text without its tags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/text_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '<') {
            ++pos;
            continue;
        }
        const std::size_t before = pos;
        (void)orvane::parse_tag(text, pos);
        if (pos <= before || pos > text.size()) std::abort();  // a tag always moves on, never past the end
    }
    const std::string plain = orvane::strip_markup(text);
    if (plain.size() > text.size()) std::abort();
    return 0;
}
