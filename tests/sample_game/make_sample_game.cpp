// make_sample_game DIR: writes the synthetic sample game into DIR.
#include <cstdio>
#include <exception>

#include "sample_game/sample_game.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_game DIR\n");
        return 2;
    }
    try {
        orvane::sample::write_sample_game(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
