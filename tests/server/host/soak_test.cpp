// Two hosts on 127.0.0.1 and 64 real clients that join, leave, vanish and
// come back at random while the testing simulators of both ends lose, delay
// and jitter data packets. Reliable messages of both directions are numbered
// per connection and must arrive in order, each exactly once, and all of them
// once the churn stops; when everyone has gone, no host may still hold
// anything of a client. The clock is a fake one, one millisecond a round; the
// decisions come from one seed, printed with every failure (VARLO_SOAK_SEED
// runs another).

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/cvar.hpp"
#include "game/move_params.hpp"
#include "game/wire.hpp"
#include "server/host/connects.hpp"
#include "server/host/host_messages.hpp"
#include "common/version_tag.hpp"
#include "net/server_sending.hpp"
#include "server/host/host_update.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;

// Each host is set to 16 clients and 8 spectators, so the two hold at most 48 together. 64 agents
// overfill them, which brings about the refusals the test expects at its end.
constexpr std::size_t agent_count = 64;
constexpr std::size_t server_count = 2;
// Both the kick in churn_servers and the list of allowed endings in check_ending use this text, so
// the two cannot drift apart.
constexpr std::string_view kick_reason = "soak kick";
constexpr std::string_view probe_prefix = "probe ";  // client to host: an unknown command the host logs
constexpr std::string_view numbered_prefix = "soak ";  // host to client

// The span only points into the text and does not own it. A temporary string passed here lives
// until the end of the full expression, so the span may be used in the same call but not kept.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// With the prefix "soak ", connection 7 and number 3 this gives "soak 7 3". read_numbered takes
// back the part after the prefix, so the two must agree on the single space and on nothing
// following the number.
std::string numbered_text(std::string_view prefix, std::uint32_t connection_id, std::uint32_t number) {
    return std::string(prefix) + std::to_string(connection_id) + " " + std::to_string(number);
}

// The connection id and number of a numbered text without its prefix.
std::optional<std::pair<std::uint32_t, std::uint32_t>> read_numbered(std::string_view text) {
    std::uint32_t id = 0;
    std::uint32_t number = 0;
    const char* end = text.data() + text.size();
    auto [after_id, id_error] = std::from_chars(text.data(), end, id);
    // The test against end comes before the read of *after_id, because a text such as "7" ends
    // right after its id. A value too large for 32 bits sets the error code and is turned down
    // too.
    if (id_error != std::errc{} || after_id == end || *after_id != ' ') return std::nullopt;
    auto [after_number, number_error] = std::from_chars(after_id + 1, end, number);
    // The number must reach the end of the text: "7 3" gives 7 and 3, while "7 3x" or "7 3 " gives
    // nothing.
    if (number_error != std::errc{} || after_number != end) return std::nullopt;
    return std::pair{id, number};
}

// The variable is read as a decimal number; text that does not begin with one gives the seed 0.
std::uint64_t soak_seed() {
    if (const char* text = std::getenv("VARLO_SOAK_SEED")) return std::strtoull(text, nullptr, 10);
    return 20240611;
}

// The counts are kept by connection id and not by slot, so a slot handed on to another client
// starts new counts. An id looked up for the first time reads as 0, which fits numbering that
// starts at 1.
struct SoakServer {
    std::unique_ptr<ServerHarness> harness;
    std::map<std::uint32_t, std::uint32_t> numbered_sent;  // connection id: messages sent to it
    std::map<std::uint32_t, std::uint32_t> probes_heard;   // connection id: probes the host logged
    std::deque<Instant> opened;                            // when clients of the last seconds were opened
};

// An empty client means the agent is idle and may be opened again. The other fields then still
// describe the last connection until open() replaces the whole agent, so every count here belongs
// to a single connection.
struct Agent {
    std::unique_ptr<NetClient> client;
    std::size_t server = 0;
    bool was_connected = false;
    std::uint32_t connection_id = 0;  // 0 when the connection ended in the poll that opened it
    std::uint32_t probes_sent = 0;
    std::uint32_t numbered_heard = 0;
    std::uint32_t next_command = 1;
    bool voted = false;  // only then may the answer to a vote come
    std::vector<std::string> texts;  // every reliable text of this connection
};

