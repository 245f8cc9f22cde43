/*
 * Runs a walkable view of the world around the hero's start, with the creatures its sector scripts
 * place there. run_game_preview loads the world, the hero, its equipment and the creatures, then
 * opens the display and loops. Each frame takes its time step from the clock, carries out script
 * steps and player input, moves the hero, lists the actors to draw, draws them with the world and
 * saves the pictures due. PreviewControl carries camera and input state from frame to frame, and
 * the HeroSpot that move_hero returns feeds drawing, log and title. When the loop ends,
 * PreviewDisplay::close takes the display down in a fixed order.
 */
#include "tools/game_preview.hpp"

#include <algorithm>
#include <array>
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
#include "data/shown_name.hpp"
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
#include "shell/preview_clock.hpp"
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

// Cell to world and back: the middle of cell 2 is 2.5 * 53.66563 = 134.16, and dividing that by
// cell_units and rounding down gives 2 again.
constexpr double cell_units = 53.66563;
// About 1.7173, so 50 units of height raise a point by some 86 screen units.
constexpr double height_scale = 1.92 * 0.8944271909999159;

// Follows the slot to a motion number, the number to an archive entry and the entry to its parsed
// file. Null comes back wherever that chain breaks, so a missing motion never stops the load.
std::shared_ptr<const GrnFile> load_slot_motion(const ModelArchive& models, const MdlEntry& entry, int slot) {
    if (slot >= static_cast<int>(entry.motion_slots.size())) return nullptr;
    const std::int32_t number = entry.motion_slots[static_cast<std::size_t>(slot)];
    if (number <= 0) return nullptr;  // 0: the slot names no motion
    const int index = models.motion_entry_index(static_cast<std::uint32_t>(number));
    if (index <= 0) return nullptr;
    const std::string& name = models.entry(static_cast<std::uint32_t>(index)).name;
    log_line("Bewegung Platz %d: %s", slot, shown_name(name).c_str());
    try {
        const std::vector<std::uint8_t> bytes = models.read_entry(static_cast<std::uint32_t>(index));
        return std::make_shared<const GrnFile>(parse_grn(ByteView(bytes)));
    } catch (const std::exception& e) {
        // The hero stands unanimated in that state rather than the view failing.
        log_line(LogLevel::error, "Bewegung %s: %s", shown_name(name).c_str(), e.what());
        return nullptr;
    }
}

// Collects the creatures the sector functions place; everything else they do is ignored.
class CreatureCollector : public game::StartHost {
public:
    void create_creature(const script::CreatureRequest& request, const script::CallContext&) override {
        const script::ScriptPosition& p = request.position;
        // Drops requests without a usable cell or type. The cell check gets level 0, so only x and
        // y can fail it; a level out of range is clamped further down instead of losing the
        // creature.
        if (!p.valid || p.world_point || request.type < 1 || !game_preview_cell_valid(p.x, p.y, 0)) return;
        game::CreatureRecord c;
        // The list's size before the push makes the ids run 100, 101, 102 in the order of placing.
        c.id = 100 + static_cast<std::uint32_t>(creatures.size());
        c.name = request.name;
        c.type = request.type;
        c.equipment = request.equipment;
        // The middle of the cell, which is also the creature's home, as nothing has moved it yet.
        c.x = c.home_x = (p.x + 0.5) * cell_units;
        c.y = c.home_y = (p.y + 0.5) * cell_units;
        c.level = c.home_level = std::clamp(p.level, 0, 15);
        // A negative direction leaves the choice to chance, between 0 and 360 degrees.
        const std::int32_t direction = request.direction >= 0 ? request.direction : next_random() % 361;
        game::facing_from_angle(direction, c.facing_x, c.facing_y);
        // Up to 9.99 s of head start in the idle motion, so that creatures of one type do not move
        // in step.
        c.idle_offset = (next_random() % 1000) / 100.0;
        creatures.push_back(std::move(c));
    }

    std::vector<game::CreatureRecord> creatures;
};

