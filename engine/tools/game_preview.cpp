#include "tools/game_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/bmp_image.hpp"
#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/equipment_parts.hpp"
#include "render/grn_file.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/skinned_model.hpp"
#include "render/texture_atlas.hpp"
#include "savefile/hero_file.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_tree.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"
#include "tools/test_script.hpp"
#include "world/actor_draw_item.hpp"
#include "world/actor_scene.hpp"
#include "world/cell_grid.hpp"
#include "world/creature_types.hpp"
#include "world/hero_motion.hpp"
#include "world/hero_template.hpp"
#include "world/population.hpp"
#include "world/saturate_cast.hpp"
#include "world/sector_store.hpp"
#include "world/world_archives.hpp"
#include "world/world_streamer.hpp"
#include "world/world_view.hpp"

namespace orvane {

namespace {

constexpr double cell_units = 53.66563;
constexpr double height_scale = 1.92 * 0.8944271909999159;

std::shared_ptr<const GrnFile> load_slot_motion(const ModelArchive& models, const MdlEntry& entry, int slot) {
    if (slot >= static_cast<int>(entry.motion_slots.size())) return nullptr;
    const std::int32_t number = entry.motion_slots[static_cast<std::size_t>(slot)];
    if (number <= 0) return nullptr;  // 0: the slot names no motion
    const int index = models.motion_entry_index(static_cast<std::uint32_t>(number));
    if (index <= 0) return nullptr;
    const std::string& name = models.entry(static_cast<std::uint32_t>(index)).name;
    log_line("Bewegung Platz %d: %s", slot, name.c_str());
    try {
        const std::vector<std::uint8_t> bytes = models.read_entry(static_cast<std::uint32_t>(index));
        return std::make_shared<const GrnFile>(parse_grn(ByteView(bytes)));
    } catch (const std::exception& e) {
        // The hero stands unanimated in that state rather than the view failing.
        log_line("Bewegung %s: %s", name.c_str(), e.what());
        return nullptr;
    }
}

// Collects the creatures the sector functions place; everything else they do is ignored.
class CreatureCollector : public game::StartHost {
public:
    void create_creature(const script::CreatureRequest& request, const script::CallContext&) override {
        const script::ScriptPosition& p = request.position;
        if (!p.valid || p.world_point || request.type < 1 || !game_preview_cell_valid(p.x, p.y, 0)) return;
        game::CreatureRecord c;
        c.id = 100 + static_cast<std::uint32_t>(creatures.size());
        c.name = request.name;
        c.type = request.type;
        c.equipment = request.equipment;
        c.x = c.home_x = (p.x + 0.5) * cell_units;
        c.y = c.home_y = (p.y + 0.5) * cell_units;
        c.level = c.home_level = std::clamp(p.level, 0, 15);
        const std::int32_t direction = request.direction >= 0 ? request.direction : next_random() % 361;
        game::facing_from_angle(direction, c.facing_x, c.facing_y);
        c.idle_offset = (next_random() % 1000) / 100.0;
        creatures.push_back(std::move(c));
    }

    std::vector<game::CreatureRecord> creatures;
};

// The creatures of the start as the game places them when it begins there: the Init functions of
// the start's sector and its eight neighbours, then the Enter function of the start's sector.
std::vector<game::CreatureRecord> start_creatures(const GameFiles& files, const std::string& folder,
                                                  std::int32_t cell_x, std::int32_t cell_y) {
    script::ScriptTree tree = script::load_game_script_tree(files, folder);
    CreatureCollector host;
    script::QuestRuntime runtime(tree, host);
    runtime.set_step_budget(200000);
    const auto run = [&](std::int32_t x, std::int32_t y, const char* word) {
        if (x < 0 || x >= 100 || y < 0 || y >= 100) return;
        char name[64];
        std::snprintf(name, sizeof name, "Sector%d%03d%s", x, y, word);
        const int index = tree.tables.find_function(name);
        if (index > 0) runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
    };
    const std::int32_t sx = cell_x / 64;
    const std::int32_t sy = cell_y / 64;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) run(sx + dx, sy + dy, "Init");
    }
    run(sx, sy, "Enter");
    return std::move(host.creatures);
}

