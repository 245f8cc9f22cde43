#pragma once

// What the script host of a running game forwards to the interaction layer: dialog composing,
// quest book events, engine commands and the conditions only that layer knows.

#include <cstdint>
#include <string>

#include "script/script_host.hpp"
#include "script/script_record.hpp"

namespace orvane::game {

class ScriptHooks {
public:
    virtual ~ScriptHooks() = default;

    virtual void dialog_text(const std::string& text, bool append, const script::CallContext& ctx) = 0;
    virtual void dialog_button(const std::string& caption, const std::string& function,
                               const script::CallContext& ctx) = 0;
    virtual void queue_dialog(const std::string& name, const script::CallContext& ctx) = 0;
    virtual void close_dialog(const script::CallContext& ctx) = 0;
    virtual void dialog_sound(const std::string& name, const script::CallContext& ctx) = 0;
    virtual void quest_text(std::int32_t quest, std::int32_t kind, const std::string& text) = 0;
    virtual void quest_state(std::int32_t quest, std::int32_t state) = 0;
    // True when the record was handled.
    virtual bool game_command(const script::ScriptRecord& record, const script::CallContext& ctx) = 0;
    // 1 true, 0 false, -1 a condition this receiver does not know.
    virtual std::int32_t test_condition(const script::ScriptArgument& condition, const script::CallContext& ctx) = 0;
    // The bytes of what the scripts made this receiver keep (script memory counts them).
    virtual std::uint64_t kept_bytes() const { return 0; }
};

}  // namespace orvane::game