// The creatures of the start as the game places them when it begins there: the Init functions of
// the start's sector and its eight neighbours, then the Enter function of the start's sector.
std::vector<game::CreatureRecord> start_creatures(const GameFiles& files, const std::string& folder,
                                                  std::int32_t cell_x, std::int32_t cell_y) {
    // Runs the real sector functions against a host that keeps nothing but the creatures, so their
    // placing follows the scripts' own conditions.
    script::ScriptTree tree = script::load_game_script_tree(files, folder);
    CreatureCollector host;
    script::QuestRuntime runtime(tree, host);
    runtime.set_step_budget(200000);
    const auto run = [&](std::int32_t x, std::int32_t y, const char* word) {
        // The world is 100 by 100 sectors. A start at its edge has neighbours outside, which are
        // left out.
        if (x < 0 || x >= 100 || y < 0 || y >= 100) return;
        char name[64];
        // x is written as it is and y with three digits: sector 50, 39 asks for "Sector50039Init".
        std::snprintf(name, sizeof name, "Sector%d%03d%s", x, y, word);
        const int index = tree.tables.find_function(name);
        // A sector need not have the function; an index of 0 or less means none was found and
        // nothing runs.
        if (index > 0) runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
    };
    // A sector is 64 cells wide. The fallback start 3236, 2511 lies in sector 50, 39, so Init runs
    // for 49 to 51 by 38 to 40 and Enter for 50, 39 alone.
    const std::int32_t sx = cell_x / 64;
    const std::int32_t sy = cell_y / 64;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) run(sx + dx, sy + dy, "Init");
    }
    run(sx, sy, "Enter");
    // A member of a local object is not moved by a plain return, so std::move spares a copy of the
    // whole list.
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
    // Class template 3 reads "Templates/Hero03.ptx".
    std::snprintf(name, sizeof name, "Templates/Hero%02d.ptx", number);
    const HeroFileData hero = load_hero_file(files.require(name));
    EquipmentSlots slots{};
    const std::vector<std::uint32_t>& types = hero.info.equipment_types;
    // Stops at the shorter of the two lists; slots the file does not fill stay 0.
    for (std::size_t i = 0; i < slots.size() && i < types.size(); ++i) slots[i] = types[i];
    return slots;
}

// The class template of the hero, logged with the speeds it walks at.
game::HeroTemplate load_logged_template(const GameFiles& files, std::int32_t number) {
    game::HeroTemplate hero_template = game::load_hero_template(files, number);
    log_line("Held: Klasse %u, Laufen %d, GameSpeed %.2f, Takt %.0f -> %.0f Einheiten/s, Takt der Bewegung %.3f",
             hero_template.hero_class, hero_template.raw_run_speed, hero_template.speed_factor,
             hero_template.size_percent, hero_template.run_speed, hero_template.scale);
    return hero_template;
}

// The hero's start cell: the start script's StartPosition, a fixed cell without one; -cell and
// -floor replace it.
game::CellPos start_cell(const GameFiles& files, const game::HeroTemplate& hero_template,
                         const GamePreviewOptions& options) {
    const std::string script_path = join_path(files.game_folder, hero_template.script_folder);
    const game::StartPosition start = game::run_start_script(script_path);
    // Without a StartPosition all three values come from the fixed cell, never a mix of both.
    game::CellPos cell{start.set ? start.x : 3236, start.set ? start.y : 2511, start.set ? start.level : 1};
    log_line("Startskript %s: StartPosition %s (%d, %d, Ebene %d) in %.2f s", shown_name(script_path).c_str(),
             start.set ? "gefunden" : "fehlt", cell.x, cell.y, cell.level, start.seconds);
    if (options.has_cell) {
        cell.x = options.cell_x;
        cell.y = options.cell_y;
        // The script's level belongs to the script's cell, so a cell from the command line starts
        // at level 0. -floor is applied after this and works with either: -cell 100,200 -floor 2
        // gives 100, 200 on level 2.
        cell.level = 0;
    }
    if (options.has_floor) cell.level = options.floor;
    return cell;
}

// The hero's figure with the motions it stands and walks in.
struct HeroFigure {
    std::unique_ptr<SkinnedModel> model;
    // Either motion may be null when its slot is empty or its file cannot be read.
    std::shared_ptr<const GrnFile> stand_motion;
    std::shared_ptr<const GrnFile> walk_motion;
};

HeroFigure load_hero_figure(const ModelArchive& models, const std::string& model_name) {
    const int model_index = models.find(model_name, true);
    // Without its model there is no hero to show, so this ends the load, while missing motions and
    // equipment are only logged or left out.
    if (model_index < 0) throw std::runtime_error("Modell " + shown_name(model_name) + " fehlt in models.pak");
    const MdlEntry& model_entry = models.entry(static_cast<std::uint32_t>(model_index));
    HeroFigure figure;
    figure.model = std::make_unique<SkinnedModel>(
        parse_grn(ByteView(models.read_entry(static_cast<std::uint32_t>(model_index)))), model_entry.scale);
    figure.model->world_depth = true;
    // Slot 1 serves while the hero stands, slot 40 in every other walk mode; move_hero switches
    // between the two.
    figure.stand_motion = load_slot_motion(models, model_entry, 1);
    figure.walk_motion = load_slot_motion(models, model_entry, 40);
    return figure;
}

// The game's tables and what the hero wears and wields from them.
struct HeroEquipment {
    std::unique_ptr<GameData> game_data;  // null when the tables cannot be read
    std::vector<EquipmentPart> parts;     // empty when the hero's equipment cannot be read
};

HeroEquipment load_equipment(const GameFiles& files, const game::HeroTemplate& hero_template,
                             std::int32_t template_number) {
    HeroEquipment equipment;
    try {
        // Stored before the hero's parts are looked up. If only the template hero file fails, the
        // tables are kept and load_creatures can still work with them.
        equipment.game_data = create_game_data(files, load_hero_file);
        equipment.parts = equipment_parts(equipment.game_data->items, hero_template.hero_class,
                                          template_equipment(files, template_number));
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "game: Ausrüstung nicht geladen: %s", e.what());
    }
    return equipment;
}

