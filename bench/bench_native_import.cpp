// Continuing a native save on a world whose index fills the whole 100 x 100 grid: the sample save
// beside the largest saves the reader takes, one whose sector section is as long as a packed
// section may unpack (32 MiB) and, with "raw", one whose raw sector section fills the largest file
// the reader reads (2 GiB - 1). In the large saves the first 10,000 records have neither flag and
// every later one has its start script run and its creatures stored. Prints the import (the file
// read and decoded) and the apply (the hero, the started sectors and the creature merge) apart,
// in this thread's processor time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_native_saves.hpp"
#include "save/original_save.hpp"
#include "savefile/original_archive.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

// This thread's processor time: a run pinned to a core others use too still reads its own work.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr std::size_t sector_record = 140;
// The first records of a large save have neither flag: every index entry's record is then missing
// from the save's lists, which a search through them pays for in full.
constexpr std::uint32_t plain = 10000;
// The sample writer's sector section without the added records: head, two triggers, the mark and
// count, two records with one entry each, the closing value.
constexpr std::size_t sector_section_base = 264 + 2 * 20 + 8 + 2 * (140 + 76) + 4;

std::uint32_t get32(const std::vector<unsigned char>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void set32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The sample save with its raw sector section grown by `more` records, written to path piece by
// piece so that only the file itself is ever that large.
void write_grown_raw_save(const std::string& path, std::uint32_t more) {
    std::vector<unsigned char> base = sample::native_save_bytes(sample::NativeSaveSpec{});
    const std::uint32_t slots = get32(base, 4);
    std::size_t section = 0;
    std::size_t slot = 0;
    for (std::uint32_t i = 0; i < slots; ++i) {
        if (get32(base, 256 + 12 * i) == 129) {
            section = get32(base, 260 + 12 * i);
            slot = i;
        }
    }
    const std::uint64_t grown = std::uint64_t{more} * sector_record;
    for (std::uint32_t i = 0; i < slots; ++i) {
        const std::uint32_t offset = get32(base, 260 + 12 * i);
        if (get32(base, 256 + 12 * i) != 0 && offset > section) {
            set32(base, 260 + 12 * i, static_cast<std::uint32_t>(offset + grown));
        }
    }
    set32(base, 264 + 12 * slot, static_cast<std::uint32_t>(get32(base, 264 + 12 * slot) + grown));
    const std::size_t count_at = section + 264 + 2 * 20 + 4;
    set32(base, count_at, get32(base, count_at) + more);
    const std::size_t records_end = section + sector_section_base - 4;

    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(base.data(), 1, records_end, f);
    std::vector<unsigned char> chunk(sector_record * 4096, 0);
    for (std::uint32_t written = 0; written < more;) {
        const std::uint32_t n = std::min<std::uint32_t>(more - written, 4096);
        for (std::uint32_t i = 0; i < n; ++i) set32(chunk, sector_record * i, written + i < plain ? 0 : 0xC00);
        std::fwrite(chunk.data(), 1, n * sector_record, f);
        written += n;
    }
    std::fwrite(base.data() + records_end, 1, base.size() - records_end, f);
    std::fclose(f);
}

std::unique_ptr<game::GameSession> started(const GameFiles& files) {
    game::GameSessionOptions o;
    o.start.hero_class = 2;
    auto s = std::make_unique<game::GameSession>(files, o);
    while (!s->advance_start()) {
    }
    // Every sector of the grid in the index, numbered in index order as the game's own is.
    SectorIndex& index = s->sector_store.index;
    for (std::int32_t key = 0; key < sectors_per_side * sectors_per_side; ++key) {
        if (index.grid[static_cast<std::size_t>(key)] >= 0) continue;
        SectorIndexEntry e;
        e.record = static_cast<std::int32_t>(index.entries.size());
        e.x = key % sectors_per_side;
        e.y = key / sectors_per_side;
        index.entries.push_back(e);
    }
    return s;
}

void measure(const GameFiles& files, const char* name, const std::string& path) {
    auto session = started(files);
    const double start = thread_ms();
    OriginalSave save;
    std::size_t file_size = 0;
    {
        const std::vector<std::uint8_t> bytes = read_file(path);
        file_size = bytes.size();
        save = import_original_save(bytes.data(), bytes.size());
    }
    const double import_ms = thread_ms() - start;
    const double apply = thread_ms();
    std::vector<std::string> warnings;
    std::string error;
    const bool ok = apply_imported_save(*session, save, warnings, &error);
    const double apply_ms = thread_ms() - apply;
    std::printf(
        "%s: %zu bytes, %zu started and %zu stored sectors, %zu index entries: import %.1f ms, apply %.1f ms%s%s\n",
        name, file_size, save.world.startedSectors.size(), save.world.storedSectors.size(),
        session->sector_store.index.entries.size(), import_ms, apply_ms, ok ? "" : ", refused: ", error.c_str());
    for (const std::string& w : save.warnings) std::printf("  import: %s\n", w.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    orvane::bench::print_allowed_cores();
    const bool raw = argc > 1 && std::string(argv[1]) == "raw";
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("orvane_bench_native_import_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root);
    install_mods(nullptr);
    sample::write_sample_game(root / "game");
    const GameFiles files((root / "game").string(), (root / "no_mods").string());

    const std::string small = (root / "GAME00.PAK").string();
    write_file(small, [] {
        const std::vector<unsigned char> b = sample::native_save_bytes(sample::NativeSaveSpec{});
        return std::vector<std::uint8_t>(b.begin(), b.end());
    }());
    measure(files, "sample save", small);

    sample::NativeSaveSpec packed;
    packed.more_sectors =
        static_cast<std::uint32_t>((original_max_unpacked_size - sector_section_base) / sector_record);
    packed.plain_sectors = plain;
    packed.pack_sectors = true;
    const std::string largest_packed = (root / "GAME01.PAK").string();
    {
        const std::vector<unsigned char> b = sample::native_save_bytes(packed);
        write_file(largest_packed, std::vector<std::uint8_t>(b.begin(), b.end()));
    }
    measure(files, "32 MiB packed sector section", largest_packed);
    std::filesystem::remove(largest_packed);

    if (raw) {
        // read_file takes files up to 2^31 - 1 bytes.
        const std::size_t base = sample::native_save_bytes(sample::NativeSaveSpec{}).size();
        const auto more = static_cast<std::uint32_t>((0x7FFFFFFFull - base) / sector_record);
        const std::string largest_raw = (root / "GAME02.PAK").string();
        write_grown_raw_save(largest_raw, more);
        measure(files, "largest file, raw sector section", largest_raw);
        std::filesystem::remove(largest_raw);
    }
    std::filesystem::remove_all(root);
    return 0;
}
