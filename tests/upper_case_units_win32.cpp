// Writes, on standard output, the upper-case form of every UTF-16 unit as this system gives it,
// each unit on its own (a file system compares names unit by unit): the data behind
// launcher/upper_case_units.inc and the launcher's name fold. Three calls are asked and must
// agree: LCMapStringEx (invariant locale, LCMAP_UPPERCASE, the call the launcher makes),
// RtlUpcaseUnicodeChar and CharUpperBuffW. A unit where they differ is listed on standard error
// and ends the program with 1.
//
// Output: lines "{first, last, step, target}," for the units first, first + step, ... last, which
// map to target, target + step, ...; a unit on no line maps to itself.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

namespace {

using Upcase = WCHAR(NTAPI*)(WCHAR);

struct Run {
    unsigned first, last, step, target;
};

// Greedy runs: from the lowest unit not yet listed, units one apart (or else two apart) that keep
// its offset.
std::vector<Run> runs_of(const std::vector<unsigned>& upper) {
    std::vector<Run> runs;
    std::vector<bool> listed(0x10000, false);
    for (unsigned u = 0; u < 0x10000; ++u) {
        if (upper[u] == u || listed[u]) continue;
        const unsigned offset = upper[u] - u;  // modulo 2^32, like the test's arithmetic
        auto fits = [&](unsigned v) { return v < 0x10000 && !listed[v] && upper[v] != v && upper[v] - v == offset; };
        Run run{u, u, fits(u + 1) ? 1u : fits(u + 2) ? 2u : 1u, upper[u]};
        while (fits(run.last + run.step)) run.last += run.step;
        for (unsigned v = run.first; v <= run.last; v += run.step) listed[v] = true;
        runs.push_back(run);
    }
    return runs;
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    auto rtl_upcase = reinterpret_cast<Upcase>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    if (!rtl_upcase) {
        std::fprintf(stderr, "ntdll.dll has no RtlUpcaseUnicodeChar\n");
        return 2;
    }
    std::vector<unsigned> upper(0x10000);
    int disagree = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
        const WCHAR unit = static_cast<WCHAR>(u);
        WCHAR mapped = unit;
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &unit, 1, &mapped, 1, nullptr, nullptr, 0) != 1) {
            std::fprintf(stderr, "LCMapStringEx fails on U+%04X\n", u);
            return 2;
        }
        const WCHAR rtl = rtl_upcase(unit);
        WCHAR buffered = unit;
        CharUpperBuffW(&buffered, 1);
        if (rtl != mapped || buffered != mapped) {
            std::fprintf(stderr, "U+%04X: LCMapStringEx U+%04X, RtlUpcaseUnicodeChar U+%04X, CharUpperBuffW U+%04X\n",
                         u, static_cast<unsigned>(mapped), static_cast<unsigned>(rtl), static_cast<unsigned>(buffered));
            ++disagree;
        }
        upper[u] = mapped;
    }
    unsigned mapped_units = 0;
    for (unsigned u = 0; u < 0x10000; ++u) mapped_units += upper[u] != u;
    const std::vector<Run> runs = runs_of(upper);
    std::printf(
        "// The upper-case form of every UTF-16 unit as the Windows calls give it, unit by unit\n"
        "// (LCMapStringEx, invariant locale, LCMAP_UPPERCASE; RtlUpcaseUnicodeChar and CharUpperBuffW\n"
        "// agree). Written by the win64 build's tests/upper_case_units.exe:\n"
        "//   tools/wine-run build/win64/tests/upper_case_units.exe >launcher/upper_case_units.inc\n"
        "// {first, last, step, target}: the units first, first + step, ... last map to target,\n"
        "// target + step, ...; a unit on no line maps to itself. %u units map, in %u runs.\n",
        mapped_units, static_cast<unsigned>(runs.size()));
    for (const Run& r : runs) std::printf("{0x%04X, 0x%04X, %u, 0x%04X},\n", r.first, r.last, r.step, r.target);
    std::fflush(stdout);
    std::fprintf(stderr, "%u units map, in %u runs; %d units where the three calls differ\n", mapped_units,
                 static_cast<unsigned>(runs.size()), disagree);
    return disagree ? 1 : 0;
}