// The creatures around the start, standing where their sectors place them, their models and
// parts in the cache; none without the game's tables.
std::vector<PreviewCreature> load_creatures(const GameFiles& files, const GameData* game_data,
                                            const game::HeroTemplate& hero_template, const game::CellPos& start,
                                            ModelCache& part_cache) {
    std::vector<PreviewCreature> creatures;
    // Types, items and weapons all come from the tables, so without them the preview goes on with
    // an empty world.
    if (game_data == nullptr) return creatures;
    try {
        const std::unique_ptr<game::CreatureTypes> types =
            game::create_creature_types(*game_data, hero_template.speed_factor);
        std::int32_t ready = 0;
        // An error further on ends the loop but keeps the creatures already added.
        for (game::CreatureRecord& c : start_creatures(files, hero_template.script_folder, start.x, start.y)) {
            PreviewCreature p;
            p.type = types->info(static_cast<std::uint32_t>(c.type));
            p.parts = equipment_parts(game_data->items, 0,
                                      pick_wielded_items(game_data->items, game_data->weapons, c.equipment));
            // Moves the record out of c, so it has to come after the reads of c.type and
            // c.equipment.
            p.record = std::move(c);
            // Only the body's model counts as ready. A creature without one stays in the list, and
            // add_creature_actors passes over it. The time is 0 because the view's clock has not
            // started.
            if (part_cache.ensure(p.type.name, 0.0)) ++ready;
            for (const EquipmentPart& part : p.parts) part_cache.ensure(part.model, 0.0);
            creatures.push_back(std::move(p));
        }
        log_line("game: %zu Kreaturen um den Start, %d mit Modell", creatures.size(), ready);
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "game: Kreaturen nicht geladen: %s", e.what());
    }
    return creatures;
}

// The texture archives the figures draw from: the world's, then texture03.pak when there is one.
struct FigureTextures {
    ArchiveSet archives;
    std::unique_ptr<TextureArchive> textures03;
};

void open_figure_textures(FigureTextures& textures, const GameFiles& files, const WorldArchives& world) {
    // The set takes bare pointers, so the world's archives and textures03 have to stay alive as
    // long as figures are drawn from it.
    textures.archives.add(world.textures.get());
    if (const std::string path = files.find("PAK/texture03.pak"); !path.empty()) {
        // Kept in the struct rather than in a local because PreviewDisplay adds the same archive
        // to its atlas later.
        textures.textures03 = std::make_unique<TextureArchive>(path);
        textures.archives.add(textures.textures03.get());
    }
}

// The window, the renderer and the world view over the sectors, streamed unless -no-stream.
struct PreviewDisplay {
    PreviewDisplay(LaunchArgs& args, const GameFiles& files, WorldArchives& world, game::SectorStore& sectors,
                   TextureArchive* textures03, const GamePreviewOptions& options, game::HeroMotion& walker)
        : window(std::make_unique<Window>("Orvane Prime (re-orvaneprime): Spiel", args.width, args.height, true)),
          display(args),
          renderer(create_renderer(display, *window)),
          atlas(
              std::make_unique<TextureAtlas>(*renderer, world.textures.get(), std::max(options.slots, 1), 0x4000000u)) {
        // The atlas starts with the world's textures; the figures' extra archive has to be added
        // to it as well as to the ArchiveSet.
        if (textures03 != nullptr) atlas->add_archive(textures03);
        // With -no-stream the pointer stays null, and the view gets a null streamer.
        if (options.stream) {
            streamer = std::make_unique<game::WorldStreamer>();
            streamer->start(files);
        }
        view = std::make_unique<WorldView>(*renderer, world, sectors, *atlas, streamer.get());
        // The view asks the hero which floors of a building to show. The function holds walker by
        // reference, so walker has to outlive the view or the function be cleared, as close does.
        view->floor_mask = [&walker](std::uint32_t building) { return walker.floor_mask(building); };
        view->linear_zoom = options.linear;
        atlas->reserve_pages(renderer->height() > 1440 ? 10 : 8, 1);
    }

    // Stops the streamer and lets go of the view, the textures, the renderer and the window in turn.
    void close() {
        // Drops the reference to the walker before anything is taken down.
        view->floor_mask = nullptr;
        // The view holds a bare pointer to the streamer and the atlas draws on the renderer, so
        // work stops first and each object goes before the one it was built on.
        if (streamer != nullptr) streamer->stop();
        atlas->release_all();
        view.reset();
        atlas.reset();
        renderer.reset();
        window.reset();
    }

    // The order of these members matters. They are built from top to bottom, each from those above
    // it, and if loading fails they are destroyed from the bottom up, the window last.
    std::unique_ptr<Window> window;
    DisplayOptions display;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<TextureAtlas> atlas;
    std::unique_ptr<game::WorldStreamer> streamer;
    std::unique_ptr<WorldView> view;
};

