#pragma once

// The client's own settings: the record of cvar handles the frame loop reads
// through, the registration of each block of client cvars at its place among
// the client's commands, and the practice values the offline game starts
// with. Entry points: ClientCvars, register_client_cvar_block,
// set_practice_values. The commands around the blocks are in
// client_commands.hpp.

#include "common/console.hpp"

namespace varlo {

// A handle for every client cvar the loop reads, named as the cvar. The menu
// finds cl_menuspeed, cl_menudecode and cl_menubeam by name, and the sound
// code its slots' cvars, so those have no field.
struct ClientCvars {
    CvarHandle s_volume = 0;
    CvarHandle cl_replays = 0;
    CvarHandle cl_replaybuffer = 0;
    CvarHandle cg_demohud = 0;
    CvarHandle cl_autorecord = 0;
    CvarHandle cl_backend = 0;
    CvarHandle name = 0;
    CvarHandle cl_competitive = 0;
    CvarHandle cl_cmdrate = 0;
    CvarHandle cl_interp = 0;
    CvarHandle cl_timenudge = 0;
    CvarHandle net_fakeloss = 0;
    CvarHandle net_fakelag = 0;
    CvarHandle net_fakejitter = 0;
    CvarHandle cl_antilag = 0;
    CvarHandle net_graph = 0;
    CvarHandle cl_overlay = 0;
    CvarHandle cg_speedometer = 0;
    CvarHandle cg_strafehelper = 0;
    CvarHandle cl_menuglow = 0;
    CvarHandle cg_drawgun = 0;
    CvarHandle cg_muzzleflash = 0;
    CvarHandle cg_lgmodel = 0;
    CvarHandle cg_lgflash = 0;
    CvarHandle cg_gunx = 0;
    CvarHandle cg_guny = 0;
    CvarHandle cg_gunz = 0;
    CvarHandle timescale = 0;
    CvarHandle in_debugmouse = 0;
    CvarHandle r_vertexlight = 0;
    CvarHandle r_floortexture = 0;
    CvarHandle r_walltexture = 0;
    CvarHandle r_sky = 0;
    CvarHandle cg_darkbodies = 0;
    CvarHandle cg_outline = 0;
    CvarHandle cg_outlinewidth = 0;
    CvarHandle r_floortint = 0;
    CvarHandle r_walltint = 0;
    CvarHandle r_skytint = 0;
    CvarHandle r_texturescale = 0;
    CvarHandle cg_fov = 0;
    CvarHandle cg_swingspeed = 0;
    CvarHandle cg_damagenumbers = 0;
    CvarHandle cg_crosshairhitstyle = 0;
    CvarHandle cg_crosshairhitcolor = 0;
    CvarHandle cg_font = 0;
    CvarHandle cg_crosshairimage = 0;
    CvarHandle cg_crosshairsize = 0;
    CvarHandle cg_crosshaircolor = 0;
    CvarHandle cg_crosshairalpha = 0;
    CvarHandle cg_crosshairhittime = 0;
    CvarHandle cg_hitsound = 0;
    CvarHandle cg_hitsoundfile = 0;
    CvarHandle s_hitvolume = 0;
    CvarHandle cg_fragfeed = 0;
    CvarHandle cg_hiteffect = 0;
    CvarHandle cg_hiteffectcolor = 0;
    CvarHandle cg_hiteffectsize = 0;
    CvarHandle cg_hiteffecttime = 0;
    CvarHandle cg_hiteffectparticles = 0;
    CvarHandle cg_playerlean = 0;
    CvarHandle cg_thirdperson = 0;
    CvarHandle cg_drawhitboxes = 0;
    CvarHandle cg_hitboxcolor = 0;
    CvarHandle cg_hitboxalpha = 0;
    CvarHandle cg_hitboxthickness = 0;
    CvarHandle cg_hitboxplayers = 0;
    CvarHandle cg_hitboxcollision = 0;
    CvarHandle cg_hitboxcollisioncolor = 0;
    CvarHandle cg_beams = 0;
    CvarHandle cg_forcemodel = 0;
    CvarHandle cg_enemymodel = 0;
    CvarHandle cg_ownmodel = 0;
    CvarHandle cg_enemybright = 0;
    CvarHandle cg_enemyheadcolor = 0;
    CvarHandle cg_enemyuppercolor = 0;
    CvarHandle cg_enemylowercolor = 0;
    CvarHandle cg_shadows = 0;
    CvarHandle cg_shadowalpha = 0;
    CvarHandle cg_shadowscale = 0;
    CvarHandle cg_shadowimage = 0;
    CvarHandle cg_playername = 0;
    CvarHandle cg_playerhealth = 0;
    CvarHandle cg_playeraccuracy = 0;
    CvarHandle cg_drawaccuracy = 0;
    CvarHandle cg_drawfight = 0;
    CvarHandle cg_fightresulttime = 0;
    CvarHandle cg_drawfps = 0;
    CvarHandle cg_drawfpslows = 0;
    CvarHandle cg_drawping = 0;
    CvarHandle cg_healthbar = 0;
    CvarHandle voice_enable = 0;
    CvarHandle voice_volume = 0;
    CvarHandle voice_micgain = 0;
    CvarHandle voice_noisesuppression = 0;
    CvarHandle voice_loopback = 0;
    CvarHandle cg_chattime = 0;
    CvarHandle cg_drawinput = 0;
    CvarHandle cg_hitdenied = 0;
    CvarHandle cg_drawframetimes = 0;
    CvarHandle cl_wheel = 0;
    CvarHandle m_cm360 = 0;
    CvarHandle m_dpi = 0;
    CvarHandle m_privatesens = 0;
    CvarHandle r_windowmode = 0;
    CvarHandle r_resolution = 0;
};

// Where among the client's commands a block of client cvars is registered.
enum class ClientCvarBlock {
    after_weapprev,      // s_volume
    after_savefight,     // cl_replays to cl_autorecord
    after_specview,      // cl_backend to net_graph
    after_held_actions,  // cl_overlay to r_resolution, the sound slots' cvars among them
};

// Registers one block in its fixed order and stores the handles it keeps.
void register_client_cvar_block(Console& console, ClientCvars& cvars, ClientCvarBlock block);

// The offline game's practice values of seven game-rule cvars, set after the
// local game's cvars are registered (configs may change them again): each
// found cvar takes the value and keeps its default and help; a missing one
// is created with the value, unregistered and without help.
void set_practice_values(Console& console);

}  // namespace varlo
