// SPDX-License-Identifier: GPL-3.0-or-later
// model.cpp -- KV6 models: the file reader, the model table, lighting and the cube mesher (no OpenGL)
#include "render/model.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "sim/weapon_table.h"
#include "world/map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

Kv6Model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc, model_playerarms,
    model_playerleg, model_playerlegc, model_intel, model_territory, model_spade, model_block, model_grenade;
Kv6Model model_guns[WEAPON_COUNT], model_tracers[WEAPON_COUNT], model_casings[WEAPON_COUNT];

namespace {

// The models that are not a weapon's, in two runs: the weapons' guns load between them.
constexpr ModelEntry BODY_MODELS[] = {
    {"kv6/playerdead.kv6", &model_playerdead, 0.1f, 0},
    {"kv6/playerhead.kv6", &model_playerhead, 0.1f, 1.2f},
    {"kv6/playertorso.kv6", &model_playertorso, 0.1f, 1.8f},
    {"kv6/playertorsoc.kv6", &model_playertorsoc, 0.1f, 1.6f},
    {"kv6/playerarms.kv6", &model_playerarms, 0.1f, 2},
    {"kv6/playerleg.kv6", &model_playerleg, 0.1f, 2},
    {"kv6/playerlegc.kv6", &model_playerlegc, 0.1f, 1.6f},
    {"kv6/intel.kv6", &model_intel, 0.2f, 0},
    {"kv6/cp.kv6", &model_territory, 0.278f, 0},
};
constexpr ModelEntry HAND_MODELS[] = {
    {"kv6/spade.kv6", &model_spade, 0.05f, 2.25f},
    {"kv6/block.kv6", &model_block, 0.05f, 2.25f},
    {"kv6/grenade.kv6", &model_grenade, 0.05f, 2.25f},
};
static_assert(std::size(BODY_MODELS) + std::size(HAND_MODELS) + 3 * WEAPON_COUNT == MODEL_COUNT);

constexpr std::array<ModelEntry, MODEL_COUNT> build_model_table() {
    std::array<ModelEntry, MODEL_COUNT> out{};
    size_t n = 0;
    for (const ModelEntry& e : BODY_MODELS) out[n++] = e;
    for (int w = 0; w < WEAPON_COUNT; w++) out[n++] = {weapon_info[w].model, &model_guns[w], 0.05f, 2.25f};
    for (const ModelEntry& e : HAND_MODELS) out[n++] = e;
    for (int w = 0; w < WEAPON_COUNT; w++) out[n++] = {weapon_info[w].tracer, &model_tracers[w], 0.05f, 0};
    for (int w = 0; w < WEAPON_COUNT; w++) out[n++] = {weapon_info[w].casing, &model_casings[w], 0.0125f, 0};
    return out;
}

} // namespace

const std::array<ModelEntry, MODEL_COUNT> model_table = build_model_table();

uint32_t (*model_team_color_hook)(int team) = nullptr;
// The distance factor starts at 0, which means no fog on points until a frame sets it.
ModelFrame model_frame = {{0.5f, 0.9098f, 1.0f}, {0, 0, 0}, 0};

Kv6Model* model_gun(int weapon) {
    return weapon >= 0 && weapon < WEAPON_COUNT ? &model_guns[weapon] : nullptr;
}

Kv6Model* model_tracer(int weapon) {
    return weapon >= 0 && weapon < WEAPON_COUNT ? &model_tracers[weapon] : nullptr;
}

Kv6Model* model_casing(int weapon) {
    return weapon >= 0 && weapon < WEAPON_COUNT ? &model_casings[weapon] : nullptr;
}

namespace {

constexpr size_t HEADER_BYTES = 32, RECORD_BYTES = 8;

// Leaves the model empty (it then draws nothing) after a failed read.
bool reject(Kv6Model* model, const char* message, const char* name) {
    log_error("%s: %s", message, name);
    free(model->voxels);
    model->voxels = nullptr;
    model->voxel_count = 0;
    model->xsiz = model->ysiz = model->zsiz = 0;
    return false;
}

// The file's order: x, then y ascending, then z descending (each column from the top down).
bool voxel_before(const Kv6Voxel& a, int x, int y, int z) {
    if (a.x != x) return a.x < x;
    if (a.y != y) return a.y < y;
    return a.z > z;
}

} // namespace

