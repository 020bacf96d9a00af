#include "world/entities.hpp"

#include <limits>
#include <utility>

#include "common/text.hpp"

namespace varlo {

namespace {

constexpr float spawn_lift = 9;

// The value of a key, or none when the entity lacks it.
const std::string* value_of(const Entity& entity, const std::string& key) {
    const auto found = entity.find(key);
    return found == entity.end() ? nullptr : &found->second;
}

bool has_value(const Entity& entity, const std::string& key, std::string_view expected) {
    const std::string* value = value_of(entity, key);
    return value != nullptr && *value == expected;
}

float yaw_of(const Entity& entity) {
    const std::string* angle = value_of(entity, "angle");
    if (angle == nullptr) return 0;
    return parse_f32(trim_white_space(*angle)).value_or(0.0f);
}

std::optional<Vec3> origin_of(const Entity& entity) {
    const std::string* origin = value_of(entity, "origin");
    return origin == nullptr ? std::nullopt : parse_vec3(*origin);
}

// "*" and an unsigned decimal number (an optional plus sign, then digits
// only) that fits 64 bits.
std::optional<std::uint64_t> model_number(std::string_view model) {
    if (model.size() < 2 || model[0] != '*') return std::nullopt;
    std::string_view digits = model.substr(1);
    if (digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

const Entity* first_named(const std::vector<Entity>& entities, const std::string& name) {
    for (const Entity& entity : entities) {
        if (has_value(entity, "targetname", name)) return &entity;
    }
    return nullptr;
}

}  // namespace

std::vector<Entity> parse_entities(std::string_view text) {
    std::vector<Entity> entities;
    std::optional<Entity> open;
    std::optional<std::string> key;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '{') {
            open.emplace();
        } else if (c == '}') {
            if (open) {
                entities.push_back(std::move(*open));
                open.reset();
            }
        } else if (c == '"') {
            const std::size_t close = text.find('"', i);
            if (close == std::string_view::npos) break;
            std::string word(text.substr(i, close - i));
            i = close + 1;
            if (!key) {
                key = std::move(word);
                continue;
            }
            if (open) (*open)[std::move(*key)] = std::move(word);
            key.reset();
        }
    }
    return entities;
}

std::optional<Vec3> parse_vec3(std::string_view text) {
    std::vector<float> numbers;
    std::size_t offset = 0;
    std::size_t word_start = 0;
    const auto end_word = [&](std::size_t word_end) {
        if (word_end > word_start) {
            if (const std::optional<float> number = parse_f32(text.substr(word_start, word_end - word_start))) {
                numbers.push_back(*number);
            }
        }
    };
    while (offset < text.size()) {
        const DecodedChar decoded = decode_utf8_at(text, offset);
        if (is_white_space(decoded.code_point)) {
            end_word(offset);
            word_start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    end_word(text.size());
    if (numbers.size() != 3) return std::nullopt;
    return Vec3{numbers[0], numbers[1], numbers[2]};
}

std::vector<Spawn> collect_spawns(const std::vector<Entity>& entities) {
    std::vector<Spawn> spawns;
    for (const Entity& entity : entities) {
        if (!has_value(entity, "classname", "info_player_deathmatch")) continue;
        const std::optional<Vec3> origin = origin_of(entity);
        if (!origin) continue;
        spawns.push_back({.origin = {origin->x, origin->y, origin->z + spawn_lift}, .yaw = yaw_of(entity)});
    }
    return spawns;
}

std::vector<JumpPad> collect_jump_pads(const std::vector<Entity>& entities, const BspTables& tables) {
    std::vector<JumpPad> pads;
    for (const Entity& entity : entities) {
        if (!has_value(entity, "classname", "trigger_push")) continue;
        const std::string* model = value_of(entity, "model");
        if (model == nullptr) continue;
        const std::optional<std::uint64_t> index = model_number(*model);
        if (!index || *index >= tables.models.size()) continue;
        const std::string* target = value_of(entity, "target");
        if (target == nullptr) continue;
        const Entity* destination = first_named(entities, *target);
        if (destination == nullptr) continue;
        const std::optional<Vec3> target_origin = origin_of(*destination);
        if (!target_origin) continue;
        const ModelRecord& record = tables.models[static_cast<std::size_t>(*index)];
        pads.push_back({.brushes = model_brushes(tables, *index, false),
                        .centre = (record.mins + record.maxs) * 0.5f,
                        .target = *target_origin});
    }
    return pads;
}

}  // namespace varlo
