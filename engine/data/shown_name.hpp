#pragma once

#include <string>
#include <string_view>

namespace orvane {

// A name from outside (a file, an archive entry, a mod, an archive, a folder) as every message and
// log line shows it: control characters (below 0x20, DEL, U+0080 to U+009F) and bytes that are no
// well-formed UTF-8 become \xHH, one per byte. A NUL then cannot cut the text where it is shown, a
// line break cannot forge a line, and every build shows the same bytes. Other names pass unchanged.
std::string shown_name(std::string_view name);

// True when every byte of text belongs to a well-formed UTF-8 character.
bool is_well_formed_utf8(std::string_view text);

}  // namespace orvane