// The old voxel array is freed at once, so the pointer must be null or come from malloc. The mesh
// flag is cleared without touching GPU objects, so built meshes have to be released before a model
// is parsed again. The tinted flag is left as it was.
bool kv6_parse(Kv6Model* model, const uint8_t* data, size_t length, const char* name, float scale) {
    free(model->voxels);
    model->voxels = nullptr;
    model->voxel_count = 0;
    model->meshes_built = false;
    model->scale = scale;
    model->xsiz = model->ysiz = model->zsiz = 0;
    model->xpivot = model->ypivot = model->zpivot = 0;

    if (length < 4 || memcmp(data, "Kvxl", 4) != 0) return reject(model, "Data not in kv6 format", name);
    if (length < HEADER_BYTES) return reject(model, "Model file cut short in its header", name);
    uint32_t xsiz = read_le32(data, 4), ysiz = read_le32(data, 8), zsiz = read_le32(data, 12);
    float xpivot = read_lef32(data, 16), ypivot = read_lef32(data, 20), zpivot = read_lef32(data, 24);
    uint32_t count = read_le32(data, 28);
    // The limit also bounds the column loops below to 1024 × 1024 steps and lets every cell
    // coordinate fit 16 bits.
    if (xsiz > KV6_SIZE_MAX || ysiz > KV6_SIZE_MAX || zsiz > KV6_SIZE_MAX)
        return reject(model, "Model dimensions too large", name);
    // The finite test is needed besides the magnitude test, since comparisons with NaN are false
    // and would let it through.
    if (!std::isfinite(xpivot) || !std::isfinite(ypivot) || !std::isfinite(zpivot) ||
        std::fabs(xpivot) > 1e6f || std::fabs(ypivot) > 1e6f || std::fabs(zpivot) > 1e6f)
        return reject(model, "Model pivot is not a usable number", name);
    // Every count is checked against the file's length before anything is read behind the header.
    uint64_t slices = HEADER_BYTES + uint64_t(count) * RECORD_BYTES;
    // After the header come the voxel records, 4 bytes per x slice, which are skipped, and 2 bytes
    // per column. With 10 voxels and a 2 × 3 base, the slices start at 32 + 80 = 112, the columns
    // at 120, and the data ends at 132. The sums are 64-bit so that a huge count cannot wrap round
    // and pass the length check.
    uint64_t columns = slices + 4 * uint64_t(xsiz);
    uint64_t end = columns + 2 * uint64_t(xsiz) * ysiz;
    if (end > length) return reject(model, "Model file cut short: its counts reach past its end", name);
    uint64_t column_total = 0;
    for (uint64_t i = 0; i < uint64_t(xsiz) * ysiz; i++) column_total += read_le16(data, columns + 2 * i);
    // This equality keeps the running index in the fill loop below the allocated count and makes
    // the loop fill every entry.
    if (column_total != count) return reject(model, "Model columns do not add up to its voxel count", name);

    Kv6Voxel* voxels = nullptr;
    if (count > 0) {
        size_t bytes = size_t(count) * sizeof(Kv6Voxel);
        voxels = static_cast<Kv6Voxel*>(log_checked_alloc(malloc(bytes), bytes, "kv6_load", __LINE__));
    }
    uint32_t next = 0;
    bool sorted = true;
    for (uint32_t x = 0; x < xsiz; x++) {
        for (uint32_t y = 0; y < ysiz; y++) {
            uint16_t n = read_le16(data, columns + 2 * (uint64_t(x) * ysiz + y));
            for (uint16_t i = 0; i < n; i++, next++) {
                const uint8_t* rec = data + HEADER_BYTES + size_t(next) * RECORD_BYTES;
                uint32_t zpos = read_le16(rec, 4);
                // Checked before the flip below, where a larger value would wrap below zero.
                if (zpos >= zsiz) {
                    free(voxels);
                    return reject(model, "Model voxel lies outside its size", name);
                }
                Kv6Voxel& v = voxels[next];
                // The file counts z from the top, the model from the bottom: with zsiz 10, file z
                // 0 becomes 9 and file z 9 becomes 0.
                v.x = uint16_t(x), v.y = uint16_t(y), v.z = uint16_t(zsiz - zpos - 1);
                v.vis = rec[6];
                v.color = uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 |
                          uint32_t(rec[7]) << 24;
                // The comparison is strict, so a repeated cell also counts as unsorted; the stable
                // sort then keeps the repeats in file order.
                if (next > 0 && !voxel_before(voxels[next - 1], v.x, v.y, v.z)) sorted = false;
            }
        }
    }
    // The lookups need the file's order; a file that breaks it is put in order rather than trusted.
    if (!sorted)
        std::stable_sort(voxels, voxels + count,
                         [](const Kv6Voxel& a, const Kv6Voxel& b) { return voxel_before(a, b.x, b.y, b.z); });

    model->xsiz = uint16_t(xsiz), model->ysiz = uint16_t(ysiz), model->zsiz = uint16_t(zsiz);
    model->xpivot = xpivot, model->ypivot = ypivot;
    // The pivot is a distance and not a cell index, so it flips without the − 1: with zsiz 10, 3
    // from the top becomes 7 from the bottom.
    model->zpivot = float(zsiz) - zpivot;
    model->voxels = voxels;
    model->voxel_count = count;
    return true;
}

