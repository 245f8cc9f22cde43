/*
 * Connects the fight to the player's screen and speakers: it finds the creature under a screen
 * point, draws floating damage numbers and plays the sounds of fight events. Numbers and stereo
 * panning use the same projection, in which world x minus y gives the horizontal position relative
 * to the camera. The drawing and sound passes do nothing without a hero, whose level filters the
 * numbers and whose position sets the loudness. FightFeedback keeps the random seed for sound
 * variants and a record of what was last played.
 */
#include "shell/fight_feedback.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/music_director.hpp"
#include "audio/sound_bank.hpp"
#include "render/gui_painter.hpp"
#include "shell/world_scale.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"
#include "world/lcg.hpp"

namespace orvane {

// Among the boxes containing the point, edges included, the greatest anchor_y wins, and on a tie
// the earlier hit stays. A hit becomes best only once accepts agrees, so a refused creature at
// anchor 260 does not hide an accepted one at 200. Returns 0 for no match.
std::uint32_t front_creature_hit(const std::vector<scene::ActorHit>& hits, float x, float y,
                                 const std::function<bool(std::uint32_t)>& accepts) {
    const scene::ActorHit* best = nullptr;
    for (const scene::ActorHit& hit : hits) {
        if (hit.kind != 1 || x < hit.min_x || x > hit.max_x || y < hit.min_y || y > hit.max_y) continue;
        if (best != nullptr && hit.anchor_y <= best->anchor_y) continue;
        if (!accepts(hit.id)) continue;
        best = &hit;
    }
    return best != nullptr ? best->id : 0;
}

std::uint32_t attack_target_at(game::GameSession& game, const std::vector<scene::ActorHit>& hits,
                               const WorldCamera& camera, float x, float y) {
    game::CreatureAi* ai = game.creature_ai.get();
    if (ai == nullptr) return 0;
    const std::uint32_t id = front_creature_hit(hits, x, y, [ai](std::uint32_t id) {
        // Larger ids would not fit the signed id that can_attack takes, so they are refused before
        // the cast.
        return id <= 0x7FFFFFFFu && ai->can_attack(static_cast<std::int32_t>(id));
    });
    if (id != 0) return id;
    if (game.hero_motion == nullptr) return 0;
    // Fallback for when no attackable creature's box contains the point; a result of zero or less
    // becomes 0, meaning no target.
    const std::int32_t picked = ai->creature_at_screen_point(camera, x, y);
    return picked > 0 ? static_cast<std::uint32_t>(picked) : 0;
}

float damage_number_fade(double age) {
    // Full strength up to age 0.7, then a linear fade that ends at 1.8; age 1.25 gives 1 - 0.55 /
    // 1.1 = 0.5. The negated test also gives a NaN age full strength.
    if (!(age > 0.7)) return 1.0f;
    return static_cast<float>(std::clamp(1.0 - (age - 0.7) / 1.1, 0.0, 1.0));
}

DamageNumberLook damage_number_look(const game::DamageNumber& entry, const WorldCamera& camera) {
    DamageNumberLook look;
    const double zoom = camera.zoom;
    look.x = ((entry.x - entry.y) * 48.0 / cell_units - camera.x) * zoom + camera.width / 2.0 + 18.0 * zoom;
    // Height and age are both subtracted, so the number climbs as it ages: by 30 times zoom per
    // unit of age, or 60 at zoom 2 and age 1.
    look.y = ((entry.x + entry.y) * 24.0 / cell_units - camera.y) * zoom + camera.height / 2.0 -
             (entry.z + 110.0) * height_scale * zoom - entry.age * 30.0 * zoom;
    look.fade = damage_number_fade(entry.age);
    look.colour = entry.kind != 0 ? 0xFFFFFF00u : 0xFFFF0000u;
    return look;
}

std::size_t draw_damage_numbers(GuiPainter& painter, game::GameSession& game, const WorldCamera& camera) {
    const game::CreatureAi* ai = game.creature_ai.get();
    const game::HeroMotion* hero = game.hero_motion.get();
    if (ai == nullptr || hero == nullptr) return 0;
    TextStyle style = text_style_large();
    style.outline = 0xFF000000u;
    std::size_t drawn = 0;
    for (const game::DamageNumber& entry : ai->damage_numbers()) {
        if (entry.level != hero->level) continue;
        const DamageNumberLook look = damage_number_look(entry, camera);
        // A fully faded entry is neither drawn nor counted, but it stays in the creature AI's
        // list.
        if (look.fade <= 0.0f) continue;
        // The look is in camera pixels, while the painter takes virtual coordinates.
        const VirtualPoint at = painter.screen.to_virtual(static_cast<float>(look.x), static_cast<float>(look.y));
        style.colour = look.colour;
        painter.draw_text(std::to_string(entry.amount), style, at.x, at.y, 0, look.fade, 4);
        ++drawn;
    }
    return drawn;
}

EventSoundPlacement event_sound_placement(double event_x, double event_y, double hero_x, double hero_y,
                                          const WorldCamera& camera) {
    EventSoundPlacement p;
    const double d = std::hypot(event_x - hero_x, event_y - hero_y);
    // Written as a negation so that a NaN distance counts as out of range.
    if (!(d <= event_sound_range)) return p;
    p.heard = true;
    // Falls linearly from 0.8 at the hero to 0 at the edge of the range; halfway gives 0.4.
    p.volume = static_cast<float>((1.0 - d / event_sound_range) * 0.8);
    const double half_width = camera.width / 2.0;
    if (half_width > 0.0) {
        // Panning is measured from the camera's centre, not from the hero. In a view 1920 wide, an
        // event 480 pixels right of centre gives 480 / 960 = 0.5.
        const double pan = ((event_x - event_y) * 48.0 / cell_units - camera.x) * camera.zoom / half_width;
        // A camera without a finite zoom or centre leaves the sound in the middle.
        if (std::isfinite(pan)) p.pan = static_cast<float>(std::clamp(pan, -1.0, 1.0));
    }
    return p;
}

std::size_t FightFeedback::play_event_sounds(game::GameSession& game, const std::vector<game::FightEvent>& events,
                                             const WorldCamera& camera, MusicDirector& music, const SoundBank* bank) {
    const game::HeroMotion* hero = game.hero_motion.get();
    if (bank == nullptr || hero == nullptr) return 0;
    std::size_t played = 0;
    for (const game::FightEvent& e : events) {
        if (e.sound == 0 || e.flags < 0) continue;
        // The draw comes before the lookup and the range test, so an event too far away to be
        // heard still uses one. Events skipped above use none.
        const std::int32_t variant = game::lcg_draw(seed);
        const std::uint16_t sound =
            bank->profile_sound(static_cast<std::uint32_t>(e.sound), static_cast<std::uint32_t>(e.flags),
                                static_cast<std::uint32_t>(variant));
        // A sound of 0 means the bank has nothing to play for this event.
        if (sound == 0) continue;
        const EventSoundPlacement placement = event_sound_placement(e.x, e.y, hero->x, hero->y, camera);
        if (!placement.heard) continue;
        music.play_sound(sound, placement.volume, placement.pan);
        ++played;
        // Updated only for sounds handed to the music director, so last_sound and last_placement
        // always describe the same event.
        ++sounds_played;
        last_sound = sound;
        last_placement = placement;
    }
    return played;
}

}  // namespace orvane