class Soak : public testing::Test {
protected:
    // The order of these members matters: the generator is built from the seed, and further down
    // the simulator cvars are registered in a console that must already exist.
    std::uint64_t seed = soak_seed();
    std::mt19937_64 random{seed};
    // The clients and both hosts share this clock, and only round() moves it on.
    Instant now = Instant{} + 1000s;
    std::vector<SoakServer> servers;
    std::vector<Agent> agents{agent_count};
    Console client_console{"/nonexistent-varlo-cfg"};
    SimulatorCvars client_simulator = register_client_simulator_cvars(client_console);
    std::uint64_t connections_made = 0;
    std::uint64_t kicks = 0;
    std::uint64_t refusals = 0;

    void SetUp() override {
        for (std::size_t i = 0; i < server_count; ++i) {
            auto harness = std::make_unique<ServerHarness>([](Console& console) {
                set_cvar(console, *find_cvar(console, "sv_maxclients"), "16");
                set_cvar(console, *find_cvar(console, "sv_maxspectators"), "8");
                set_cvar(console, *find_cvar(console, "net_fakeloss"), "10");
                set_cvar(console, *find_cvar(console, "net_fakelag"), "15");
                set_cvar(console, *find_cvar(console, "net_fakejitter"), "10");
            });
            harness->hosted = true;
            // Every probe the host logs is read: no line may be held back.
            harness->host.client_log.interval = std::chrono::nanoseconds::zero();
            // The bit set by the or makes the seed odd and so never zero. Drawing it from the
            // test's own generator ties the simulated loss and delay to the soak seed.
            harness->host.net.simulator.rng = random() | 1;
            servers.push_back(SoakServer{std::move(harness), {}, {}, {}});
        }
        // This only sets values in the console. poll_agents carries them into each client's
        // simulator before polling it, so a freshly opened client gets them in its first poll.
        set_cvar(client_console, client_simulator.loss, "10");
        set_cvar(client_console, client_simulator.lag, "15");
        set_cvar(client_console, client_simulator.jitter, "10");
    }

    // Most callers roll this once a round, and a round is one millisecond, so chance(0.001) comes
    // true about once a simulated second.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }
    // Both bounds of the distribution are inclusive, hence n - 1. n must be at least 1, since 0
    // would wrap round to the largest size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    // The agent is cleared before anything can fail, so after a failed open it is left without a
    // client and with its counts at zero.
    void open(Agent& agent) {
        agent = Agent{};
        agent.server = pick(server_count);
        const std::string name = "soak" + std::to_string(pick(1000));
        Result<NetClient> opened =
            NetClient::open("127.0.0.1:" + std::to_string(servers[agent.server].harness->port()), name,
                            std::string(version_tag), generate_keypair(), std::nullopt);
        ASSERT_TRUE(opened) << opened.error();
        agent.client = std::make_unique<NetClient>(std::move(*opened));
        agent.client->simulator().rng = random() | 1;
        // check_host_tables limits the pending challenges by these times, so each opened client
        // has to be entered before its host is updated in the same round.
        servers[agent.server].opened.push_back(now);
    }

    // The four messages every admitted client gets first, in this order.
    std::vector<std::string> welcome(const SoakServer& server) const {
        // The expected texts are built from the game as it stands at the time of the check, so
        // they match what was sent earlier only while map, move settings and mode stay the same
        // throughout the run.
        const ServerHarness& h = *server.harness;
        return {map_message(h.game.world.name), pmove_message(move_params_from_cvars(h.game.cvars.move, h.console)),
                netmode_message(NetMode::q3), mode_message(h.game.preset.name)};
    }

    void check_reliable(Agent& agent, const std::string& text) {
        agent.texts.push_back(text);
        // open() clears the voted flag, so an answer still under way to an earlier holder of the
        // slot shows up here when it reaches a newcomer who has not voted.
        if (text == print_message("no vote is running")) {
            ASSERT_TRUE(agent.voted) << "an answer meant for another client";
        }
        if (!text.starts_with(numbered_prefix)) return;
        auto numbered = read_numbered(std::string_view(text).substr(numbered_prefix.size()));
        ASSERT_TRUE(numbered) << text;
        // With an id of 0 there is nothing to compare with, but the numbering below is still
        // checked.
        if (agent.connection_id != 0) {
            ASSERT_EQ(numbered->first, agent.connection_id) << text;
        }
        // One comparison finds loss, repetition and disorder: after number 3 only 4 passes, a
        // second 3 is a duplicate and a 5 means that 4 is missing or late.
        ASSERT_EQ(numbered->second, agent.numbered_heard + 1) << text;
        agent.numbered_heard = numbered->second;
    }