bool kv6_load(Kv6Model* model, const char* path, float scale) {
    size_t length = 0;
    char* data = file_load(path, &length);
    bool ok = kv6_parse(model, reinterpret_cast<const uint8_t*>(data), length, path, scale);
    // The parser copies what it keeps into its own array, so the file's bytes can go whether it
    // succeeded or not.
    free(data);
    return ok;
}

void kv6_check_size(Kv6Model* model, float limit) {
    float largest = float(std::max({model->xsiz, model->ysiz, model->zsiz}));
    // At scale 0.05 and limit 2.25, a side of 46 cells measures 2.3 and is refused. Only the count
    // is cleared; the array stays owned by the model until the next parse frees it.
    if (largest * model->scale > limit) {
        log_error("Model dimensions too large");
        model->voxel_count = 0;
    }
}

void models_init() {
    for (const ModelEntry& e : model_table) {
        kv6_load(e.model, e.path, e.scale);
        if (e.size_limit > 0) kv6_check_size(e.model, e.size_limit);
    }
    model_block.tinted = true;
}

void models_release_all() {
    for (const ModelEntry& e : model_table)
        if (e.model->meshes_built) kv6_release(e.model);
}

void kv6_normal(int index, int8_t out[3]) {
    static int8_t table[256][3];
    static bool built = false;
    if (!built) {
        // Scaling 1.0 gives 128, which a signed byte cannot hold, so it is clamped to 127, while
        // −1.0 fits as −128.
        auto to_byte = [](double c) { return int8_t(std::clamp(std::trunc(c * 128), -128.0, 127.0)); };
        for (int i = 0; i < 256; i++) {
            double tx = 0, ty = 0, tz = 1;
            if (i < 255) {
                // Entries 0 to 254 lie on a spiral over the unit sphere: h climbs in even steps
                // from −254/255 to 254/255 and phi advances by the golden angle. Entry 127 has h =
                // 0 and r = 1, on the equator. Entry 255 keeps (0, 0, 1), which becomes straight
                // down, (0, −128, 0), in model space.
                double h = (2.0 * i + 1) / 255 - 1, r = std::sqrt(1 - h * h),
                       phi = i * M_PI * (3 - std::sqrt(5.0));
                auto round5 = [](double v) { return std::round(v * 100000) / 100000; };
                tx = round5(r * std::cos(phi)), ty = round5(r * std::sin(phi)), tz = round5(h);
            }
            // The file's z points down; model space is (x, height, forward).
            table[i][0] = to_byte(tx), table[i][1] = to_byte(-tz), table[i][2] = to_byte(ty);
        }
        built = true;
    }
    memcpy(out, table[index & 255], 3);
}

