#pragma once

#include <cstdint>
#include <functional>

#include "interact/item_sink.hpp"
#include "world/hero.hpp"

namespace orvane::hud {

// Hands picked-up items and gold to the hero of the running game. The hero is asked for at
// each call because the game builds it only during its start.
class HeroItemSink : public interact::ItemSink {
public:
    using HeroSource = std::function<game::Hero*()>;

    explicit HeroItemSink(HeroSource hero);

    bool receive_item(const interact::LootItem& item) override;
    void receive_gold(std::int64_t amount) override;

private:
    HeroSource hero_;
};

}  // namespace orvane::hud