// A creature of the preview: where it stands, how it looks and what it wields.
struct PreviewCreature {
    game::CreatureRecord record;
    game::CreatureTypeInfo type;  // its name is the model's
    std::vector<EquipmentPart> parts;
};

// The hero's worn and wielded items: those of the class's template hero file.
EquipmentSlots template_equipment(const GameFiles& files, int number) {
    char name[40];
    std::snprintf(name, sizeof name, "Templates/Hero%02d.ptx", number);
    const HeroFileData hero = load_hero_file(files.require(name));
    EquipmentSlots slots{};
    const std::vector<std::uint32_t>& types = hero.info.equipment_types;
    for (std::size_t i = 0; i < slots.size() && i < types.size(); ++i) slots[i] = types[i];
    return slots;
}

}  // namespace

bool game_preview_cell_valid(std::int32_t x, std::int32_t y, std::int32_t level) {
    return x >= 0 && x <= 6399 && y >= 0 && y <= 6399 && level >= 0 && level <= 15;
}

GamePreviewOptions game_preview_options() {
    GamePreviewOptions o;
    if (const char* v = switch_value("-template")) o.template_number = std::atoi(v);
    if (const char* v = switch_value("-cell")) {
        int x = 0, y = 0;
        if (std::sscanf(v, "%d,%d", &x, &y) == 2) {
            if (game_preview_cell_valid(x, y, 0)) {
                o.has_cell = true;
                o.cell_x = x;
                o.cell_y = y;
            } else {
                log_line("game: Zelle %d,%d außerhalb der Welt, übergangen", x, y);
            }
        }
    }
    if (const char* v = switch_value("-floor")) {
        const int level = std::atoi(v);
        if (level >= 0 && level <= 15) {
            o.has_floor = true;
            o.floor = level;
        } else {
            log_line("game: Ebene %d außerhalb der Welt, übergangen", level);
        }
    }
    o.draw_hero = !has_switch("-no-hero");
    o.draw_creatures = !has_switch("-no-creatures");
    if (const char* v = switch_value("-slots")) o.slots = std::atoi(v);
    o.stream = !has_switch("-no-stream");
    if (const char* v = switch_value("-linear")) o.linear = std::atof(v);
    if (const char* v = switch_value("-zoom")) {
        const double z = std::atof(v);
        if (std::isfinite(z)) {
            o.has_zoom = true;
            o.zoom = std::max(z, 0.25);
        }
    }
    if (const char* v = switch_value("-script")) {
        o.has_script = true;
        o.script = v;
    }
    o.fixed_step = (o.has_script || has_switch("-fixed-step")) && !has_switch("-realtime");
    o.script_input = has_switch("-script-input");
    return o;
}

