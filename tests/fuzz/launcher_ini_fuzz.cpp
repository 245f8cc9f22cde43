// launcher.ini, read and written back.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "launcher/launcher_ini.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The parsed result is formatted and parsed again, so the parser also meets the
        // formatter's own text. The two results are not compared.
        const orvane::LauncherIni ini =
            orvane::parse_launcher_ini(std::string(reinterpret_cast<const char*>(data), size));
        (void)orvane::parse_launcher_ini(orvane::format_launcher_ini(ini));
    } catch (const std::exception&) {
    }
    return 0;
}