    void check_ending(const Agent& agent, const std::string& reason) {
        static const std::set<std::string> expected{
            "server refused: server is full",
            server_ended_reason("server is full"),
            server_ended_reason(kick_reason),
        };
        // Any other reason, a timeout for instance, counts as a failure, since a client that is
        // still being polled should stay connected in spite of the simulated loss.
        EXPECT_TRUE(expected.contains(reason)) << reason;
        if (agent.was_connected && reason != server_ended_reason("server is full")) {
            const std::vector<std::string> first(
                agent.texts.begin(), agent.texts.begin() + std::min<std::ptrdiff_t>(4, std::ssize(agent.texts)));
            // A connection may end before all four texts have arrived. A client kicked after two
            // of them has a shorter list, which is not compared.
            if (first.size() == 4) {
                EXPECT_EQ(first, welcome(servers[agent.server]));
            }
        }
    }

    void poll_agents() {
        for (Agent& agent : agents) {
            if (!agent.client) continue;
            set_simulator_from_cvars(agent.client->simulator(), client_console, client_simulator);
            // The events are handled in the order given, so the texts of a connection are checked
            // against the id taken from its Connected event, and an ending is judged with the
            // texts that came before it.
            for (NetEvent& event : agent.client->poll(now)) {
                if (std::holds_alternative<NetEvent::Connected>(event.value)) {
                    agent.was_connected = true;
                    if (const Connection* connection = agent.client->connection()) {
                        agent.connection_id = connection->connection_id;
                    }
                    ++connections_made;
                } else if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
                    check_reliable(agent, std::string(reliable->data.begin(), reliable->data.end()));
                } else if (const auto* ended = std::get_if<NetEvent::Disconnected>(&event.value)) {
                    check_ending(agent, ended->reason);
                    // Only an ending without an earlier Connected event counts as a refusal; a
                    // client that got in and was then told the server is full does not.
                    if (!agent.was_connected) ++refusals;
                }
            }
            // The client is dropped only after the loop over its events, because they still need
            // it. From then on churn_agents may open the agent again.
            if (std::holds_alternative<NetFailed>(agent.client->state())) agent.client.reset();
        }
    }

    void read_log(SoakServer& server, const std::vector<std::string>& log) {
        for (const std::string& line : log) {
            const std::size_t at = line.find(std::string(": ") + std::string(probe_prefix));
            if (!line.contains("sent an unknown command") || at == std::string::npos) continue;
            // The search finds the colon, so 2 skips ": " and the prefix length skips "probe ". In
            // a line ending in ": probe 7 3" the reading starts at the 7. The probe must be the
            // last thing in the line, as read_numbered allows nothing after it.
            auto numbered = read_numbered(std::string_view(line).substr(at + 2 + probe_prefix.size()));
            ASSERT_TRUE(numbered) << line;
            std::uint32_t& heard = server.probes_heard[numbered->first];
            // The first probe of a connection finds a count of 0 and must be number 1. A probe
            // logged twice or out of turn fails here.
            ASSERT_EQ(numbered->second, heard + 1) << line;
            heard = numbered->second;
        }
    }

    // What the host knows of its clients must match its connection table
    // after every update: a named slot without a connection is one that
    // sending ended and whose event the next update hands over. Only
    // clients opened within a challenge's lifetime can hold a challenge.
    void check_host_tables(SoakServer& server) {
        const Host& host = server.harness->host;
        // Times are added as the clock advances, so the oldest is at the front and the loop can
        // stop at the first recent one. The extra second leaves some slack for challenges about to
        // expire.
        while (!server.opened.empty() && now - server.opened.front() > challenge_lifetime + 1s) {
            server.opened.pop_front();
        }
        ASSERT_LE(host.net.pending_challenges.size(), server.opened.size());
        for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
            if (host.net.is_occupied(slot)) {
                ASSERT_TRUE(host.clients[slot].name.has_value()) << "slot " << slot;
            } else if (host.clients[slot].name) {
                // The slot is already free while the name remains, so the pending Disconnected
                // event is the proof that the host will still clear the name.
                bool reported = std::ranges::any_of(host.net.send_events, [&](const ServerEvent& event) {
                    const auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value);
                    return gone != nullptr && gone->slot == slot;
                });
                ASSERT_TRUE(reported) << "slot " << slot << " is free but still named";
            }
        }
        for (std::uint64_t slot : occupied_player_slots(server.harness->game)) {
            ASSERT_TRUE(host.clients[slot].name.has_value()) << "player in unnamed slot " << slot;
        }
    }

    void update_servers() {
        for (SoakServer& server : servers) {
            ServerHarness& h = *server.harness;
            h.now = now;
            h.run_due_ticks();
            set_simulator_from_cvars(h.host.net.simulator, h.console, h.server_cvars.simulator);
            // The log has to be read after every update, since the probes are counted from the
            // returned lines alone. The tables are checked after it, once the update has handled
            // the events waiting from earlier sends.
            read_log(server, host_update(h.host, h.game, h.console, now, h.wall_now));
            check_host_tables(server);
        }
    }

    std::optional<std::size_t> random_occupied_slot(const Host& host) {
        std::vector<std::size_t> occupied;
        for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
            if (host.net.is_occupied(slot)) occupied.push_back(slot);
        }
        // An empty host must be caught here, because pick() cannot choose from nothing.
        if (occupied.empty()) return std::nullopt;
        return occupied[pick(occupied.size())];
    }

    void churn_servers() {
        for (SoakServer& server : servers) {
            Host& host = server.harness->host;
            if (chance(0.05)) {
                if (std::optional<std::size_t> slot = random_occupied_slot(host)) {
                    // The id is copied before sending, because the send itself may end the
                    // connection and leave the slot empty.
                    const std::uint32_t id = host.net.connections[*slot]->connection_id;
                    const std::string text = numbered_text(numbered_prefix, id, server.numbered_sent[id] + 1);
                    send_reliable(host.net, *slot, bytes_of(text), now);
                    // A message whose sending ended the connection is not counted; the others must
                    // all arrive if the connection lasts, as check_complete compares this count
                    // with what the agent heard.
                    if (host.net.is_occupied(*slot)) ++server.numbered_sent[id];
                }
            }
            // Over the 15000 rounds of churn and two hosts this comes to about 15 kicks, fewer if
            // a host happens to be empty.
            if (chance(0.0005)) {
                if (std::optional<std::size_t> slot = random_occupied_slot(host)) {
                    remove_client(host, server.harness->game, *slot, kick_reason, now);
                    ++kicks;
                }
            }
        }
    }

    void churn_agents() {
        for (Agent& agent : agents) {
            if (!agent.client) {
                if (chance(0.001)) open(agent);
                continue;
            }
            // An agent still connecting does nothing more here; poll_agents brings it forward
            // until it is connected or fails.
            if (!agent.client->is_connected()) continue;
            // The branches form one chain, so an agent does at most one of these things a round.
            // Probes come about every 50 ms, the rarer commands and departures about once a
            // second.
            if (chance(0.02)) {
                agent.client->send_reliable(
                    bytes_of(numbered_text(probe_prefix, agent.connection_id, agent.probes_sent + 1)), now);
                ++agent.probes_sent;
            } else if (chance(0.001)) {
                static const std::vector<std::string> commands{"spectate", "join", "freefly", "say hello",
                                                               "vote yes", "vote no", "follow 1"};
                const std::string& command = commands[pick(commands.size())];
                // The flag is set before the vote is sent, so the answer is already allowed
                // whenever it arrives.
                if (command.starts_with("vote")) agent.voted = true;
                agent.client->send_reliable(bytes_of(command), now);
            } else if (chance(0.001)) {
                // Often with a last command whose answer nobody will read.
                if (chance(0.5)) agent.client->send_reliable(bytes_of("vote yes"), now);
                agent.client->disconnect(now);
                agent.client.reset();
            } else if (chance(0.0001)) {
                agent.client.reset();  // gone without a word: the host times it out
            }
        }
    }

    // Input about every 4 ms, as a playing client sends it; it also carries
    // the client's acknowledgements.
    void play(bool shoot) {
        for (Agent& agent : agents) {
            if (!agent.client || !agent.client->is_connected() || !chance(0.25)) continue;
            const UserCmd cmd{.duration_us = 4000,
                              .yaw = static_cast<float>(pick(360)),
                              .forward = static_cast<std::int8_t>(static_cast<int>(pick(255)) - 127),
                              .side = static_cast<std::int8_t>(static_cast<int>(pick(255)) - 127),
                              .jump = chance(0.1),
                              .attack = shoot && chance(0.1)};
            const InputMessage input{.antilag_time = 0,
                                     .ack = std::nullopt,
                                     .commands = {NumberedCmd{.number = agent.next_command++, .cmd = cmd}}};
            agent.client->send_unreliable(write_input_message(input), now);
        }
    }

    void round(bool churn) {
        if (churn) {
            churn_agents();
            churn_servers();
        }
        // Input goes on without churn, only without shots, because the acknowledgements it carries
        // are needed to finish what is still in flight.
        play(churn);
        // Agents act and poll before the hosts update, all at the same time on the clock, which
        // moves on only at the end of the round.
        poll_agents();
        update_servers();
        now += 1ms;
    }

    void rounds(int count, bool churn) {
        // A failed ASSERT leaves only the helper it stands in, so the failure is looked for before
        // each round to stop the run near its cause.
        for (int i = 0; i < count && !HasFailure(); ++i) round(churn);
    }

    // Every connection that both ends still hold has delivered everything.
    void check_complete() {
        std::size_t live = 0;
        for (const Agent& agent : agents) {
            if (!agent.client || !agent.client->is_connected()) continue;
            SoakServer& server = servers[agent.server];
            const std::size_t slot = static_cast<std::size_t>(*agent.client->client_number());
            const Host& host = server.harness->host;
            // The host may have ended this connection, or given the slot to another one, without
            // the agent knowing yet. Comparing counts would then mean nothing, so the agent is
            // passed over.
            if (!host.net.is_occupied(slot) || host.net.connections[slot]->connection_id != agent.connection_id) {
                continue;
            }
            ++live;
            const std::uint32_t id = agent.connection_id;
            // The two directions are counted at opposite ends: here the agent's hearing against
            // the host's sending, below the host's log against the agent's sending. A connection
            // that was sent nothing compares 0 with 0.
            EXPECT_EQ(agent.numbered_heard, server.numbered_sent[id]) << "connection " << id;
            EXPECT_EQ(server.probes_heard[id], agent.probes_sent) << "connection " << id;
            // This must stop the function on failure, because the next line reads four texts from
            // the start of the list.
            ASSERT_GE(agent.texts.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(agent.texts.begin(), agent.texts.begin() + 4), welcome(server));
        }
        EXPECT_GE(live, 8u);  // the check above was not empty
    }

    void check_everything_released() {
        for (const SoakServer& server : servers) {
            const Host& host = server.harness->host;
            for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
                EXPECT_FALSE(host.net.is_occupied(slot)) << "slot " << slot;
                EXPECT_FALSE(host.clients[slot].name.has_value()) << "slot " << slot;
                EXPECT_FALSE(host.clients[slot].sign_in.has_value()) << "slot " << slot;
                EXPECT_EQ(host.clients[slot].spectator.mode, SpectatorMode::none) << "slot " << slot;
            }
            EXPECT_TRUE(occupied_player_slots(server.harness->game).empty());
            EXPECT_TRUE(host.net.pending_challenges.empty());
            EXPECT_TRUE(host.net.send_events.empty());
            // Packets held back by the simulated delay must have left as well, not only the
            // clients they belonged to.
            EXPECT_TRUE(host.net.simulator.queue.empty());
            EXPECT_FALSE(host.vote.running.has_value());
        }
    }
};

TEST_F(Soak, ClientsComeAndGoUnderLossAndLagAndNothingIsLeftBehind) {
    SCOPED_TRACE("soak seed " + std::to_string(seed));
    // At one millisecond a round this is 15 simulated seconds of churn, followed by 3 quiet ones.
    rounds(15000, true);
    rounds(3000, false);  // everything in flight gets through
    if (HasFailure()) return;
    check_complete();
    for (Agent& agent : agents) {
        // About half of the agents say goodbye and the rest vanish, so the final check covers both
        // ways of leaving a host.
        if (agent.client && chance(0.5)) agent.client->disconnect(now);
        agent.client.reset();
    }
    rounds(11000, false);  // the vanished time out, the challenges expire
    if (HasFailure()) return;
    check_everything_released();
    // These lower bounds keep the test from passing on a run in which hardly anyone joined, was
    // refused or was kicked.
    EXPECT_GT(connections_made, 100u);
    EXPECT_GT(refusals, 0u);
    EXPECT_GT(kicks, 0u);
}

}  // namespace
}  // namespace varlo::test
