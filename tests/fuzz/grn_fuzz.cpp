// GRN models and motions: the parse, a skinned model built from it, and a second file posed as
// its motion.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "fuzz_support.hpp"
#include "render/grn_file.hpp"
#include "render/skinned_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvane::fuzz::split_parts(data, size, 2);
    try {
        orvane::GrnFile file = orvane::parse_grn(orvane::ByteView(parts[0].data(), parts[0].size()));
        orvane::SkinnedModel model(std::move(file), 1.0f);
        model.pose_at(0.25f);
        (void)model.lowest_point();
        if (parts.size() > 1) {
            auto motion = std::make_shared<const orvane::GrnFile>(
                orvane::parse_grn(orvane::ByteView(parts[1].data(), parts[1].size())));
            model.set_motion(motion);
            model.pose_at(0.5f);
            model.pose_blended(motion, 0.1f, 0.6f, 0.5f);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
