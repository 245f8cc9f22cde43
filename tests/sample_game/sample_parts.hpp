#pragma once

// The parts of the sample game, one function per group of files, each in a file of its own.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::sample {

// Writes bytes as a whole file, creating its folders.
void put_file(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);
void put_text(const std::filesystem::path& file, const std::string& text);

// PAK archives of the game folder (PAK/...).
void write_sample_archives(const std::filesystem::path& game);
// The world folder (World/...).
void write_sample_world(const std::filesystem::path& game);
// The mods folder with load_order.txt and the mods.
void write_sample_mods(const std::filesystem::path& mods);

}  // namespace orvane::sample