// The camera and what the player's input keeps from frame to frame.
struct PreviewControl {
    WorldCamera camera;
    double start_zoom = 1.0;  // what the 0 key goes back to
    bool follow = true;       // the camera on the hero
    // Stays true when the pointer leaves the window with the button down; only letting go of the
    // button ends the press.
    bool pressed = false;     // the left button held since a click
    double press_time = 0.0;
    double repeat = 0.0;            // until the held button clicks again
    std::array<bool, 6> latches{};  // Page Up, Page Down, F1 to F4 as last seen
};

// A click at a point of the window: the hero walks to the cell under it.
void click_cell(game::CellGrid& grid, const WorldCamera& camera, game::HeroMotion& walker, double x, double y) {
    game::CellPos cell;
    // Picks on the hero's own level. A point with no cell under it is dropped without a log line.
    if (!game::pick_cell(grid, camera, x, y, walker.level, cell)) return;
    // Aims for the middle of the cell, so the hero does not stop on an edge between two cells.
    const bool way = walker.walk_to((cell.x + 0.5) * cell_units, (cell.y + 0.5) * cell_units, cell.level, 2);
    log_line("Klick %.0f,%.0f -> Zelle %d,%d Ebene %d: %s (%zu Zellen%s%s)", x, y, cell.x, cell.y, cell.level,
             way ? "Weg" : "kein Weg", walker.path.size(), walker.straight_walk ? ", gerade" : "",
             walker.partial_path ? ", Teilweg" : "");
}

// The test script's steps due by the simulated time; the pictures they ask for are added to shots.
void run_due_steps(TestScript& script, double simulated, game::CellGrid& grid, game::HeroMotion& walker,
                   PreviewControl& control, std::vector<std::string>& shots, bool& quit) {
    WorldCamera& camera = control.camera;
    // The script counts in milliseconds: 1.5 s of simulated time asks for the steps due by 1500. A
    // long frame can bring several at once, carried out in the order given.
    for (const TestStep& step : script.due(saturate_cast<std::int64_t>(simulated * 1000.0))) {
        const auto& v = step.values;
        switch (step.kind) {
            case TestStep::click:
                click_cell(grid, camera, walker, v[0], v[1]);
                break;
            case TestStep::cell: {
                // Turns the cell into a window point and clicks there, so the step runs through
                // the same picking as the mouse. What is found depends on the camera and the
                // hero's level; the walk step goes to its cell directly.
                double sx = 0.0, sy = 0.0;
                game::cell_to_screen(grid, camera, game::saturate_cast<std::int32_t>(v[0]),
                                     game::saturate_cast<std::int32_t>(v[1]), sx, sy);
                click_cell(grid, camera, walker, sx, sy);
                break;
            }
            case TestStep::walk: {
                const auto x = game::saturate_cast<std::int32_t>(v[0]);
                const auto y = game::saturate_cast<std::int32_t>(v[1]);
                // Without a third value the level is passed as -1, whereas the hero step takes
                // level 0.
                const bool way = walker.walk_to((x + 0.5) * cell_units, (y + 0.5) * cell_units,
                                                step.value_count > 2 ? game::saturate_cast<std::int32_t>(v[2]) : -1, 2);
                log_line("walk %d,%d: %s", x, y, way ? "Weg" : "kein Weg");
                break;
            }
            case TestStep::hero: {
                const auto x = game::saturate_cast<std::int32_t>(v[0]);
                const auto y = game::saturate_cast<std::int32_t>(v[1]);
                const auto l = step.value_count > 2 ? game::saturate_cast<std::int32_t>(v[2]) : 0;
                // The numbers come straight from the script, so they are checked before the hero
                // is put there; a bad cell leaves it where it was.
                if (game_preview_cell_valid(x, y, l)) {
                    walker.place_at(game::CellPos{x, y, l});
                } else {
                    log_line("hero %d,%d Ebene %d: außerhalb der Welt", x, y, l);
                }
                break;
            }
            case TestStep::cam:
                scene::actor_anchor((v[0] + 0.5) * cell_units, (v[1] + 0.5) * cell_units, camera.x, camera.y);
                // A following camera is set to the hero by move_hero in this same frame, which
                // would undo the step.
                control.follow = false;
                break;
            case TestStep::follow:
                control.follow = true;
                break;
            case TestStep::zoom:
                // Infinite and undefined values are ignored. Only the lower limit holds here; the
                // upper one of 4 belongs to the player's keys and wheel.
                if (std::isfinite(v[0])) camera.zoom = std::max(v[0], 0.25);
                break;
            case TestStep::shot:
                // Only notes the name. The picture is taken after drawing, so it also shows what
                // later steps of the same frame do.
                shots.push_back(step.text);
                break;
            case TestStep::quit:
                // The frame still runs to its end, so a shot due together with the quit can be
                // saved.
                quit = true;
                break;
            default:
                break;
        }
    }
}

