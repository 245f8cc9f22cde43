// The rule tables of bin/ (Balance.bin, World.bin, sets.bin, ...); the first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/balance_tables.hpp"

// The rest of the input goes to the chosen reader as a whole file. The results are dropped, so a
// reader may refuse bad input only by throwing something derived from std::exception; any other
// way out ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With no input there is no byte to pick a reader, and size - 1 would wrap to a huge length.
    if (size < 1) return 0;
    const orvane::ByteView file(data + 1, size - 1);
    try {
        // The case numbers follow the bins array in fuzz_seeds.cpp: its index 8, merc.bin, reaches
        // read_point_table, as would byte 18.
        switch (data[0] % 10) {
            case 0:
                (void)orvane::read_balance_bin(file);
                break;
            case 1:
                (void)orvane::read_world_bin(file);
                break;
            case 2:
                (void)orvane::read_world2_bin(file);
                break;
            case 3:
                (void)orvane::read_sets_bin(file);
                break;
            case 4:
                (void)orvane::read_wpmod_bin(file);
                break;
            case 5:
                (void)orvane::read_wea_bin(file);
                break;
            case 6:
                (void)orvane::read_treppe_bin(file);
                break;
            case 7:
                (void)orvane::read_static_map_bin(file);
                break;
            case 8:
                (void)orvane::read_point_table(file);
                break;
            default:
                (void)orvane::read_rust_bin(file);
                break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
