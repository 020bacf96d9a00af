// What a server (or a demo) can hand the client in a frame: arbitrary
// connection events, reliable texts and snapshots (well-formed ones with
// arbitrary numbers among them), taken by a whole client state as the frame
// does, online, in a demo and with no source. No input may crash it or make
// what it keeps grow past its bounds.
#include <cstddef>
#include <cstdint>

#include "common/console.hpp"
#include "common/version_tag.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzzed_snapshot.hpp"
#include "net/crypto.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "world/square.hpp"
#include "varlo/configs/incoming_configs.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/app/client_cvars.hpp"
#include "varlo/online/server_messages.hpp"

// GCC 12 at -O2 takes the moved-from payload of a temporary event for
// uninitialised when the event is pushed into the list (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using namespace varlo;

namespace {

// Time stands still: the wall clock only names recordings.
class StillClock final : public LoopClock {
public:
    Instant now() override { return Instant{}; }
    std::chrono::system_clock::time_point wall_now() override { return {}; }
    void sleep_for(std::chrono::nanoseconds) override {}
    void pause() override {}
};

ViewSource source_of(std::uint8_t kind) {
    if (kind == 1) {
        Playback demo;
        demo.name = "fuzzed demo";
        return demo;
    }
    if (kind == 2) {
        Result<NetClient> client =
            NetClient::open("127.0.0.1:9", "fuzz", version_tag, generate_keypair(), std::nullopt);
        if (client) return std::move(*client);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    ClientApp app(Console("/nonexistent-varlo-fuzz/cfg", Instant{}));
    for (ClientCvarBlock block : {ClientCvarBlock::after_weapprev, ClientCvarBlock::after_savefight,
                                  ClientCvarBlock::after_specview, ClientCvarBlock::after_held_actions}) {
        register_client_cvar_block(app.console, app.cvars, block);
    }
    StillClock clock;
    app.clock = &clock;
    app.game_cvars = register_game_cvars(app.console);
    app.game.emplace(new_game_state(square_world(), app.game_cvars, {}));
    app.mute_list.push_back("muted");
    app.server_view = new_server_view(source_of(input.u8() % 3), Instant{});
    std::size_t texts = 0;
    while (!input.empty()) {
        std::vector<NetEvent> events;
        const std::size_t count = input.u8() % 8;
        for (std::size_t i = 0; i < count; ++i) {
            switch (input.u8() % 6) {
                case 0:
                    events.push_back(NetEvent::Connected{input.u64()});
                    break;
                case 1:
                    events.push_back(NetEvent::Reliable{input.sized_vector(true)});
                    ++texts;
                    break;
                case 2:
                    events.push_back(NetEvent::Unreliable{input.sized_vector()});
                    break;
                case 3:
                    events.push_back(NetEvent::Voice{input.sized_vector()});
                    break;
                case 4: {
                    const std::uint32_t seq = input.u32();
                    events.push_back(NetEvent::Unreliable{write_snapshot(fuzz::fuzzed_snapshot(input, seq), nullptr)});
                    break;
                }
                default:
                    events.push_back(NetEvent::Disconnected{input.sized_text()});
                    break;
            }
        }
        app.frame_start += std::chrono::milliseconds(input.u8());
        app.gone_bodies.clear();
        take_server_input(app, events);
        fuzz::check(events.empty(), "events left after the step");
        fuzz::check(app.chat_log.size() <= chat_log_limit, "chat log past its limit");
        fuzz::check(app.frag_feed.entries.size() <= frag_feed_limit, "frag feed past its limit");
        fuzz::check(app.server_view.incoming_configs.senders.size() <= incoming_sender_limit,
                    "more config senders than the limit");
        fuzz::check(app.gone_bodies.size() <= texts, "more gone bodies than texts");
        fuzz::check(app.commands.size() <= texts, "more queued commands than texts");
        fuzz::check(app.server_view.score_rows.size() <= size, "more score rows than bytes");
        fuzz::check(app.recorder.state_texts.size() <= texts, "more state texts than texts");
        fuzz::check(app.mute_list.size() == 1, "the server changed the mute list");
        fuzz::check(app.server_view.interpolation_ring.size() <= interpolation_ring_capacity,
                    "interpolation ring past its capacity");
        fuzz::check(app.server_view.snapshots.size() <= snapshot_history_size, "snapshot ring past its size");
        app.commands.clear();
    }
    return 0;
}