// The player's mouse and keys: a click (repeated while held) walks the hero, arrows and WASD move
// the camera (faster with Shift), F follows the hero again, Page Up, Page Down, 0 and the wheel
// zoom, F1 to F4 switch floors, objects, shadows and animated objects.
void read_input(Window& window, WorldView& view, game::CellGrid& grid, game::HeroMotion& walker,
                PreviewControl& control, double simulated, double dt) {
    WorldCamera& camera = control.camera;
    // The button may be held with the pointer outside the picture, where no cell should be picked.
    const bool inside = window.mouse_x() >= 0 && window.mouse_y() >= 0 && window.mouse_x() < camera.width &&
                        window.mouse_y() < camera.height;
    if (window.left_button() && inside) {
        if (!control.pressed) {
            control.pressed = true;
            control.press_time = simulated;
            control.repeat = 0.0;
            click_cell(grid, camera, walker, window.mouse_x(), window.mouse_y());
        } else if (simulated - control.press_time > 0.4) {
            // After 0.4 s of holding the first repeat comes at once, as repeat starts at 0; then
            // one follows every 0.1 s, and no more than one a frame. This lets the hero follow a
            // held pointer.
            control.repeat -= dt;
            if (control.repeat <= 0.0) {
                control.repeat = 0.1;
                click_cell(grid, camera, walker, window.mouse_x(), window.mouse_y());
            }
        }
    } else if (!window.left_button()) {
        control.pressed = false;
    }
    // Opposite keys cancel out: D and A together give 1 - 1 = 0 and leave the camera alone.
    const double dx = (window.key_down(keys::right) || window.key_down('D') ? 1.0 : 0.0) -
                      (window.key_down(keys::left) || window.key_down('A') ? 1.0 : 0.0);
    const double dy = (window.key_down(keys::down) || window.key_down('S') ? 1.0 : 0.0) -
                      (window.key_down(keys::up) || window.key_down('W') ? 1.0 : 0.0);
    if (dx != 0.0 || dy != 0.0) {
        // Divided by the zoom so that the picture slides equally fast at every zoom: at zoom 2 the
        // camera moves 450 units a second, which covers 900 on the window.
        const double speed = (window.key_down(keys::shift) ? 3000.0 : 900.0) / camera.zoom;
        camera.x += dx * speed * dt;
        camera.y += dy * speed * dt;
        control.follow = false;
    }
    // Comes after the movement keys, so F wins when both are held.
    if (window.key_down('F')) control.follow = true;
    // True only in the frame in which the key goes down. Without the latch a held F1 would switch
    // the floors on and off with every frame.
    const auto edge = [&](std::size_t i, std::uint8_t vk) {
        const bool down = window.key_down(vk);
        const bool went = down && !control.latches[i];
        control.latches[i] = down;
        return went;
    };
    // Each press is a step of 1.25, from 1 to 1.25 to 1.5625, and stops at 4; Page Down goes the
    // same way back and stops at 0.25.
    if (edge(0, keys::page_up)) camera.zoom = std::min(camera.zoom * 1.25, 4.0);
    if (edge(1, keys::page_down)) camera.zoom = std::max(camera.zoom / 1.25, 0.25);
    if (window.key_down('0')) camera.zoom = control.start_zoom;
    if (const std::int32_t wheel = window.take_wheel(); wheel != 0) {
        // One notch of the wheel is 120, a factor of 1.1. Two notches at once give 1.21, and
        // turning back by the same amount restores the zoom.
        camera.zoom = std::clamp(camera.zoom * std::pow(1.1, wheel / 120.0), 0.25, 4.0);
    }
    if (edge(2, keys::f1)) view.draw_floors = !view.draw_floors;
    if (edge(3, keys::f2)) view.draw_objects = !view.draw_objects;
    if (edge(4, keys::f3)) view.draw_shadows = !view.draw_shadows;
    if (edge(5, keys::f4)) view.draw_animated = !view.draw_animated;
}

// Where the hero stands this frame: its anchor on the world's screen, its ground, its facing and
// its cell.
struct HeroSpot {
    double x = 0.0;
    double y = 0.0;
    double ground = 0.0;
    double cos_facing = 1.0;
    double sin_facing = 0.0;
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
};

// Moves the hero on by dt and poses its figure; a following camera keeps it in the middle.
HeroSpot move_hero(game::HeroMotion& walker, HeroFigure& figure, PreviewControl& control, double dt) {
    // The position moves on before the pose and the spot are read, so the figure, the camera and
    // the log all describe the same moment.
    walker.update(dt);
    // Set anew each frame, since the walk can start or end inside update.
    figure.model->set_motion(walker.walk_mode != game::walk_standing ? figure.walk_motion : figure.stand_motion);
    figure.model->pose_at(static_cast<float>(walker.anim_phase));

    HeroSpot spot;
    scene::actor_anchor(walker.x, walker.y, spot.x, spot.y);
    spot.ground = walker.ground_height();
    if (control.follow) {
        control.camera.x = spot.x;
        // Screen y grows downwards, so height is subtracted. The camera aims 50 units above the
        // ground, about the figure's body and not its feet.
        control.camera.y = spot.y - (spot.ground + 50.0) * height_scale;
    }
    scene::actor_facing(walker.facing_x, walker.facing_y, spot.cos_facing, spot.sin_facing);
    // Rounds down and does not just cut: -0.5 belongs to cell -1, while a plain cast would give 0.
    spot.cell_x = saturate_cast<std::int32_t>(std::floor(walker.x / cell_units));
    spot.cell_y = saturate_cast<std::int32_t>(std::floor(walker.y / cell_units));
    return spot;
}