const Kv6Voxel* kv6_find(const Kv6Model* model, int x, int y, int z) {
    const Kv6Voxel* begin = model->voxels;
    const Kv6Voxel* end = begin + model->voxel_count;
    // The 0 is a dummy search value; the lambda captures the real key. The search stops at the
    // first voxel not before that key, so the equality test must follow, and of repeated cells the
    // first is returned.
    const Kv6Voxel* it = std::lower_bound(
        begin, end, 0, [x, y, z](const Kv6Voxel& v, int) { return voxel_before(v, x, y, z); });
    if (it != end && it->x == x && it->y == y && it->z == z) return it;
    return nullptr;
}

namespace {

// One face direction of the cube mesher: its visible bit, how a rectangle grows from the voxel, the
// side's shade and the tesselator face it becomes.
struct FaceRule {
    uint8_t bit;
    float factor;
    int face;
    // Cell steps of the inner (b) and outer (a) directions in file axes (x, y, z up).
    int inner[3], outer[3];
};

// The order of the faces is the order their quads are added in.
constexpr FaceRule FACE_RULES[6] = {
    {16, 1.0f, FACE_POS_Y, {0, 1, 0}, {1, 0, 0}},  // top
    {32, 0.6f, FACE_NEG_Y, {0, 1, 0}, {1, 0, 0}},  // bottom
    {4, 0.95f, FACE_NEG_Z, {0, 0, -1}, {1, 0, 0}}, // −y, the model's back
    {8, 0.9f, FACE_POS_Z, {0, 0, -1}, {1, 0, 0}},  // +y, its front
    {1, 0.85f, FACE_NEG_X, {0, 1, 0}, {0, 0, -1}}, // −x
    {2, 0.8f, FACE_POS_X, {0, 1, 0}, {0, 0, -1}},  // +x
};

struct Mesher {
    const Kv6Model* model;
    std::vector<uint8_t> used; // per voxel: faces already covered by a rectangle

    // The voxel index at a cell that can join a rectangle of `bit` faces in `color`, or −1. `color`
    // holds the normal's index in its top byte: a face lit along another normal would change the
    // picture, so only faces of one colour and one normal merge.
    long qualifying(int x, int y, int z, uint8_t bit, uint32_t color) {
        if (x < 0 || y < 0 || z < 0) return -1;
        const Kv6Voxel* v = kv6_find(model, x, y, z);
        if (!v || !(v->vis & bit) || v->color != color) return -1;
        long index = v - model->voxels;
        if (used[size_t(index)] & bit) return -1;
        return index;
    }

    // Grows the rectangle of one face from voxel `v`: extents a (outer) and b (inner), marking the
    // cells it covers.
    void grow(const Kv6Voxel& v, const FaceRule& rule, int* a_out, int* b_out) {
        uint32_t color = v.color;
        auto cell = [&](int i, int j, int axis) {
            return int(axis == 0 ? v.x : axis == 1 ? v.y : v.z) + i * rule.outer[axis] + j * rule.inner[axis];
        };
        int b = 1;
        for (;;) {
            long index = qualifying(cell(0, b, 0), cell(0, b, 1), cell(0, b, 2), rule.bit, color);
            if (index < 0) break;
            used[size_t(index)] |= rule.bit;
            b++;
        }
        int a = 1;
        std::vector<long> column;
        for (;;) {
            column.clear();
            for (int j = 0; j < b; j++) {
                long index = qualifying(cell(a, j, 0), cell(a, j, 1), cell(a, j, 2), rule.bit, color);
                if (index < 0) break;
                used[size_t(index)] |= rule.bit;
                column.push_back(index);
            }
            if (int(column.size()) < b) {
                for (long index : column) used[size_t(index)] &= uint8_t(~rule.bit);
                break;
            }
            a++;
        }
        *a_out = a, *b_out = b;
    }
};

} // namespace

