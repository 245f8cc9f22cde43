/*
 * Turns an inventory result code into a short German text with one switch. Each text is a string
 * literal, so the pointer stays valid for the whole run and must not be freed. The parameter is a
 * plain integer, so values outside the enum are accepted and give "?".
 */
#include "world/inventory_result.hpp"

namespace orvane::game {

const char* inventory_result_text(std::int32_t result) {
    switch (result) {
        case inventory_ok:
            return "ok";
        case inventory_not_found:
            return "nicht gefunden";
        case inventory_cursor_busy:
            return "Zeiger belegt";
        case inventory_cursor_empty:
            return "Zeiger leer";
        case inventory_no_room:
            return "kein Platz";
        case inventory_area_taken:
            return "Fläche belegt";
        case inventory_wrong_slot:
            return "falscher Platz";
        case inventory_wrong_class:
            return "falsche Klasse";
        case inventory_level_too_low:
            return "Stufe zu niedrig";
        case inventory_attribute_too_low:
            return "Attribut zu niedrig";
        case inventory_skill_missing:
            return "Fertigkeit fehlt";
        default:
            return "?";
    }
}

}  // namespace orvane::game