// What the frame's actors draw with.
struct ActorDrawing {
    // Bare pointers that the draw functions copy and use later, so everything they point to has to
    // live until draw_frame has run.
    const WorldCamera* camera = nullptr;
    ModelCache* part_cache = nullptr;
    ArchiveSet* archives = nullptr;
    TextureAtlas* atlas = nullptr;
    double now = 0.0;
};

// The hero with its shadow and the parts it wears and wields.
void add_hero_actor(std::vector<ActorDrawItem>& actors, const ActorDrawing& drawing, SkinnedModel& model,
                    const std::vector<EquipmentPart>& parts, const HeroSpot& spot) {
    // The list is shared by pointer, so copying the draw function does not copy the pieces.
    const auto pieces =
        std::make_shared<const std::vector<scene::ScenePiece>>(scene_pieces(*drawing.part_cache, parts, drawing.now));
    // Runs later, when the view draws. spot and drawing are therefore captured by value, as both
    // are locals of the caller or its frame, while the model stays a reference to the one figure.
    actors.push_back({spot.cell_x, spot.cell_y, [drawing, &model, pieces, spot](Renderer& r) {
                          const WorldCamera& camera = *drawing.camera;
                          // The shadow goes first so the figure covers it, and the attached pieces
                          // come last because they hang on the posed model.
                          model.draw_flat_shadow(r, camera, spot.x, spot.y, spot.ground, spot.cos_facing,
                                                 spot.sin_facing);
                          model.draw(r, camera, spot.x, spot.y, spot.ground, spot.cos_facing, spot.sin_facing,
                                     drawing.archives, drawing.atlas);
                          draw_attached_pieces(r, model, *pieces, camera, spot.x, spot.y, spot.ground, spot.cos_facing,
                                               spot.sin_facing, drawing.archives, drawing.atlas, drawing.now, true);
                      }});
}

// The creatures seen from the hero's level whose models the cache holds, idling where they stand.
void add_creature_actors(std::vector<ActorDrawItem>& actors, const ActorDrawing& drawing,
                         const std::vector<PreviewCreature>& creatures, game::CellGrid& grid,
                         const game::HeroMotion& walker) {
    for (const PreviewCreature& p : creatures) {
        const game::CreatureRecord& c = p.record;
        const auto cx = saturate_cast<std::int32_t>(std::floor(c.x / cell_units));
        const auto cy = saturate_cast<std::int32_t>(std::floor(c.y / cell_units));
        // Tested before the cache is asked, so creatures hidden from the hero's level cost no
        // model lookup.
        if (!scene::actor_visible_on_level(grid, &walker, cx, cy, c.level)) continue;
        ModelCacheEntry* entry = drawing.part_cache->get(p.type.name, drawing.now);
        // Covers models that were never found as well as entries without a model; the creature is
        // left out of this frame only.
        if (entry == nullptr || entry->model == nullptr) continue;
        scene::ActorDrawState s;
        s.entry = entry;
        s.motion = entry->set_motions[0];
        // The creature's own head start is added to the common time, so two of a kind show
        // different moments of the same motion.
        s.motion_time = static_cast<float>(drawing.now + c.idle_offset);
        // The anchor is rounded down to whole world units, while the ground height below is read
        // at the exact place.
        scene::actor_anchor(std::floor(c.x), std::floor(c.y), s.x, s.y);
        s.height = grid.height_at(c.x, c.y, c.level);
        scene::actor_facing(c.facing_x, c.facing_y, s.cos_facing, s.sin_facing);
        scene::apply_actor_type(s, p.type, c.level);
        if (!p.parts.empty()) {
            s.pieces = std::make_shared<const std::vector<scene::ScenePiece>>(
                scene_pieces(*drawing.part_cache, p.parts, drawing.now));
        }
        s.effect_time = drawing.now;
        s.cell_x = cx;
        s.cell_y = cy;
        s.hit_kind = 1;
        s.hit_id = c.id;
        // The camera is copied into the state, while the archives and the atlas stay pointers.
        s.camera = *drawing.camera;
        s.archives = drawing.archives;
        s.atlas = drawing.atlas;
        // Each function owns its copy of s; mutable lets draw_actor write to that copy.
        actors.push_back({cx, cy, [s](Renderer& r) mutable { scene::draw_actor(r, s); }});
    }
}

// Draws the frame and saves the pictures due in it; false when the renderer has no frame to draw.
bool draw_frame(PreviewDisplay& d, const WorldCamera& camera, double now, const std::vector<ActorDrawItem>& actors,
                const std::vector<std::string>& shots, const HeroSpot& spot, std::int32_t level) {
    // Takes over what the streamer has finished before drawing, so it can already be used in this
    // picture.
    d.view->take_streamed(camera);
    if (!d.renderer->begin_frame(0xff000000u)) return false;
    d.view->draw(camera, now, actors);
    Image capture;
    // The picture is only read back when a name is waiting for it. One capture serves all names of
    // the frame.
    d.renderer->end_frame(shots.empty() ? nullptr : &capture);
    for (const std::string& name : shots) {
        // Without a captured picture no file is written and nothing is logged.
        if (capture.empty()) continue;
        write_bmp32(name, capture);
        log_line("Bild gespeichert: %s (Zelle %d,%d Ebene %d, Zoom %.2f, %dx%d)", shown_name(name).c_str(), spot.cell_x,
                 spot.cell_y, level, camera.zoom, capture.width, capture.height);
    }
    return true;
}