int run_game_preview(LaunchArgs& args, GameFiles& files) {
    const GamePreviewOptions options = game_preview_options();
    const double load_start = platform::clock_seconds();

    // The world.
    WorldArchives world(files);
    game::SectorStore sectors(files, 48);
    game::CellGrid grid(sectors);

    // The hero and its start cell.
    const game::HeroTemplate hero_template = game::load_hero_template(files, options.template_number);
    log_line("Held: Klasse %u, Laufen %d, GameSpeed %.2f, Takt %.0f -> %.0f Einheiten/s, Takt der Bewegung %.3f",
             hero_template.hero_class, hero_template.raw_run_speed, hero_template.speed_factor,
             hero_template.size_percent, hero_template.run_speed, hero_template.scale);
    const std::string script_path = join_path(files.game_folder, hero_template.script_folder);
    const game::StartPosition start = game::run_start_script(script_path);
    std::int32_t cell_x = start.set ? start.x : 3236;
    std::int32_t cell_y = start.set ? start.y : 2511;
    std::int32_t level = start.set ? start.level : 1;
    log_line("Startskript %s: StartPosition %s (%d, %d, Ebene %d) in %.2f s", script_path.c_str(),
             start.set ? "gefunden" : "fehlt", cell_x, cell_y, level, start.seconds);
    if (options.has_cell) {
        cell_x = options.cell_x;
        cell_y = options.cell_y;
        level = 0;
    }
    if (options.has_floor) level = options.floor;
    game::HeroMotion walker(grid, hero_template.run_speed, hero_template.walk_speed, hero_template.scale, 1.25, false);
    walker.place_at(game::CellPos{cell_x, cell_y, level});

    // The hero's model and motions.
    ModelArchive models(files.require("PAK/models.pak"));
    const int model_index = models.find(hero_template.model_name, true);
    if (model_index < 0) throw std::runtime_error("Modell " + hero_template.model_name + " fehlt in models.pak");
    const MdlEntry& model_entry = models.entry(static_cast<std::uint32_t>(model_index));
    SkinnedModel hero_model(parse_grn(ByteView(models.read_entry(static_cast<std::uint32_t>(model_index)))),
                            model_entry.scale);
    hero_model.world_depth = true;
    const std::shared_ptr<const GrnFile> stand_motion = load_slot_motion(models, model_entry, 1);
    const std::shared_ptr<const GrnFile> walk_motion = load_slot_motion(models, model_entry, 40);

    // What the hero wears and wields, when the game's tables can be read.
    std::unique_ptr<GameData> game_data;
    std::vector<EquipmentPart> parts;
    try {
        game_data = create_game_data(files, load_hero_file);
        parts = equipment_parts(game_data->items, hero_template.hero_class,
                                template_equipment(files, options.template_number));
    } catch (const std::exception& e) {
        log_line("game: Ausrüstung nicht geladen: %s", e.what());
    }
    ModelCache part_cache(&models, 0x4000000u);

    // The creatures around the start, standing where their sectors place them.
    std::vector<PreviewCreature> creatures;
    if (game_data != nullptr) {
        try {
            const std::unique_ptr<game::CreatureTypes> types =
                game::create_creature_types(*game_data, hero_template.speed_factor);
            std::int32_t ready = 0;
            for (game::CreatureRecord& c : start_creatures(files, hero_template.script_folder, cell_x, cell_y)) {
                PreviewCreature p;
                p.type = types->info(static_cast<std::uint32_t>(c.type));
                p.parts = equipment_parts(game_data->items, 0,
                                          pick_wielded_items(game_data->items, game_data->weapons, c.equipment));
                p.record = std::move(c);
                if (part_cache.ensure(p.type.name, 0.0)) ++ready;
                for (const EquipmentPart& part : p.parts) part_cache.ensure(part.model, 0.0);
                creatures.push_back(std::move(p));
            }
            log_line("game: %zu Kreaturen um den Start, %d mit Modell", creatures.size(), ready);
        } catch (const std::exception& e) {
            log_line("game: Kreaturen nicht geladen: %s", e.what());
        }
    }

    ArchiveSet archive_set;
    archive_set.add(world.textures.get());
    std::unique_ptr<TextureArchive> textures03;
    if (const std::string path = files.find("PAK/texture03.pak"); !path.empty()) {
        textures03 = std::make_unique<TextureArchive>(path);
        archive_set.add(textures03.get());
    }

    // The display.
    auto window = std::make_unique<Window>("Orvane Prime (re-orvaneprime): Spiel", args.width, args.height, true);
    DisplayOptions display(args);
    auto renderer = create_renderer(display, *window);
    auto atlas =
        std::make_unique<TextureAtlas>(*renderer, world.textures.get(), std::max(options.slots, 1), 0x4000000u);
    if (textures03 != nullptr) atlas->add_archive(textures03.get());
    std::unique_ptr<game::WorldStreamer> streamer;
    if (options.stream) {
        streamer = std::make_unique<game::WorldStreamer>();
        streamer->start(files);
    }
    auto view = std::make_unique<WorldView>(*renderer, world, sectors, *atlas, streamer.get());
    view->floor_mask = [&walker](std::uint32_t building) { return walker.floor_mask(building); };
    view->linear_zoom = options.linear;
    atlas->reserve_pages(renderer->height() > 1440 ? 10 : 8, 1);
    log_line("Spiel geladen in %.2f s", platform::clock_seconds() - load_start);

    const double start_zoom = options.has_zoom ? options.zoom : std::max(1.0, std::floor(renderer->height() / 1000.0));
    WorldCamera camera;
    camera.zoom = start_zoom;
    scene::actor_anchor(walker.x, walker.y, camera.x, camera.y);
    bool follow = true;

    std::unique_ptr<TestScript> script;
    if (options.has_script) script = std::make_unique<TestScript>(parse_test_script(options.script));

    double simulated = 0.0;
    double previous_wall = 0.0;
    bool shot_taken = false;
    bool quit = false;
    bool pressed = false;
    double press_time = 0.0;
    double repeat = 0.0;
    std::array<bool, 6> latches{};
    std::int32_t frames = 0;
    double window_start = 0.0;
    double sum_ms = 0.0;
    double longest_ms = 0.0;
    std::int32_t window_frames = 0;
    std::int32_t redraw_loads = 0;
    const double loop_start = platform::clock_seconds();

    const auto click = [&](double x, double y) {
        game::CellPos cell;
        if (!game::pick_cell(grid, camera, x, y, walker.level, cell)) return;
        const bool way = walker.walk_to((cell.x + 0.5) * cell_units, (cell.y + 0.5) * cell_units, cell.level, 2);
        log_line("Klick %.0f,%.0f -> Zelle %d,%d Ebene %d: %s (%zu Zellen%s%s)", x, y, cell.x, cell.y, cell.level,
                 way ? "Weg" : "kein Weg", walker.path.size(), walker.straight_walk ? ", gerade" : "",
                 walker.partial_path ? ", Teilweg" : "");
    };

    while (!quit && window->pump()) {
        const double wall = platform::clock_seconds() - loop_start;
        const double frame_ms = (wall - previous_wall) * 1000.0;
        const double dt = options.fixed_step ? 1.0 / 60.0 : std::min(wall - previous_wall, 0.1);
        previous_wall = wall;
        simulated += dt;
        const double clock = options.fixed_step ? simulated : wall;
        if (args.quit_after > 0.0 && clock > args.quit_after) break;
        camera.width = renderer->width();
        camera.height = renderer->height();

        std::vector<std::string> shots;
        bool input = true;
        if (script != nullptr) {
            for (const TestStep& step : script->due(saturate_cast<std::int64_t>(simulated * 1000.0))) {
                const auto& v = step.values;
                switch (step.kind) {
                    case TestStep::click:
                        click(v[0], v[1]);
                        break;
                    case TestStep::cell: {
                        double sx = 0.0, sy = 0.0;
                        game::cell_to_screen(grid, camera, game::saturate_cast<std::int32_t>(v[0]),
                                             game::saturate_cast<std::int32_t>(v[1]), sx, sy);
                        click(sx, sy);
                        break;
                    }
                    case TestStep::walk: {
                        const auto x = game::saturate_cast<std::int32_t>(v[0]);
                        const auto y = game::saturate_cast<std::int32_t>(v[1]);
                        const bool way =
                            walker.walk_to((x + 0.5) * cell_units, (y + 0.5) * cell_units,
                                           step.value_count > 2 ? game::saturate_cast<std::int32_t>(v[2]) : -1, 2);
                        log_line("walk %d,%d: %s", x, y, way ? "Weg" : "kein Weg");
                        break;
                    }
                    case TestStep::hero: {
                        const auto x = game::saturate_cast<std::int32_t>(v[0]);
                        const auto y = game::saturate_cast<std::int32_t>(v[1]);
                        const auto l = step.value_count > 2 ? game::saturate_cast<std::int32_t>(v[2]) : 0;
                        if (game_preview_cell_valid(x, y, l)) {
                            walker.place_at(game::CellPos{x, y, l});
                        } else {
                            log_line("hero %d,%d Ebene %d: außerhalb der Welt", x, y, l);
                        }
                        break;
                    }
                    case TestStep::cam:
                        scene::actor_anchor((v[0] + 0.5) * cell_units, (v[1] + 0.5) * cell_units, camera.x, camera.y);
                        follow = false;
                        break;
                    case TestStep::follow:
                        follow = true;
                        break;
                    case TestStep::zoom:
                        if (std::isfinite(v[0])) camera.zoom = std::max(v[0], 0.25);
                        break;
                    case TestStep::shot:
                        shots.push_back(step.text);
                        break;
                    case TestStep::quit:
                        quit = true;
                        break;
                    default:
                        break;
                }
            }
            if (!options.script_input) {
                input = false;
                pressed = false;
            }
        }

        if (input) {
            const bool inside = window->mouse_x() >= 0 && window->mouse_y() >= 0 && window->mouse_x() < camera.width &&
                                window->mouse_y() < camera.height;
            if (window->left_button() && inside) {
                if (!pressed) {
                    pressed = true;
                    press_time = simulated;
                    repeat = 0.0;
                    click(window->mouse_x(), window->mouse_y());
                } else if (simulated - press_time > 0.4) {
                    repeat -= dt;
                    if (repeat <= 0.0) {
                        repeat = 0.1;
                        click(window->mouse_x(), window->mouse_y());
                    }
                }
            } else if (!window->left_button()) {
                pressed = false;
            }
            const double dx = (window->key_down(keys::right) || window->key_down('D') ? 1.0 : 0.0) -
                              (window->key_down(keys::left) || window->key_down('A') ? 1.0 : 0.0);
            const double dy = (window->key_down(keys::down) || window->key_down('S') ? 1.0 : 0.0) -
                              (window->key_down(keys::up) || window->key_down('W') ? 1.0 : 0.0);
            if (dx != 0.0 || dy != 0.0) {
                const double speed = (window->key_down(keys::shift) ? 3000.0 : 900.0) / camera.zoom;
                camera.x += dx * speed * dt;
                camera.y += dy * speed * dt;
                follow = false;
            }
            if (window->key_down('F')) follow = true;
            const auto edge = [&](std::size_t i, std::uint8_t vk) {
                const bool down = window->key_down(vk);
                const bool went = down && !latches[i];
                latches[i] = down;
                return went;
            };
            if (edge(0, keys::page_up)) camera.zoom = std::min(camera.zoom * 1.25, 4.0);
            if (edge(1, keys::page_down)) camera.zoom = std::max(camera.zoom / 1.25, 0.25);
            if (window->key_down('0')) camera.zoom = start_zoom;
            if (const std::int32_t wheel = window->take_wheel(); wheel != 0) {
                camera.zoom = std::clamp(camera.zoom * std::pow(1.1, wheel / 120.0), 0.25, 4.0);
            }
            if (edge(2, keys::f1)) view->draw_floors = !view->draw_floors;
            if (edge(3, keys::f2)) view->draw_objects = !view->draw_objects;
            if (edge(4, keys::f3)) view->draw_shadows = !view->draw_shadows;
            if (edge(5, keys::f4)) view->draw_animated = !view->draw_animated;
        }
        if (window->take_toggle_request()) display.toggle_fullscreen(*window, *renderer);

        walker.update(dt);
        hero_model.set_motion(walker.walk_mode != game::walk_standing ? walk_motion : stand_motion);
        hero_model.pose_at(static_cast<float>(walker.anim_phase));

        double sx = 0.0, sy = 0.0;
        scene::actor_anchor(walker.x, walker.y, sx, sy);
        const double ground = walker.ground_height();
        if (follow) {
            camera.x = sx;
            camera.y = sy - (ground + 50.0) * height_scale;
        }
        double fx = 1.0, fy = 0.0;
        scene::actor_facing(walker.facing_x, walker.facing_y, fx, fy);

        const std::int32_t hero_cx = saturate_cast<std::int32_t>(std::floor(walker.x / cell_units));
        const std::int32_t hero_cy = saturate_cast<std::int32_t>(std::floor(walker.y / cell_units));
        std::vector<ActorDrawItem> actors;
        part_cache.begin_frame(simulated);
        if (options.draw_hero) {
            const auto pieces =
                std::make_shared<const std::vector<scene::ScenePiece>>(scene_pieces(part_cache, parts, simulated));
            actors.push_back({hero_cx, hero_cy, [&, pieces, sx, sy, ground, fx, fy](Renderer& r) {
                                  hero_model.draw_flat_shadow(r, camera, sx, sy, ground, fx, fy);
                                  hero_model.draw(r, camera, sx, sy, ground, fx, fy, &archive_set, atlas.get());
                                  draw_attached_pieces(r, hero_model, *pieces, camera, sx, sy, ground, fx, fy,
                                                       &archive_set, atlas.get(), simulated, true);
                              }});
        }

        if (options.draw_creatures) {
            for (const PreviewCreature& p : creatures) {
                const game::CreatureRecord& c = p.record;
                const auto cx = saturate_cast<std::int32_t>(std::floor(c.x / cell_units));
                const auto cy = saturate_cast<std::int32_t>(std::floor(c.y / cell_units));
                if (!scene::actor_visible_on_level(grid, &walker, cx, cy, c.level)) continue;
                ModelCacheEntry* entry = part_cache.get(p.type.name, simulated);
                if (entry == nullptr || entry->model == nullptr) continue;
                scene::ActorDrawState s;
                s.entry = entry;
                s.motion = entry->set_motions[0];
                s.motion_time = static_cast<float>(simulated + c.idle_offset);
                scene::actor_anchor(std::floor(c.x), std::floor(c.y), s.x, s.y);
                s.height = grid.height_at(c.x, c.y, c.level);
                scene::actor_facing(c.facing_x, c.facing_y, s.cos_facing, s.sin_facing);
                scene::apply_actor_type(s, p.type, c.level);
                if (!p.parts.empty()) {
                    s.pieces = std::make_shared<const std::vector<scene::ScenePiece>>(
                        scene_pieces(part_cache, p.parts, simulated));
                }
                s.effect_time = simulated;
                s.cell_x = cx;
                s.cell_y = cy;
                s.hit_kind = 1;
                s.hit_id = c.id;
                s.camera = camera;
                s.archives = &archive_set;
                s.atlas = atlas.get();
                actors.push_back({cx, cy, [s](Renderer& r) mutable { scene::draw_actor(r, s); }});
            }
        }

        bool shot_due = false;
        if (!args.shot_path.empty() && !shot_taken && clock >= args.shot_at) {
            shots.push_back(args.shot_path);
            shot_due = true;
        }

        view->take_streamed(camera);
        if (!renderer->begin_frame(0xff000000u)) {
            platform::sleep_ms(20);
            continue;
        }
        view->draw(camera, simulated, actors);
        Image capture;
        renderer->end_frame(shots.empty() ? nullptr : &capture);
        for (const std::string& name : shots) {
            if (capture.empty()) continue;
            write_bmp32(name, capture);
            log_line("Bild gespeichert: %s (Zelle %d,%d Ebene %d, Zoom %.2f, %dx%d)", name.c_str(), hero_cx, hero_cy,
                     walker.level, camera.zoom, capture.width, capture.height);
        }
        if (shot_due) {
            shot_taken = true;
            if (args.quit_after <= 0.0 && script == nullptr) break;
        }

        ++frames;
        if (frames <= 10) {
            window_start = wall;
            continue;
        }
        sum_ms += frame_ms;
        longest_ms = std::max(longest_ms, frame_ms);
        ++window_frames;
        redraw_loads += view->stats.sync_sector_loads + view->stats.sync_texture_loads;
        if (wall - window_start >= 2.0) {
            const double fps = window_frames / (wall - window_start);
            log_line(
                "Bilder/s %.1f (mittel %.2f ms, längste %.1f ms), %dx%d Zoom %.2f, Zelle %d,%d Ebene %d, Sektoren "
                "%zu (%.1f MB, %llu sofort), Texturen %zu (%llu Seiten, %llu sofort, %llu ersetzt), beim Zeichnen "
                "nachgeladen %d, Sprites %d, Auflagen %d, Boden %d",
                fps, sum_ms / window_frames, longest_ms, camera.width, camera.height, camera.zoom, hero_cx, hero_cy,
                walker.level, sectors.cache.size(), sectors.memory_bytes() / 1048576.0,
                static_cast<unsigned long long>(sectors.loads), atlas->entries.size(),
                static_cast<unsigned long long>(atlas->stats.pages_created),
                static_cast<unsigned long long>(atlas->stats.sync_decodes),
                static_cast<unsigned long long>(atlas->stats.evictions), redraw_loads, view->stats.sprite_objects,
                view->stats.overlays, view->stats.floor_objects);
            char title[256];
            std::snprintf(title, sizeof title,
                          "Orvane Prime (re-orvaneprime): Spiel, %s, %.0f Bilder/s, Zelle %d,%d "
                          "Ebene %d, Zoom %.2f",
                          renderer->name(), fps, hero_cx, hero_cy, walker.level, camera.zoom);
            window->set_title(title);
            window_start = wall;
            sum_ms = 0.0;
            longest_ms = 0.0;
            window_frames = 0;
            redraw_loads = 0;
        }
    }

    script.reset();
    view->floor_mask = nullptr;
    if (streamer != nullptr) streamer->stop();
    atlas->release_all();
    view.reset();
    atlas.reset();
    renderer.reset();
    window.reset();
    return 0;
}

}  // namespace orvane
