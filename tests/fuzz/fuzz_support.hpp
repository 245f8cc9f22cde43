#pragma once

// What the fuzz targets share: a scratch folder for the readers that take a path, and inputs
// cut into several files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::fuzz {

// Separates the files of one input; fuzz_seeds joins seed files with it.
inline constexpr char part_marker[] = "FUZZPART";

// This process's own folder below TMPDIR, removed at exit.
const std::string& scratch_folder();

// Writes bytes as scratch_folder()/name (creating its folders) and returns the path.
std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string write_scratch(const std::string& name, std::span<const std::uint8_t> bytes);

// Cuts data at every part_marker into at most max_parts pieces (the last keeps the rest).
std::vector<std::span<const std::uint8_t>> split_parts(const std::uint8_t* data, std::size_t size,
                                                       std::size_t max_parts);

// The inverse, for seeds.
std::vector<std::uint8_t> join_parts(const std::vector<std::vector<std::uint8_t>>& parts);

// The readers' own limits allow pictures and tables of hundreds of megabytes; the fuzzer's
// memory limit would report those as faults. Inputs that announce more are skipped by the
// targets that call this with a reader's announced size.
inline constexpr std::uint64_t announced_limit = 64u << 20;

}  // namespace orvane::fuzz