// Frame times over spans of two seconds after the first ten frames.
struct FrameStats {
    // Counts the whole run and is not reset, so the warm-up happens once. The fields below start
    // again with each span.
    std::int32_t frames = 0;
    double window_start = 0.0;
    double sum_ms = 0.0;
    double longest_ms = 0.0;
    std::int32_t window_frames = 0;
    std::int32_t redraw_loads = 0;
};

// Counts a drawn frame; at the end of each span logs the frame rate and what the caches hold and
// shows the rate in the window's title.
void count_frame(FrameStats& stats, double wall, double frame_ms, PreviewDisplay& d, const game::SectorStore& sectors,
                 const WorldCamera& camera, const HeroSpot& spot, std::int32_t level) {
    ++stats.frames;
    if (stats.frames <= 10) {
        // The start of the span moves along through the first ten frames, which keeps their
        // loading out of the first average.
        stats.window_start = wall;
        return;
    }
    stats.sum_ms += frame_ms;
    stats.longest_ms = std::max(stats.longest_ms, frame_ms);
    ++stats.window_frames;
    stats.redraw_loads += d.view->stats.sync_sector_loads + d.view->stats.sync_texture_loads;
    if (wall - stats.window_start < 2.0) return;
    // Divides by the time that really passed, as a span ends with the first frame past two
    // seconds: 126 frames in 2.1 s give 60.
    const double fps = stats.window_frames / (wall - stats.window_start);
    const TextureAtlas& atlas = *d.atlas;
    log_line(
        "Bilder/s %.1f (mittel %.2f ms, längste %.1f ms), %dx%d Zoom %.2f, Zelle %d,%d Ebene %d, Sektoren "
        "%zu (%.1f MB, %llu sofort), Texturen %zu (%llu Seiten, %llu sofort, %llu ersetzt), beim Zeichnen "
        "nachgeladen %d, Sprites %d, Auflagen %d, Boden %d",
        fps, stats.sum_ms / stats.window_frames, stats.longest_ms, camera.width, camera.height, camera.zoom,
        spot.cell_x, spot.cell_y, level, sectors.cache.size(), sectors.memory_bytes() / 1048576.0,
        static_cast<unsigned long long>(sectors.loads), atlas.entries.size(),
        static_cast<unsigned long long>(atlas.stats.pages_created),
        static_cast<unsigned long long>(atlas.stats.sync_decodes),
        static_cast<unsigned long long>(atlas.stats.evictions), stats.redraw_loads, d.view->stats.sprite_objects,
        d.view->stats.overlays, d.view->stats.floor_objects);
    char title[256];
    std::snprintf(title, sizeof title,
                  "Orvane Prime (re-orvaneprime): Spiel, %s, %.0f Bilder/s, Zelle %d,%d "
                  "Ebene %d, Zoom %.2f",
                  d.renderer->name(), fps, spot.cell_x, spot.cell_y, level, camera.zoom);
    d.window->set_title(title);
    stats.window_start = wall;
    stats.sum_ms = 0.0;
    stats.longest_ms = 0.0;
    stats.window_frames = 0;
    stats.redraw_loads = 0;
}

}  // namespace

bool game_preview_cell_valid(std::int32_t x, std::int32_t y, std::int32_t level) {
    // Both ends count. 100 sectors of 64 cells make 6400 cells a side, and there are 16 levels.
    return x >= 0 && x <= 6399 && y >= 0 && y <= 6399 && level >= 0 && level <= 15;
}

GamePreviewOptions game_preview_options() {
    GamePreviewOptions o;
    if (const char* v = switch_value("-template")) o.template_number = std::atoi(v);
    if (const char* v = switch_value("-cell")) {
        int x = 0, y = 0;
        // Needs both numbers. "100" alone leaves the start as it was without a message, while a
        // full pair outside the world is logged.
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
        // Text that is no number reads as 0 and so selects level 0.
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
        // Keeps infinite and undefined values away from the camera. Text that is no number reads
        // as 0 and is raised to 0.25.
        if (std::isfinite(z)) {
            o.has_zoom = true;
            o.zoom = std::max(z, 0.25);
        }
    }
    if (const char* v = switch_value("-script")) {
        o.has_script = true;
        o.script = v;
    }
    // A script brings the fixed step with it, so its times fall on the same frames however fast
    // the machine is. -realtime overrules both the script and -fixed-step.
    o.fixed_step = (o.has_script || has_switch("-fixed-step")) && !has_switch("-realtime");
    o.script_input = has_switch("-script-input");
    return o;
}

