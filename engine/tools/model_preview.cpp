/*
 * Shows GRN models from the MDL archives, drawn on the CPU into a canvas that is copied to the
 * preview host's image. The catalogue opens the archives and lists the models; selecting one
 * replaces the instance, its motion list and the camera fit, so a motion is bound after the
 * selection. In each frame the host callback samples the keys, ModelPreview turns them into
 * changes of the catalogue's public state, advances the time and renders. A model that fails to
 * load is logged and leaves no instance, and then only the background is drawn.
 */
#include "tools/model_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <set>

#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "render/grn_file.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_host.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

// The full angle in radians. camera() has its half, 0.3, written out in the distance formula, so
// the two must change together.
constexpr float field_of_view = 0.6f;
constexpr float turn_speed = 90.0f;  // degrees per second

// An empty string is not a number, and neither is one with a sign, so find() looks up "-1" as a
// name.
bool digits_only(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a digit string, or max when it does not fit.
std::uint64_t digit_value(const std::string& s) {
    std::uint64_t v = 0;
    for (char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With v at 1844674407370955161 a last digit 5
        // still fits exactly, while a 6 answers the maximum, which find() then rejects as beyond
        // the entry count.
        if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
        v = v * 10 + d;
    }
    return v;
}

float to_radians(float degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

// Follows pass to material to texture and checks both indices against their lists. A break
// anywhere in that chain gives "-", which is enough for the log line this serves.
std::string texture_name(const GrnFile& grn, const GrnPass& pass) {
    if (pass.material < 0 || static_cast<std::size_t>(pass.material) >= grn.materials.size()) return "-";
    const std::int32_t t = grn.materials[static_cast<std::size_t>(pass.material)].texture;
    if (t < 0 || static_cast<std::size_t>(t) >= grn.textures.size()) return "-";
    return grn.textures[static_cast<std::size_t>(t)].name;
}

}  // namespace

// models.pak must be opened first: find() takes plain numbers as entries of archive 0, and title()
// marks archive 1 as models03.
ModelCatalogue::ModelCatalogue(const GameFiles& files) {
    models.push_back(std::make_unique<ModelArchive>(files.require("PAK/models.pak")));
    const std::string second = files.find("PAK/models03.pak");
    if (!second.empty()) models.push_back(std::make_unique<ModelArchive>(second));

    textures.push_back(std::make_unique<TextureArchive>(files.require("PAK/texture.pak")));
    const std::string second_textures = files.find("PAK/texture03.pak");
    if (!second_textures.empty()) textures.push_back(std::make_unique<TextureArchive>(second_textures));
    // The set gets bare pointers. The textures vector keeps the ownership and is declared before
    // the set, so the archives outlive it.
    for (const auto& t : textures) texture_set.add(t.get());

    for (std::uint32_t a = 0; a < models.size(); ++a) {
        const ModelArchive& archive = *models[a];
        // Only the first model_count entries are candidates, and those without data are left out.
        // List positions therefore differ from entry numbers: if entry 2 is empty, entry 3 stands
        // at position 2.
        for (std::uint32_t e = 0; e < archive.model_count && e < archive.entry_count(); ++e) {
            if (archive.entry(e).data_size != 0) model_list.push_back({a, e});
        }
    }
    log_line("Modelle: %zu in %zu Archiven, Texturen: %u", model_list.size(), models.size(),
             static_cast<unsigned>(textures.front()->infos.size()));
}

std::optional<ModelRef> ModelCatalogue::find(const std::string& value, bool want_models) const {
    // A number is tried in the first archive only and never falls back to a name search. An entry
    // of the other kind, such as a motion where a model is wanted, counts as not found.
    if (digits_only(value)) {
        const ModelArchive& first = *models.front();
        const std::uint64_t n = digit_value(value);
        if (n < first.entry_count() && first.entry(static_cast<std::uint32_t>(n)).is_model == want_models)
            return ModelRef{0, static_cast<std::uint32_t>(n)};
        return std::nullopt;
    }
    // The first archive with a match wins, so a name present in both archives resolves to
    // models.pak.
    for (std::uint32_t a = 0; a < models.size(); ++a) {
        const int e = models[a]->find(value, want_models);
        if (e >= 0) return ModelRef{a, static_cast<std::uint32_t>(e)};
    }
    return std::nullopt;
}

int ModelCatalogue::model_position(const ModelRef& ref) const {
    const auto it = std::find(model_list.begin(), model_list.end(), ref);
    return it == model_list.end() ? -1 : static_cast<int>(it - model_list.begin());
}

void ModelCatalogue::select_model(int position) {
    if (model_list.empty()) return;
    const int n = static_cast<int>(model_list.size());
    // The remainder keeps the sign of a negative position, hence the second step. With 5 models,
    // -1 gives 4 and 5 gives 0, so stepping wraps at both ends.
    model_index = ((position % n) + n) % n;
    const ModelRef ref = model_list[static_cast<std::size_t>(model_index)];
    const ModelArchive& archive = *models[ref.archive];
    const MdlEntry& entry = archive.entry(ref.entry);

    // Cleared before loading, so a model that fails to parse does not leave the previous one, its
    // motion or its counts on show. model_index is already set by then, so the page keys can step
    // past a broken model.
    instance.reset();
    bound_motion.reset();
    stats = SoftDrawStats{};
    try {
        const std::vector<std::uint8_t> bytes = archive.read_entry(ref.entry);
        instance = std::make_unique<ModelInstance>(parse_grn(ByteView(bytes.data(), bytes.size())), entry.scale);
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Modell %u (%s): %s", ref.entry, shown_name(entry.name).c_str(), e.what());
    }

    // Keeps the slot order but lists each motion once: slots 5, 0, 5, 9 give the entries of 5 and
    // 9. Motions are looked up in the model's own archive, and numbers without an entry there are
    // dropped.
    motion_list.clear();
    std::set<std::int32_t> seen;
    for (std::int32_t number : entry.motion_slots) {
        // Negative numbers name no motion either.
        if (number <= 0 || !seen.insert(number).second) continue;
        const int index = archive.motion_entry_index(static_cast<std::uint32_t>(number));
        if (index >= 0) motion_list.push_back({ref.archive, static_cast<std::uint32_t>(index)});
    }
    motion_index = -1;
    texture_set.images.clear();
    // fit_camera() and log_passes() dereference the instance, so they must stay behind this test.
    if (!instance) return;

    fit_camera();
    log_passes();
    log_line("Modell %u %s: %zu Netze, %zu Durchgänge, %zu Knochen, %zu Bewegungen, Maßstab %.2f", ref.entry,
             shown_name(entry.name).c_str(), instance->grn.meshes.size(), instance->grn.passes.size(),
             instance->grn.bones.size(), motion_list.size(), static_cast<double>(entry.scale));
}

// Measures the pose at time 0, so it depends on the bound motion and runs again after each
// successful bind. When the pose yields no bounds, the rest box takes their place. Needs an
// instance.
void ModelCatalogue::fit_camera() {
    instance->pose_at(0.0f);
    float lo[3];
    float hi[3];
    if (!instance->bounds(lo, hi)) {
        std::copy(instance->rest_min, instance->rest_min + 3, lo);
        std::copy(instance->rest_max, instance->rest_max + 3, hi);
    }
    // Holds the squared length until the root is taken; the radius is half the box diagonal. A box
    // of 2 x 4 x 4 sums to 36, so the diagonal is 6 and the radius 3.
    float diagonal = 0.0f;
    for (int i = 0; i < 3; ++i) {
        target[i] = (lo[i] + hi[i]) * 0.5f;
        diagonal += (hi[i] - lo[i]) * (hi[i] - lo[i]);
    }
    const float half = std::sqrt(diagonal) * 0.5f;
    // Not finite (an empty or broken model) falls back to the smallest radius.
    radius = half > 1.0f && std::isfinite(half) ? half : 1.0f;
    // The z axis points up, so the grid lies at the lowest point of the model.
    ground = lo[2];
}

void ModelCatalogue::log_passes() const {
    const GrnFile& grn = instance->grn;
    for (const GrnPass& pass : grn.passes) {
        // The limits start inverted so that the first vertex replaces them. A pass without a valid
        // triangle logs them as they are, 1e30 to -1e30. The box covers the mesh's stored
        // positions, not the current pose.
        double lo[3] = {1e30, 1e30, 1e30};
        double hi[3] = {-1e30, -1e30, -1e30};
        const GrnMesh* mesh = pass.mesh < grn.meshes.size() ? &grn.meshes[pass.mesh] : nullptr;
        if (mesh != nullptr) {
            for (const GrnPassTriangle& pt : pass.triangles) {
                if (pt.triangle >= mesh->triangles.size()) continue;
                for (std::uint32_t p : mesh->triangles[pt.triangle].position) {
                    if (p >= mesh->positions.size()) continue;
                    for (std::size_t i = 0; i < 3; ++i) {
                        lo[i] = std::min(lo[i], static_cast<double>(mesh->positions[p][i]));
                        hi[i] = std::max(hi[i], static_cast<double>(mesh->positions[p][i]));
                    }
                }
            }
        }
        log_line("  Durchgang: Netz %s, %zu Dreiecke, Textur %s, Hülle (%.1f %.1f %.1f)..(%.1f %.1f %.1f)",
                 mesh != nullptr ? shown_name(mesh->name).c_str() : "-", pass.triangles.size(),
                 shown_name(texture_name(grn, pass)).c_str(), lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
}

// The position and reference are recorded before loading and stay even when it fails, so
// next_motion() moves on from a broken motion instead of trying it again.
void ModelCatalogue::bind_motion(const ModelRef& motion, int position) {
    motion_index = position;
    bound_motion = motion;
    if (!instance) return;
    const ModelArchive& archive = *models[motion.archive];
    try {
        const MdlEntry& entry = archive.entry(motion.entry);
        const std::vector<std::uint8_t> bytes = archive.read_entry(motion.entry);
        auto grn = std::make_shared<const GrnFile>(parse_grn(ByteView(bytes.data(), bytes.size())));
        instance->set_motion(grn);
        // The first pose of a motion can lie far from the rest pose, so the camera is fitted anew.
        fit_camera();
        log_line("Bewegung %u %s: %zu Spuren, %d Knochen gebunden, %.2f s", motion.entry,
                 shown_name(entry.name).c_str(), grn->tracks.size(), static_cast<int>(instance->binding.bound_count),
                 static_cast<double>(grn->duration));
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Bewegung %u: %s", motion.entry, e.what());
        // Without this a motion bound earlier could go on playing while the new one is recorded as
        // bound.
        instance->clear_motion();
    }
}

// Goes from slot to motion number, to archive entry, to position in motion_list, because the list
// has no gaps or duplicates and a slot number is not a position in it. An empty slot ends at the
// fallback below.
void ModelCatalogue::bind_slot(std::uint32_t slot) {
    if (model_index < 0) return;
    const ModelRef ref = model_list[static_cast<std::size_t>(model_index)];
    const ModelArchive& archive = *models[ref.archive];
    const MdlEntry& entry = archive.entry(ref.entry);
    if (slot < entry.motion_slots.size() && entry.motion_slots[slot] > 0) {
        const int index = archive.motion_entry_index(static_cast<std::uint32_t>(entry.motion_slots[slot]));
        // The clamp only keeps the cast in range; a negative index is still turned down by the
        // test below.
        const ModelRef wanted{ref.archive, static_cast<std::uint32_t>(std::max(index, 0))};
        const auto it = std::find(motion_list.begin(), motion_list.end(), wanted);
        if (index >= 0 && it != motion_list.end()) {
            bind_motion(wanted, static_cast<int>(it - motion_list.begin()));
            return;
        }
    }
    if (!motion_list.empty()) bind_motion(motion_list.front(), 0);
}

void ModelCatalogue::next_motion() {
    if (motion_list.empty()) return;
    const int n = static_cast<int>(motion_list.size());
    // With no list position, after a failed lookup or a motion from elsewhere, stepping starts at
    // the front. Of 3 motions, 2 is followed by 0.
    const int k = motion_index < 0 ? 0 : (motion_index + 1) % n;
    bind_motion(motion_list[static_cast<std::size_t>(k)], k);
}

void ModelCatalogue::previous_motion() {
    if (motion_list.empty()) return;
    const int n = static_cast<int>(motion_list.size());
    // Adding n before the remainder keeps it from going negative: of 3 motions, 0 steps back to 2.
    const int k = motion_index < 0 ? n - 1 : (motion_index + n - 1) % n;
    bind_motion(motion_list[static_cast<std::size_t>(k)], k);
}

LookAtCamera ModelCatalogue::camera() const {
    // The distance at which a sphere of this radius fills the vertical view, plus a tenth as
    // margin. Radius 1 at zoom 1 gives about 3.56; a greater zoom moves the eye closer, so zoom
    // must not be zero.
    const float d = radius / std::tan(0.3f) * 1.1f / zoom;
    const float y = to_radians(yaw);
    const float p = to_radians(pitch);
    LookAtCamera cam;
    cam.eye[0] = target[0] + d * std::cos(p) * std::cos(y);
    cam.eye[1] = target[1] + d * std::cos(p) * std::sin(y);
    cam.eye[2] = target[2] + d * std::sin(p);
    std::copy(target, target + 3, cam.target);
    cam.up[0] = 0.0f;
    cam.up[1] = 0.0f;
    cam.up[2] = 1.0f;
    cam.fov = field_of_view;
    // Lies four radii in front of the target but at least 0.05 from the eye. With radius 1, zoom 1
    // gives 0.05 and zoom 0.5, at distance 7.11, gives 3.11.
    cam.near_plane = std::max(d - 4.0f * radius, 0.05f);
    return cam;
}

void ModelCatalogue::render(SoftCanvas& canvas, float seconds) {
    canvas.fill_gradient(0xff3a4048u, 0xff15171au);
    if (!instance) return;
    instance->pose_at(seconds);
    const LookAtCamera cam = camera();

    // The grid is projected here with the same camera, angle and near plane that the model is
    // drawn with, so both line up.
    const Matrix3x4 view = cam.basis();
    const float aspect =
        canvas.height != 0 ? static_cast<float>(canvas.width) / static_cast<float>(canvas.height) : 1.0f;
    const float k = 1.0f / std::tan(cam.fov * 0.5f);
    CanvasParams params;
    // A canvas of height 0 counts as square above, and one of width 0 leaves k undivided, so
    // neither divides by zero. At 800 x 400 fx is half of fy.
    params.fx = aspect != 0.0f ? k / aspect : k;
    params.fy = k;
    params.near_plane = cam.near_plane;
    // Lines are a quarter radius apart and run from -6 to 6, so the outermost sit at 1.5 radii,
    // exactly where the crossing lines end.
    const float g = radius / 4.0f;
    const float e = 1.5f * radius;
    const float tx = target[0];
    const float ty = target[1];
    auto line = [&](float x1, float y1, float x2, float y2, std::uint32_t colour) {
        const float from[3] = {x1, y1, ground};
        const float to[3] = {x2, y2, ground};
        float a[3];
        float b[3];
        view.apply(from, a);
        view.apply(to, b);
        canvas.draw_line3d(params, a[0], a[1], a[2], b[0], b[1], b[2], colour);
    };
    for (int h = -6; h <= 6; ++h) {
        const std::uint32_t colour = h == 0 ? 0xff707a84u : 0xff4a525au;
        const float offset = static_cast<float>(h) * g;
        line(tx - e, ty + offset, tx + e, ty + offset, colour);
        line(tx + offset, ty - e, tx + offset, ty + e, colour);
    }

    SoftDrawOptions options;
    std::fill(options.ambient, options.ambient + 3, 0.56f);
    options.lights[0].direction[0] = -1.0f;
    options.lights[0].direction[1] = 3.0f;
    options.lights[0].direction[2] = 1.0f;
    std::fill(options.lights[0].colour, options.lights[0].colour + 3, 1.0f);
    options.lights[1].direction[0] = 0.0f;
    options.lights[1].direction[1] = 0.0f;
    options.lights[1].direction[2] = 1.0f;
    std::fill(options.lights[1].colour, options.lights[1].colour + 3, 0.0f);
    options.lighting = true;
    options.draw_untextured = all_passes;
    options.draw_skeleton = skeleton;
    options.alpha_reference = 64;
    instance->draw_soft(stats, canvas, cam, texture_set, options);
}

std::string ModelCatalogue::title() const {
    if (model_index < 0) return "Modelle";
    const ModelRef ref = model_list[static_cast<std::size_t>(model_index)];
    const MdlEntry& entry = models[ref.archive]->entry(ref.entry);
    std::string motion_text = "Ruhelage";
    // bound_motion stays set after a failed load, so the instance must hold a motion as well.
    // Otherwise the title names the rest pose.
    if (instance && instance->motion && bound_motion) {
        const MdlEntry& m = models[bound_motion->archive]->entry(bound_motion->entry);
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%s (%d/%zu Knochen, %.2f s)", m.name.c_str(),
                      static_cast<int>(instance->binding.bound_count), instance->grn.bones.size(),
                      static_cast<double>(instance->motion->duration));
        motion_text = buffer;
    }
    char buffer[1024];
    // Overlong names are cut to the buffer. The triangle and texture counts come from the last
    // draw, which is why frame() asks for the title after rendering.
    std::snprintf(buffer, sizeof buffer,
                  "Orvane Prime (re-orvaneprime): Modell %s%u %s | %s | %u Dreiecke, %u fehlende Texturen",
                  ref.archive == 1 ? "models03:" : "", ref.entry, entry.name.c_str(), motion_text.c_str(),
                  stats.triangles, stats.missing_textures);
    return buffer;
}

std::string ModelPreview::frame(Image& frame, const KeyTable& down, double dt) {
    ModelCatalogue& c = catalogue_;
    const float step = static_cast<float>(dt);
    // Held keys act in proportion to the frame time, so the speed does not depend on the frame
    // rate: at 60 frames per second one frame turns 1.5 degrees.
    if (down[keys::left]) c.yaw -= turn_speed * step;
    if (down[keys::right]) c.yaw += turn_speed * step;
    // Stops short of 90 degrees, where the view direction would be parallel to the camera's up
    // vector.
    if (down[keys::up]) c.pitch = std::min(c.pitch + turn_speed * step, 89.0f);
    if (down[keys::down]) c.pitch = std::max(c.pitch - turn_speed * step, -89.0f);
    // Multiplying and dividing keeps a positive zoom positive and makes steps feel even at any
    // size; one second held is a factor of about 2.7.
    if (down[keys::numpad_add] || down[keys::plus]) c.zoom *= 1.0f + step;
    if (down[keys::numpad_subtract] || down[keys::minus]) c.zoom /= 1.0f + step;

    // True only in the frame where a key goes down. previous_ must therefore be updated after the
    // last use, or no press would register.
    auto pressed = [&](std::uint8_t vk) { return down[vk] && !previous_[vk]; };
    if (!c.model_list.empty()) {
        if (pressed(keys::page_down)) {
            c.select_model(c.model_index + 1);
            c.bind_slot(1);
        } else if (pressed(keys::page_up)) {
            c.select_model(c.model_index - 1);
            c.bind_slot(1);
        }
    }
    if (pressed(keys::space) || pressed('N')) c.next_motion();
    if (pressed('B')) c.previous_motion();
    if (pressed('K')) c.skeleton = !c.skeleton;
    if (pressed('P')) paused = !paused;
    previous_ = down;

    // Pausing stops only the animation; the camera and the model choice still respond. A time
    // fixed by the -time switch is never advanced.
    if (!paused && !fixed_time) time += speed * step;
    if (canvas.width != frame.width || canvas.height != frame.height) canvas.resize(frame.width, frame.height);
    c.render(canvas, time);
    if (frame.pixels.size() == canvas.colour.size())
        std::copy(canvas.colour.begin(), canvas.colour.end(), frame.pixels.begin());
    return c.title();
}

int run_model_preview(LaunchArgs& args, GameFiles& files) {
    ModelCatalogue catalogue(files);
    if (const char* v = switch_value("-yaw")) catalogue.yaw = static_cast<float>(std::atof(v));
    if (const char* v = switch_value("-pitch")) catalogue.pitch = static_cast<float>(std::atof(v));
    if (const char* v = switch_value("-zoom")) {
        const auto zoom = static_cast<float>(std::atof(v));
        // Zero, negative and tiny values are raised too, since the camera distance is divided by
        // the zoom.
        catalogue.zoom = zoom >= 0.05f && std::isfinite(zoom) ? zoom : 0.05f;  // "nan" or "inf" too
    }
    catalogue.skeleton = has_switch("-skeleton");
    catalogue.all_passes = has_switch("-all-passes");
    std::uint32_t slot = 1;
    // Clamped before the cast, as a negative number would turn into a huge slot; -1 becomes 0.
    if (const char* v = switch_value("-slot")) slot = static_cast<std::uint32_t>(std::clamp(std::atoi(v), 0, 255));

    ModelPreview preview(catalogue);
    if (const char* v = switch_value("-speed")) preview.speed = static_cast<float>(std::atof(v));
    if (const char* v = switch_value("-time")) {
        preview.fixed_time = true;
        preview.time = static_cast<float>(std::atof(v));
    }

    const char* model_value = switch_value("-model");
    const std::string wanted = model_value ? model_value : "LUMINAR.GRN";
    const std::optional<ModelRef> model = catalogue.find(wanted, true);
    // Stays -1 for an unknown name and also for an entry that has no data and so is not in the
    // list. Both fall back to the first model.
    int position = model ? catalogue.model_position(*model) : -1;
    if (position < 0) {
        log_line("Modell \"%s\" nicht gefunden, nehme das erste", shown_name(wanted).c_str());
        position = 0;
    }
    catalogue.select_model(position);
    const char* motion_value = switch_value("-motion");
    const std::optional<ModelRef> motion = motion_value ? catalogue.find(motion_value, false) : std::nullopt;
    if (motion) {
        // -1 because the motion may come from another archive or not belong to this model, so the
        // next-motion key then starts at the front of the list.
        catalogue.bind_motion(*motion, -1);
    } else {
        catalogue.bind_slot(slot);
    }

    std::string last_title;
    return run_preview_host(args, "Orvane Prime (re-orvaneprime): Modelle",
                            [&](Image& frame, Window& window, double dt) {
                                KeyTable keys{};
                                for (std::size_t vk = 0; vk < keys.size(); ++vk)
                                    keys[vk] = window.key_down(static_cast<std::uint8_t>(vk));
                                const std::string title = preview.frame(frame, keys, dt);
                                // The title is built in every frame but handed to the window only
                                // when its text changes.
                                if (title != last_title) {
                                    window.set_title(title);
                                    last_title = title;
                                }
                                return true;
                            });
}

}  // namespace orvane
