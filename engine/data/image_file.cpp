/*
 * Tells PNG from TGA by the file's first bytes, either to read just the picture size or to decode
 * the whole file. The probe answers every standard exception with false, while the loader lets
 * errors out. Both treat whatever lacks the PNG signature as TGA.
 */
#include "data/image_file.hpp"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/shown_name.hpp"

namespace orvane {

void image_error(const std::string& format, const std::string& message) {
    if (message.empty()) throw std::runtime_error(format);
    throw std::runtime_error(format + ": " + message);
}

namespace {

bool is_png(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, png_signature, 8) == 0;
}

}  // namespace

bool probe_image_size(const std::string& path, std::int32_t* width, std::int32_t* height) {
    try {
        const FileReader file(path);
        // 32 bytes cover both headers: the PNG size ends at byte 24, the TGA header at 18.
        const std::vector<std::uint8_t> head = file.read_up_to(0, 32);
        const ByteView view(head);
        const std::uint8_t* b = head.data();
        std::int32_t w = 0;
        std::int32_t h = 0;
        if (is_png(b, head.size())) {
            if (head.size() < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
            w = static_cast<std::int32_t>(read_be32(view, 16));
            h = static_cast<std::int32_t>(read_be32(view, 20));
        } else {
            if (head.size() < 18) return false;
            const unsigned type = view.read<std::uint8_t>(2);
            // TGA has no signature at its start, so the image type is the test: colour-mapped,
            // true-colour or grey, plain (1 to 3) or run-length coded (9 to 11).
            if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
            w = view.read<std::uint16_t>(12);
            h = view.read<std::uint16_t>(14);
        }
        // Also catches PNG sides above the signed 32-bit range, which the casts turn negative.
        if (w <= 0 || h <= 0) return false;
        // Written only on success; a caller may pass null for a side it does not need.
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Image load_image_file(const std::string& path) {
    // Stays outside the try, so a read error is passed on without the path being put in front
    // here.
    const std::vector<std::uint8_t> bytes = read_file(path);
    try {
        if (is_png(bytes.data(), bytes.size())) return decode_png(bytes.data(), bytes.size());
        return decode_tga(bytes.data(), bytes.size());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(shown_name(path) + ": " + e.what());
    }
}

}  // namespace orvane
