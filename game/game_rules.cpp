#include "game/game_rules.hpp"

#include <algorithm>
#include <array>

#include "common/cvar.hpp"
#include "common/numeric.hpp"
#include "game/clamp.hpp"

namespace varlo {

namespace {

struct RuleCvarSpec {
    const char* name;
    const char* default_value;
    const char* help;
    CvarHandle RuleCvars::*handle;
};

// Registration order.
const std::array<RuleCvarSpec, rule_cvar_count> rule_cvar_specs = {{
    {"g_maxhealth", "100", "health on spawning and the most a player can have", &RuleCvars::max_health},
    {"g_damage_lg", "8", "lightning gun damage per hit", &RuleCvars::damage_lg},
    {"weapon_reload_lg", "50", "lightning gun: ms between shots", &RuleCvars::reload_lg},
    {"g_range_lg", "768", "lightning gun reach in units", &RuleCvars::range_lg},
    {"g_vampiric", "0", "share of damage dealt that heals the attacker (1 = all)", &RuleCvars::vampiric},
    {"g_respawndelay", "1700", "after dying, ms before fire respawns you", &RuleCvars::respawn_delay},
    {"g_forcerespawn", "20", "after dying, seconds before you respawn anyway", &RuleCvars::force_respawn},
    {"g_fightlock", "0", "1 = the first hit locks two players into a private fight", &RuleCvars::fight_lock},
    {"g_lock_time", "2", "fight lock ends this many seconds after both stop shooting", &RuleCvars::lock_time},
    {"g_lock_hide_dist", "400", "players closer than this to a locked fighter are hidden from them",
     &RuleCvars::lock_hide_dist},
    {"g_knife", "1", "1 = the knife can be used", &RuleCvars::knife},
    {"g_damage_knife_slash", "40", "knife slash damage (first hit)", &RuleCvars::damage_knife_slash},
    {"g_damage_knife_slash2", "25", "knife slash damage on a quick follow-up", &RuleCvars::damage_knife_slash2},
    {"g_damage_knife_slash_back", "90", "knife slash damage from behind", &RuleCvars::damage_knife_slash_back},
    {"g_damage_knife_stab", "65", "knife stab damage", &RuleCvars::damage_knife_stab},
    {"g_damage_knife_stab_back", "180", "knife stab damage from behind", &RuleCvars::damage_knife_stab_back},
    {"g_range_knife_slash", "48", "knife slash reach in units", &RuleCvars::range_knife_slash},
    {"g_range_knife_stab", "32", "knife stab reach in units", &RuleCvars::range_knife_stab},
    {"weapon_reload_knife_slash", "400", "knife: ms after a slash that hit", &RuleCvars::reload_knife_slash},
    {"weapon_reload_knife_miss", "500", "knife: ms after a slash that missed", &RuleCvars::reload_knife_miss},
    {"weapon_reload_knife_stab", "1000", "knife: ms after a stab", &RuleCvars::reload_knife_stab},
    {"g_knife_combo_time", "1000", "a slash this soon (ms) after the last one is a follow-up",
     &RuleCvars::knife_combo_time},
}};

// Toward zero, saturating; NaN gives 0.
std::int32_t whole(float number) { return saturating_cast<std::int32_t>(number); }

}  // namespace

RuleCvars register_rule_cvars(Console& console) {
    RuleCvars cvars{};
    for (const RuleCvarSpec& spec : rule_cvar_specs) {
        cvars.*spec.handle = register_cvar(console, spec.name, spec.default_value, spec.help);
    }
    return cvars;
}

GameRules game_rules_from_cvars(const RuleCvars& cvars, const Console& console) {
    auto number = [&](CvarHandle handle) { return console[handle].number; };
    GameRules r;
    r.max_health = std::max(whole(number(cvars.max_health)), std::int32_t{1});
    r.damage_lg = std::max(whole(number(cvars.damage_lg)), std::int32_t{0});
    r.reload_lg = at_least(number(cvars.reload_lg), 4);
    r.range_lg = at_least(number(cvars.range_lg), 0);
    r.vampiric = at_least(number(cvars.vampiric), 0);
    r.respawn_delay = at_least(number(cvars.respawn_delay), 0);
    r.force_respawn_ms = at_least(number(cvars.force_respawn), 0) * 1000.0f;
    r.lock_time_ms = at_least(number(cvars.lock_time), 0) * 1000.0f;
    r.lock_hide_dist = at_least(number(cvars.lock_hide_dist), 0);
    r.damage_knife_slash = whole(at_least(number(cvars.damage_knife_slash), 0));
    r.damage_knife_slash2 = whole(at_least(number(cvars.damage_knife_slash2), 0));
    r.damage_knife_slash_back = whole(at_least(number(cvars.damage_knife_slash_back), 0));
    r.damage_knife_stab = whole(at_least(number(cvars.damage_knife_stab), 0));
    r.damage_knife_stab_back = whole(at_least(number(cvars.damage_knife_stab_back), 0));
    r.range_knife_slash = at_least(number(cvars.range_knife_slash), 0);
    r.range_knife_stab = at_least(number(cvars.range_knife_stab), 0);
    r.reload_knife_slash = at_least(number(cvars.reload_knife_slash), 4);
    r.reload_knife_miss = at_least(number(cvars.reload_knife_miss), 4);
    r.reload_knife_stab = at_least(number(cvars.reload_knife_stab), 4);
    r.knife_combo_time = at_least(number(cvars.knife_combo_time), 0);
    r.knife = number(cvars.knife) != 0;
    r.fight_lock = number(cvars.fight_lock) != 0;
    return r;
}

}  // namespace varlo
