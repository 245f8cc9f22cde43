// Runs a fuzz target's inputs as libFuzzer does when it is given files: the target's initializer
// sees every argument, then each file named is one input, in the order given. Options (-name=value)
// are left to the target. The release build links the timing target with this, so that it is
// built and checked with the engine's own compiler and optimisation; the fuzzing itself needs
// libFuzzer (the fuzz-timing preset).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++ran;
    }
    std::fprintf(stderr, "replay: %d inputs run\n", ran);
    // exit, not return, so that the target's exit handlers run as they do under libFuzzer.
    std::exit(0);
}