int run_game_preview(LaunchArgs& args, GameFiles& files) {
    const GamePreviewOptions options = game_preview_options();
    const double load_start = platform::clock_seconds();

    // The objects below refer to those above them: the sectors feed the grid, the grid the walker,
    // and the walker the view. Their order also decides that they are destroyed the other way
    // round.
    WorldArchives world(files);
    game::SectorStore sectors(files, 48);
    game::CellGrid grid(sectors);

    const game::HeroTemplate hero_template = load_logged_template(files, options.template_number);
    const game::CellPos start = start_cell(files, hero_template, options);
    game::HeroMotion walker(grid, hero_template.run_speed, hero_template.walk_speed, hero_template.scale, 1.25, false);
    walker.place_at(start);

    ModelArchive models(files.require("PAK/models.pak"));
    HeroFigure figure = load_hero_figure(models, hero_template.model_name);
    const HeroEquipment equipment = load_equipment(files, hero_template, options.template_number);
    ModelCache part_cache(&models, 0x4000000u);
    const std::vector<PreviewCreature> creatures =
        load_creatures(files, equipment.game_data.get(), hero_template, start, part_cache);
    FigureTextures textures;
    open_figure_textures(textures, files, world);

    // Opened after the figures and creatures are loaded, so a failure there ends the run before a
    // window appears.
    PreviewDisplay d(args, files, world, sectors, textures.textures03.get(), options, walker);
    log_line("Spiel geladen in %.2f s", platform::clock_seconds() - load_start);

    PreviewControl control;
    WorldCamera& camera = control.camera;
    // Without -zoom, tall windows start closer: a height of 2160 gives 2, 1080 gives 1, and 720
    // would give 0 and is raised to 1.
    control.start_zoom = options.has_zoom ? options.zoom : std::max(1.0, std::floor(d.renderer->height() / 1000.0));
    camera.zoom = control.start_zoom;
    scene::actor_anchor(walker.x, walker.y, camera.x, camera.y);

    std::unique_ptr<TestScript> script;
    if (options.has_script) script = std::make_unique<TestScript>(parse_test_script(options.script));

    PreviewClock clock;
    bool quit = false;
    FrameStats stats;
    while (!quit && d.window->pump()) {
        const double previous_wall = clock.wall();
        // With the fixed step each frame counts as 1/60 s however long it took: 120 frames are 2 s
        // of simulated time.
        const double dt = clock.next_frame(options.fixed_step ? 1.0 / 60.0 : 0.0);
        const double wall = clock.wall();
        // Measured on the wall clock even with a fixed step, so the logged frame times stay real.
        const double frame_ms = (wall - previous_wall) * 1000.0;
        const double simulated = clock.view_time();
        // -quit counts the simulated time with a fixed step, else the wall clock.
        if (options.fixed_step ? args.quit_after > 0.0 && simulated > args.quit_after : clock.quit_due(args)) break;
        // Read each frame because switching to full screen can change the size. The switch comes
        // further down, so the camera learns of it one frame later.
        camera.width = d.renderer->width();
        camera.height = d.renderer->height();

        // A script drives the view alone unless -script-input lets the player in too.
        std::vector<std::string> shots;
        bool input = true;
        if (script != nullptr) {
            run_due_steps(*script, simulated, grid, walker, control, shots, quit);
            if (!options.script_input) {
                input = false;
                // Forgets a held button while the script alone is in charge.
                control.pressed = false;
            }
        }
        if (input) read_input(*d.window, *d.view, grid, walker, control, simulated, dt);
        if (d.window->take_toggle_request()) d.display.toggle_fullscreen(*d.window, *d.renderer);

        // Comes after script and input, so a click sets the hero walking in the same frame.
        const HeroSpot spot = move_hero(walker, figure, control, dt);
        std::vector<ActorDrawItem> actors;
        // The cache has to know the frame's time before the actors ask it for models.
        part_cache.begin_frame(simulated);
        const ActorDrawing drawing{&camera, &part_cache, &textures.archives, d.atlas.get(), simulated};
        if (options.draw_hero) add_hero_actor(actors, drawing, *figure.model, equipment.parts, spot);
        if (options.draw_creatures) add_creature_actors(actors, drawing, creatures, grid, walker);

        // The picture waits for the view's own time, not the wall clock of a busy machine.
        const bool shot_due = clock.shot_due(args);
        if (shot_due) shots.push_back(args.shot_path);
        if (!draw_frame(d, camera, simulated, actors, shots, spot, walker.level)) {
            // Nothing could be drawn, for which a short sleep keeps the loop from spinning.
            // take_shot and the frame count are skipped.
            platform::sleep_ms(20);
            continue;
        }
        if (shot_due) {
            clock.take_shot();
            // A run that only wanted its picture ends here; with a -quit time or a script it goes
            // on until those end it.
            if (args.quit_after <= 0.0 && script == nullptr) break;
        }
        count_frame(stats, wall, frame_ms, d, sectors, camera, spot, walker.level);
    }

    script.reset();
    // Called while the walker, the sectors and the archives still exist, as the view and the
    // streamer work with them.
    d.close();
    return 0;
}

}  // namespace orvane