void kv6_build_cubes(const Kv6Model* model, bool greedy, Tesselator* main, Tesselator* team) {
    Mesher mesher{model, std::vector<uint8_t>(model->voxel_count, 0)};
    // Rectangles grow towards +x, +y and −z, the same directions in which the array is sorted, so
    // the first uncovered voxel reached is a corner to grow from.
    for (uint32_t i = 0; i < model->voxel_count; i++) {
        const Kv6Voxel& v = model->voxels[i];
        uint8_t r = (v.color >> 16) & 255, g = (v.color >> 8) & 255, b = v.color & 255;
        // Black with any normal index marks a team voxel, as the top byte is left out of the test.
        bool team_voxel = !r && !g && !b;
        Tesselator* t = team_voxel ? team : main;
        if (team_voxel || model->tinted) r = g = b = 255;
        int8_t normal[3];
        kv6_normal(int(v.color >> 24), normal);
        tesselator_set_normal(t, normal[0], normal[1], normal[2]);
        for (const FaceRule& rule : FACE_RULES) {
            // Hidden faces are skipped, and so are those an earlier rectangle has covered.
            if (!(v.vis & rule.bit) || (mesher.used[i] & rule.bit)) continue;
            mesher.used[i] |= rule.bit;
            int a = 1, bb = 1;
            // Without merging both extents stay 1, giving one quad for each visible face.
            if (greedy) mesher.grow(v, rule, &a, &bb);
            tesselator_set_color(t, uint8_t(r * rule.factor), uint8_t(g * rule.factor),
                                 uint8_t(b * rule.factor), 255);
            // Model space is (x, height, forward) = (x, z, y) of the file's axes.
            int16_t x = int16_t(v.x), h = int16_t(v.z), z = int16_t(v.y);
            int16_t coords[12];
            switch (rule.bit) {
            case 16:
            case 32:
                // Top and bottom faces: a runs along x and bb along the file's y, which is forward
                // in model space.
                tesselator_face_coords<int16_t>(rule.face, x, h, z, int16_t(a), 1, int16_t(bb), coords);
                break;
            case 4:
            case 8:
                // The rectangle grew downwards from h, so its base is the lowest cell: h = 5 and
                // bb = 3 cover heights 3 to 5, starting at 5 + 1 − 3 = 3.
                tesselator_face_coords<int16_t>(rule.face, x, int16_t(h + 1 - bb), z, int16_t(a), int16_t(bb),
                                                1, coords);
                break;
            default:
                // For the x sides the outer extent a runs downwards instead, so it sets the base
                // height, and bb runs forward.
                tesselator_face_coords<int16_t>(rule.face, x, int16_t(h + 1 - a), z, 1, int16_t(a),
                                                int16_t(bb), coords);
                break;
            }
            tesselator_add_quad_int16(t, coords);
        }
    }
}

float model_light_value(int x, int height, int z) {
    if (x < 0 || height < 0 || z < 0) return 0.5f;
    int v = 127;
    // Each step looks one cell higher and one further towards lower z, and nearer blocks darken
    // more: 18 for k = 1 down to 2 for k = 9. One solid cell at k = 1 leaves 109, about 0.43; all
    // nine take 90, leaving 37, about 0.15.
    for (int k = 1; k <= 9 && height + k - 1 < 64; k++)
        if (map_is_solid(x, z - k, 63 - height - k)) v -= 20 - 2 * k;
    return float(v) / 127.0f * 0.5f;
}

void model_team_tint(int team, uint8_t out[3]) {
    // The hook is called only for teams 0 and 1 and only once set; otherwise the zero colour gives
    // black. A channel of 200 comes out as 150.
    uint32_t c = (team == 0 || team == 1) && model_team_color_hook ? model_team_color_hook(team) : 0;
    out[0] = uint8_t((c & 255) * 0.75f);
    out[1] = uint8_t(((c >> 8) & 255) * 0.75f);
    out[2] = uint8_t(((c >> 16) & 255) * 0.75f);
}
