// Writes the seed corpus of every fuzz target into FOLDER/<target>/: small
// inputs made by our own writers, each reaching one path of its parser.
// Usage: make_fuzz_corpus FOLDER (normally fuzz/corpus).
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_coding.hpp"
#include "common/console.hpp"
#include "platform/file_io.hpp"
#include "common/version_tag.hpp"
#include "game/move_params.hpp"
#include "game/wire.hpp"
#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "net/handshake.hpp"
#include "net/packet_header.hpp"
#include "net/server_query.hpp"
#include "net/sign_in_ticket.hpp"
#include "tests/support/md3_writer.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/ibsp_writer.hpp"

using namespace varlo;

namespace {

// Builds small inputs in memory and stores each one as a file that a fuzz target starts from. The
// seed functions take their bytes from literals, from the project's own writers or from chains of
// Bytes calls, then pass them to write_seed, which joins this folder, the target and the seed name
// into a path. This folder is the only state they share, so main sets it before the first of them
// runs; sodium_init has to come earlier too, because some seeds need keys. Bytes chains must keep
// the field order their target reads, so a change of order there has to be repeated here.
std::filesystem::path corpus_root;

// Little-endian pieces in the order a target's FuzzInput takes them.
struct Bytes {
    // The appending methods return the object itself, so one expression can build a whole record;
    // ending a chain on a temporary with .out is fine while the enclosing call runs.
    std::vector<uint8_t> out;
    Bytes& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) {
        append_u16(out, v);
        return *this;
    }
    Bytes& u32(uint32_t v) {
        append_u32(out, v);
        return *this;
    }
    Bytes& u64(uint64_t v) {
        append_u64(out, v);
        return *this;
    }
    // Appends the bytes with no length before them. A string literal passed here is measured up to
    // its first zero byte, so text holding zeros needs a std::string with an explicit length.
    Bytes& raw(std::string_view text) {
        out.insert(out.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The length is cut to one byte while the whole text is appended, so the text must stay within
    // 255 bytes or the two disagree. "state" becomes 5 followed by its five letters.
    Bytes& sized8(std::string_view text) { return u8(static_cast<uint8_t>(text.size())).raw(text); }
    // Same rule with a two-byte length: at most 65535 bytes. "first" becomes 05 00 and then five
    // letters.
    Bytes& sized16(std::string_view text) { return u16(static_cast<uint16_t>(text.size())).raw(text); }
    Bytes& sized16(const std::vector<uint8_t>& bytes) { return u16(static_cast<uint16_t>(bytes.size())).raw(bytes); }
};

// Replaces a seed of the same name and creates the target's folder when needed. Files that an
// earlier run left under other names stay in place.
void write_seed(std::string_view target, std::string_view name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path folder = corpus_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state and turns the write into a no-op, so one
    // check here covers the open as well.
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", std::string(target).c_str(), std::string(name).c_str());
        std::exit(1);
    }
}

// Lets text seeds and writers that return a string share the byte version above. Bytes over 0x7F
// pass through unchanged.
void write_seed(std::string_view target, std::string_view name, std::string_view text) {
    write_seed(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

void console_seeds() {
    write_seed("console_text", "cvars", "set volume 0.5; toggle r_fullbright\nreset volume; sensitivity 3 // slow");
    write_seed("console_text", "alias", "alias go \"echo one; echo two\"; go; unalias go; aliaslist");
    write_seed("console_text", "waits", "echo a; wait 2; echo b; waitms 800; +attack; quit");
    write_seed("console_text", "quotes", "echo \"a;b\" \"\" c\"d e\"\r\n\t help set; cvarlist vol; cmdlist");
    write_seed("config_file", "plain", "// settings\nset name \"player one\"\nbind x \"+attack\"\nsensitivity 2.5\n");
    write_seed("config_file", "nested", "exec other\nalias a \"echo a\"; a\nconfiglist\nwait\nquit\n");
    write_seed("config_file", "utf8", "echo \xc3\xa9t\xc3\xa9\xe2\x80\x83words\xc2\x85next\n");
}

void zip_seeds() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "make_fuzz_corpus.pk3";
    // The pk3 writer works on a path, so each archive goes through one temporary file and is read
    // back as bytes. The file is removed first in case a stopped run left it behind, and
    // afterwards so the next archive starts afresh.
    auto seed = [&](std::string_view name, const std::vector<testing::Pk3Entry>& entries) {
        std::filesystem::remove(path);
        testing::write_pk3(path, entries);
        Result<std::string> bytes = read_whole_file(path);
        if (!bytes) std::exit(1);
        write_seed("zip_archive", name, *bytes);
        std::filesystem::remove(path);
    };
    seed("stored", {{"maps/a.bsp", "IBSP", false}, {"scripts/x.shader", "textures/x { }", false}});
    // Three hundred equal letters compress well, so the packed and unpacked sizes of this entry
    // differ clearly.
    seed("deflated", {{"Maps/Big.BSP", std::string(300, 'a'), true}, {"cfg/b.cfg", "set a 1", true}});
    // The first name holds bytes that are not valid UTF-8; the last two differ only in case, so a
    // lookup that ignores case meets a duplicate.
    seed("names", {{"\x80\x81.txt", "cp437 name", false}, {"maps/dup.bsp", "1", false}, {"MAPS/DUP.BSP", "2", false}});
}

void ibsp_seeds() {
    testing::IbspMap map;
    map.entities =
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n"
        "\"angle\" \"90\"\n}\n";
    map.shaders = {{0, 1}};
    // Makes two cubes 16 units wide along x. A plane keeps the side where normal times point is at
    // most its distance: for b = 1 the centre is 32, so x <= 40 and -x <= -24, which is x from 24
    // to 40. For b = 0 it is -8 to 8.
    for (int b = 0; b < 2; ++b) {
        const float centre = 32.0f * static_cast<float>(b);
        const std::vector<Plane> planes = {{{1, 0, 0}, centre + 8}, {{-1, 0, 0}, 8 - centre}, {{0, 1, 0}, 8},
                                           {{0, -1, 0}, 8},         {{0, 0, 1}, 8},            {{0, 0, -1}, 8}};
        map.planes.insert(map.planes.end(), planes.begin(), planes.end());
        // The planes were appended six per cube, so side s of cube b uses plane 6 * b + s. The
        // brush then names its first side by the same offset, 6 for the second cube.
        for (int s = 0; s < 6; ++s) map.brush_sides.push_back({6 * b + s, 0});
        map.brushes.push_back({6 * b, 6, 0});
    }
    // The bounds must enclose both cubes: x from -8, the first cube's low face, to 40, the second
    // one's high face. The last two numbers cover brushes 0 and 1.
    map.models = {{{-8, -8, -8}, {40, 8, 8}, 0, 2}};
    // Negative children are leaves in this format, stored as -(leaf + 1): -1 is leaf 0 and -2 is
    // leaf 1. The two clusters below belong to those leaves, and -1 there marks a leaf outside
    // every cluster.
    map.nodes = {{0, -1, -2}};
    map.leaf_clusters = {0, -1};
    write_seed("ibsp", "two_cubes", write_ibsp(map));
    // Changes the same map in place, so this seed differs from the first in its version and
    // visibility data alone.
    map.version = 47;
    map.visibility = testing::visibility_lump(1, 1, "\x01");
    write_seed("ibsp", "version_47", write_ibsp(map));
    testing::IbspMap empty;
    write_seed("ibsp", "empty", write_ibsp(empty));

    write_seed("map_entities", "spawns", map.entities);
    // The trigger's target and the second entity's targetname are both t1, so the pair can be
    // linked.
    write_seed("map_entities", "jump_pad",
               "{ \"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"t1\" }\n"
               "{ \"classname\" \"target_position\" \"targetname\" \"t1\" \"origin\" \"10 -20 300.5\" }");
    // Holds a brace opened inside an entity, a loose string between entities and a string that the
    // end of the text cuts off.
    write_seed("map_entities", "malformed", "{ \"a\" \"b\" \n{ \"origin\" \"1 2\" } } \"x\" { \"unterminated");
}

// Variants 0 to 2 change enough fields that a delta between two of them has something to carry:
// health goes 100, 93, 86, only variant 1 fires, and only variant 2 is in the air. The item is the
// same in all three, which leaves one part unchanged.
Snapshot sample_snapshot(uint32_t seq, int variant) {
    Snapshot s;
    s.seq = seq;
    s.time_us = 1'000'000ull * seq;
    s.ack = 40 + seq;
    s.health = static_cast<int16_t>(100 - variant * 7);
    s.hits = static_cast<int16_t>(variant);
    s.opponent = 2;
    s.lg_accuracy = 31;
    s.fight_result = static_cast<uint8_t>(variant % 3);
    s.player.origin = {10.5f * static_cast<float>(variant), -4, 24};
    s.player.velocity = {320, 0, variant == 2 ? 270.0f : 0.0f};
    s.player.on_ground = variant != 2;
    s.player.weapon = static_cast<uint8_t>(variant % 2);
    EntityState other;
    other.slot = 1;
    other.origin = {200, 100, 24};
    other.yaw = 90.0f + static_cast<float>(variant);
    other.firing = variant == 1;
    other.lag_us = 12000;
    s.entities.push_back(other);
    // Reuses the first entity's values with another slot and the dead flag. Going from variant 0
    // to 1 therefore adds an entity, while 1 to 2 keeps the same two slots.
    if (variant > 0) {
        other.slot = 3;
        other.dead = true;
        s.entities.push_back(other);
    }
    s.items.push_back({4, 75, std::optional<uint8_t>(50)});
    return s;
}

void game_seeds() {
    InputMessage message;
    message.antilag_time = 123'456'789;
    message.ack = 17;
    // Numbers the commands 100 to 102 and varies them: yaw 0, 45 and 90, a side step only in the
    // second, a jump only in the third.
    for (uint32_t n = 0; n < 3; ++n) {
        UserCmd cmd;
        cmd.duration_us = 8000;
        cmd.yaw = 45.0f * static_cast<float>(n);
        cmd.pitch = -10;
        cmd.forward = 127;
        cmd.side = static_cast<int8_t>(n == 1 ? -127 : 0);
        cmd.jump = n == 2;
        cmd.attack = true;
        cmd.weapon = static_cast<uint8_t>(n % 2);
        message.commands.push_back({100 + n, cmd});
    }
    write_seed("input_message", "three_commands", write_input_message(message));
    write_seed("input_message", "empty", write_input_message(InputMessage{}));

    const Snapshot s1 = sample_snapshot(1, 0);
    const Snapshot s2 = sample_snapshot(2, 1);
    const Snapshot s3 = sample_snapshot(3, 2);
    write_seed("snapshot", "full", Bytes{}.sized16(write_snapshot(s1, nullptr)).out);
    // Length prefixes let the target split the packets again. Snapshot 3 comes twice, as a delta
    // from 2 and from 1, so the reader also meets a sequence number it has already seen.
    write_seed("snapshot", "deltas", Bytes{}
                                         .sized16(write_snapshot(s1, nullptr))
                                         .sized16(write_snapshot(s2, &s1))
                                         .sized16(write_snapshot(s3, &s2))
                                         .sized16(write_snapshot(s3, &s1))
                                         .out);
    // The delta from snapshot 1 comes alone, so a reader that starts here has no base to apply it
    // to.
    write_seed("snapshot", "missing_base", Bytes{}.sized16(write_snapshot(s2, &s1)).out);

    Console console("/nonexistent-varlo-cfg");
    const MoveCvars cvars = register_move_cvars(console);
    // Formatted from the registered cvars, so a changed default changes this seed on the next run.
    write_seed("pmove_text", "defaults", format_move_params(move_params_from_cvars(cvars, console)));
    write_seed("pmove_text", "short", "800 320 80 10 6 1 270");

    // Both rows have eleven tab-separated columns. The second puts "-" in the eighth and tenth and
    // a word in the last, where the first has values. The next two seeds give the forms of the
    // last and eighth columns on their own.
    write_seed("game_texts", "score_rows",
               "3\t10\t2\t400\t120\t95\t31\t1500:1:2\tPlayer One\t76561198000000001\t34.5/800\n"
               "4\t0\t10\t5\t1\t20\t999\t-\tsecond\t-\tprivate\n");
    write_seed("game_texts", "sens", "34.5/800");
    write_seed("game_texts", "rating", "2100:0:4");
    write_seed("game_texts", "netmode", " source\n");

    // Demo operations: the version text, then per record an operation byte
    // and a clock step; snapshots take their fields from the bytes after.
    Bytes demo;
    demo.sized8(version_tag);
    demo.u8(1).u32(0).sized16("say hello");
    demo.u8(0).u32(16000).u8(0);
    // Filler for the snapshot's fields, kept to one byte by the cast: i = 7 gives 259, stored as
    // 3. As 37 is odd, no value repeats within the 120 bytes, and the result is the same on every
    // run.
    for (int i = 0; i < 120; ++i) demo.u8(static_cast<uint8_t>(i * 37));
    demo.u8(2).u32(8000).sized16(write_input_message(message));
    // Has the same layout as operation 0 above, with a higher bit set in the operation byte; 0x21
    // below likewise follows the layout of operation 1.
    demo.u8(0x10).u32(5000).u8(0);
    for (int i = 0; i < 120; ++i) demo.u8(static_cast<uint8_t>(i * 11 + 3));
    demo.u8(0x21).u32(2000).sized16("a second later");
    demo.u8(0x43).u32(1).u8(9).sized16("unknown kind, long payload");
    write_seed("demo_writer", "records", demo.out);
}

void net_seeds() {
    Key32 server_secret{};
    server_secret.fill(0x21);
    const KeyPair server_keys = keypair_from_secret(server_secret);
    // Drops byte 0, since these targets take only the text that follows it. The datagram must not
    // be empty, or the range would start past its end.
    auto text_of = [](const std::vector<uint8_t>& datagram) { return std::string(datagram.begin() + 1, datagram.end()); };

    // Client handshake: op even sends a text (op & 2: raw bytes), op odd
    // runs the request step after a clock step.
    write_seed("client_handshake", "challenge_connected", Bytes{}
                                                              .u8(1)
                                                              .u16(0)
                                                              .u8(0)
                                                              .sized16(text_of(challenge_packet(7, server_keys.public_key)))
                                                              .u8(1)
                                                              .u16(600)
                                                              .u8(0)
                                                              .sized16(text_of(connected_packet(1)))
                                                              .out);
    // reject_text is used as it comes, without text_of, because it already yields text rather than
    // a datagram.
    write_seed("client_handshake", "rejected",
               Bytes{}.u8(1).u16(0).u8(0).sized16(reject_text(RejectReason::ServerFull, version_tag)).out);
    Bytes retries;
    // Twelve request steps move the clock by 12 * 501 = 6012 in all, with no reply in between.
    for (int i = 0; i < 12; ++i) retries.u8(1).u16(501);
    write_seed("client_handshake", "no_answer", retries.out);
    write_seed("client_handshake", "raw_data", Bytes{}.u8(2).sized16(std::string("\x01\x02\x03", 3)).out);

    // Server connectionless handling: sender and clock in the op byte, then
    // the text after byte 0.
    const std::string getchallenge = text_of(getchallenge_packet());
    const std::string getinfo = text_of(getinfo_packet(99));
    ConnectRequest request{1, std::string(version_tag), server_keys.public_key, std::nullopt, "bob"};
    write_seed("server_connectionless", "queries",
               Bytes{}.u8(0).sized16(getchallenge).u8(1).sized16(getinfo).u8(0x14).u8(0x52).sized16(getchallenge).out);
    // Both records use operation byte 0, so the same sender asks for a challenge and then
    // connects.
    write_seed("server_connectionless", "connect",
               Bytes{}.u8(0).sized16(getchallenge).u8(0).sized16(connect_text(request)).out);
    // Changes the shared request for good: the connect text in forged_and_texts further down also
    // carries this ticket and version.
    request.ticket = "00ff";
    request.version = "0.0.0";
    write_seed("server_connectionless", "bad_connect",
               Bytes{}.u8(2).sized16(connect_text(request)).u8(2).sized16("getchallenge").out);

    // One connection: the sealed packet and server connection operations.
    auto reliable_block = [](uint32_t ack, const std::vector<std::string>& messages, std::string_view unreliable) {
        Bytes block;
        block.u32(ack).u8(static_cast<uint8_t>(messages.size()));
        for (uint32_t i = 0; i < messages.size(); ++i) block.u32(i + 1).sized16(messages[i]);
        return block.raw(unreliable).out;
    };
    Bytes session;
    session.u8(1).u8(2).sized16("first").sized16("second").u8(0).sized8("state");
    session.u8(4);
    session.u8(5).u32(50'000);
    session.u8(1).u8(1).sized16("third").u8(2).sized8("voice");
    session.u8(3).u8(0);
    session.u8(5).u32(11'000'000);
    session.u8(1).u8(0).u8(1).sized8("bye");
    write_seed("sealed_packet", "session", session.out);
    write_seed("server_connection", "session", session.out);
    Bytes forged;
    forged.u8(2).u8(0).u32(5).u32(0).u16(10).sized16(reliable_block(0, {"a", "b"}, "rest"));
    // Written by hand because reliable_block cannot produce it: the count says three messages, and
    // the first claims 200 bytes, yet the block ends right there.
    forged.u8(2).u8(0x80).u32(4).u32(9).u16(0).sized16(std::vector<uint8_t>{0, 0, 0, 0, 3, 1, 0, 0, 0, 200, 0});
    // The explicit length keeps the zero bytes, which a plain literal would lose.
    forged.u8(0).sized16(std::string("\x01\x00\x00\x00\x00", 5));
    write_seed("sealed_packet", "forged", forged.out);
    // Works on a copy after forged was stored, so the added texts reach only the server_connection
    // target.
    Bytes again = forged;
    again.u8(4).sized16(getchallenge).u8(4).sized16(connect_text(request));
    write_seed("server_connection", "forged_and_texts", again.out);

    // The client and server pair: ticks, sends from both ends, loss, drops.
    Bytes pair;
    pair.u8(0).u16(10).u8(0).u16(10);
    pair.u8(2).sized16("hello server").u8(0).u16(20);
    pair.u8(4).sized16("hello client").u8(5).sized16("snapshot").u8(11).sized16("voice");
    pair.u8(6).u8(30).u8(40).u8(10).u8(14).u8(20).u8(5).u8(0);
    pair.u8(2).sized16("under loss").u8(0).u16(500).u8(0).u16(500);
    pair.u8(15).u8(0).u16(100).u8(0).u16(100).u8(7);
    // One step far longer than the earlier ones, which run from 10 to 500.
    pair.u8(0).u16(12000);
    write_seed("client_server", "session", pair.out);

    // Info strings: a parsed string, and answers as a querying client reads them.
    write_seed("info_string", "string", "\\hostname\\duel one\\mapname\\square\\clients\\1\\max\\2\\lonely");
    // Passes the whole datagram, byte 0 included, unlike the handshake seeds that go through
    // text_of.
    write_seed("info_string", "answer", info_packet(42, "\\mapname\\square\\g_mode\\lgduel"));
    write_seed("info_string", "empty_answer", info_packet(0, ""));

    // Sign-in tickets: form 0 a text as it came, 1 a body the target signs,
    // 2 the text reader alone; then the wall clock and a key choice.
    Bytes body;
    // The second u64 is the expiry time. The signed and banned seeds set the clock to 1.7 billion,
    // below the 2 billion here, and the expired one to 2.1 billion, above it. With the 32 bytes
    // and the name the body comes to 60 bytes.
    body.u8(ticket_version).u64(76561198000000001ull).u64(2'000'000'000);
    for (int i = 0; i < 32; ++i) body.u8(static_cast<uint8_t>(i));
    body.sized8("player one");
    write_seed("sign_in_ticket", "signed", Bytes{}.u8(1).u64(1'700'000'000).u8(1).raw(body.out).out);
    // Appends the ban fields to a copy, so body stays as it was for the expired seed.
    Bytes banned = body;
    banned.u64(0).sized8("cheating");
    write_seed("sign_in_ticket", "banned", Bytes{}.u8(1).u64(1'700'000'000).u8(1).raw(banned.out).out);
    write_seed("sign_in_ticket", "expired", Bytes{}.u8(1).u64(2'100'000'000).u8(0).raw(body.out).out);
    // 228 characters, all of them hex digits, enough for 114 bytes.
    write_seed("sign_in_ticket", "text", Bytes{}.u8(0).u64(0).u8(0).raw("01" + std::string(226, 'a')).out);
    write_seed("sign_in_ticket", "reader", Bytes{}.u8(2).u64(0).u8(0).u16(40).u16(1).raw("\x00\x05hello world").out);
}

}  // namespace

void backend_seeds() {
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
    // Draws a random pair, so the key seed differs from run to run. Only the public half is kept;
    // the secret one is there because the call needs a place to write it.
    crypto_sign_keypair(public_key.data(), secret_key.data());
    Key32 key{};
    std::copy(public_key.begin(), public_key.end(), key.begin());
    // The space in front and the line ending behind make the reader deal with white space around
    // the hex digits.
    write_seed("backend_replies", "key", " " + hex_encode(key) + "\r\n");
    write_seed("backend_replies", "answer",
               R"({"official":true,"broadcasts":[{"id":7,"text":"maintenance at 20:00\n"}],)"
               R"("bans":[{"steam_id":"76561197960265728","reason":"cheating","ends":1900000000},)"
               R"({"steam_id":"1","reason":"x","ends":null}],"extra":[1,2]})");
    // JSON does not settle which of two equal keys wins, so the answer depends on how the reader
    // treats them.
    write_seed("backend_replies", "duplicate_key", R"({"official":true,"official":false})");
    write_seed("backend_replies", "fight",
               R"({"a":{"rating":1512.5,"provisional":false,"peak":2210,"change":12.5},)"
               R"("b":{"rating":"x","provisional":true}})");
    // The peak is a valid JSON number but fits neither an integer nor a float, and the rating is
    // negative.
    write_seed("backend_replies", "rating", R"({"rating":-4,"provisional":true,"peak":1e300} )");
    write_seed("backend_replies", "leaderboard",
               R"({"players":[{"position":1,"name":"ann","rating":2251.5,"peak":2300},[2,"b\u001b",1e9,null]],)"
               R"("me":[null,1480,true,2412],"x":{"y":[[]]}})");
    write_seed("backend_replies", "signed_in_array", R"(["tok","ann"])");
}

void model_seeds() {
    testing::Md3SurfaceSpec head;
    head.name = "H_Head";
    head.shader = "models/players/keel/head.tga";
    // Two triangles share the edge between vertices 1 and 2, so four vertices and four texture
    // coordinates are enough.
    head.triangles = {{0, 1, 2}, {2, 1, 3}};
    head.tex_coords = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    head.vertices = {{{64, -128, 32}, 0}, {{0, 64, 0}, 0x4040}, {{-64, 0, 0}, 0x00FF}, {{0, 0, 64}, 0x8010}};
    testing::Md3Spec one;
    one.tags = {{{"tag_head", {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}}}};
    one.surfaces = {head};
    write_seed("md3", "head", testing::write_md3(one));

    testing::Md3Spec two_frames = one;
    two_frames.frames = 2;
    // Tags are listed per frame, so a second frame needs a second list. A vector may append a copy
    // of its own element even when it has to grow.
    two_frames.tags.push_back(two_frames.tags.front());
    testing::Md3SurfaceSpec torso = head;
    torso.name = "u_torso";
    torso.shader.clear();
    two_frames.surfaces = {head, torso};
    write_seed("md3", "two_frames_two_surfaces", testing::write_md3(two_frames));

    write_seed("md3", "bare", testing::write_md3(testing::Md3Spec{}));
    testing::Md3Spec most;
    // The largest 32-bit signed count. The spec has no tags and its surface no vertices, so sizes
    // that multiply those by the frame count stay zero.
    most.frames = 0x7FFFFFFF;
    most.surfaces = {testing::Md3SurfaceSpec{"empty", "", {}, {}, {}, {}}};
    write_seed("md3", "most_frames_empty_surface", testing::write_md3(most));

    // Mixes an empty image, a quoted name with spaces around it and CRLF line ends; h_head matches
    // the model's H_Head only when case is ignored.
    write_seed("skin", "default", "tag_head,\r\nh_head,models/players/keel/head.tga\r\nh_visor, \"visor\" \r\n");
    // Names one surface twice in different case, then adds a line without a comma and a line with
    // nothing else.
    write_seed("skin", "replaced", "U_Torso,a.tga\nu_torso,b.png\nno comma\n,\n");
}

// One frame's events for server_messages: a count, then each event's kind
// and its fields.
void server_message_seeds() {
    // The source, then frames of at most seven events: the connection
    // first, then the texts.
    const auto frame = [](std::uint8_t source, const std::vector<std::string>& texts) {
        Bytes bytes;
        bytes.u8(source).u8(1).u8(0).u64(3).u8(16);
        // Splits the texts into groups of seven: ten texts give frames of 7 and 3, and an empty
        // list leaves only the connection frame. Each frame is closed by the byte 16.
        for (std::size_t first = 0; first < texts.size(); first += 7) {
            const std::size_t count = std::min<std::size_t>(7, texts.size() - first);
            bytes.u8(static_cast<uint8_t>(count));
            for (std::size_t i = first; i < first + count; ++i) bytes.u8(1).sized16(texts[i]);
            bytes.u8(16);
        }
        return bytes.out;
    };
    write_seed("server_messages", "chat_and_frags",
               frame(0, {"chat Bob\thello", "specchat Ann\thi", "chat muted\tx", "frag\ttelefrag\tAnn\tBob",
                         "bodygone\t3\t1\t2\t3", "print  hello", "broadcast restart"}));
    write_seed("server_messages", "state_online",
               frame(2, {"scores\n3\t10\t2\t400\t120\t95\t31\t1500:1:2\tAnn\t-\t34.5/800",
                         "scores+\n4\t0\t10\t5\t1\t20\t999\t-\tBob\t-\tprivate", "netmode source",
                         "spectator 1", "follow 3", "rankedhere 1", "spectators\tAnn\t\tBob", "mode practice",
                         "map q3dm17", "pmove 1 2 3"}));
    // Includes numbers that are not finite, a config text sent in two parts and a mode name shaped
    // like a path.
    write_seed("server_messages", "demo_words",
               frame(1, {"serverdemo", "view nan 5", "spawn inf", "rating 12.4", "vote\t5\t30\t1\t0\t2\tBob",
                         "voteend passed", "config 1/2 abc Ann", "config 2/2 def Ann", "mode ../../x", "hello"}));
    Bytes events;
    // Puts three events of different kinds into one frame, which the frame helper cannot do: after
    // its first frame it writes only texts.
    events.u8(0).u8(3).u8(0).u64(7).u8(4).sized8("server quit").u8(2).u8(3).raw("abc");
    write_seed("server_messages", "connection_events", events.out);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // libsodium returns 1 when it is already initialised, so only a negative result is a failure.
    if (sodium_init() < 0) return 1;
    corpus_root = argv[1];
    console_seeds();
    zip_seeds();
    ibsp_seeds();
    model_seeds();
    game_seeds();
    net_seeds();
    backend_seeds();
    server_message_seeds();
    return 0;
}
