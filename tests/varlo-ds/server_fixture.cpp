/*
 * Runs a real server and real clients side by side inside a test. The constructor points the home
 * folder at a temporary one, start() fills `server`, and the members that read the console, open
 * clients or run passes dereference it, so start() comes first. Clients and their received events
 * sit in two vectors that share one index, which join() hands out.
 */
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo::test {

StartedServerTest::StartedServerTest() {
    env.set("HOME", home.path().string());
    env.unset("LOCALAPPDATA");
}

Startup StartedServerTest::start_with(std::vector<std::string> arguments) {
    // Port 0 goes first so that a caller can still choose: a later "+set net_port" in `arguments`
    // wins over it.
    std::vector<std::string> all{"+set", "net_port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return start_server(all, clock.now(), clock.wall_now());
}

DedicatedServer& StartedServerTest::start(std::vector<std::string> arguments) {
    Startup started = start_with(std::move(arguments));
    if (std::holds_alternative<StartupStop>(started)) {
        // A reference can't be returned without a server, so the test program ends here.
        ADD_FAILURE() << "start-up stopped with " << std::get<StartupStop>(started).exit_status;
        std::abort();
    }
    server.emplace(std::move(std::get<DedicatedServer>(started)));
    // Makes the first pass measure from this moment of the fake clock.
    server->loop.last_pass_time = clock.now();
    return *server;
}

void StartedServerTest::type(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) server->console_lines.send(std::string(line));
}

std::vector<std::string> StartedServerTest::output() const {
    return {server->console.output_lines.begin(), server->console.output_lines.end()};
}

std::unique_ptr<NetClient> StartedServerTest::open_client(std::string_view name, const KeyPair& keys,
                                                          std::optional<std::string> ticket) const {
    // `server->port` is the bound port; the net_port cvar still says 0.
    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(server->port), name,
                                               std::string(version_tag), keys, std::move(ticket));
    if (!opened) {
        ADD_FAILURE() << opened.error();
        std::abort();
    }
    return std::make_unique<NetClient>(std::move(*opened));
}

std::size_t StartedServerTest::join(std::string_view name) {
    clients.push_back(open_client(name, generate_keypair(), std::nullopt));
    // Grows together with `clients`, or poll_clients() would index past the end.
    events.emplace_back();
    NetClient& client = *clients.back();
    // Client and server take turns, at most 400 times, so a handshake that fails can't hang the
    // test.
    for (int i = 0; i < 400 && !client.is_connected(); ++i) {
        poll_clients();
        pass();
    }
    EXPECT_TRUE(client.is_connected()) << name;
    return clients.size() - 1;
}

void StartedServerTest::poll_clients() {
    for (std::size_t i = 0; i < clients.size(); ++i) {
        for (NetEvent& event : clients[i]->poll(clock.now())) events[i].push_back(std::move(event));
    }
}

std::vector<std::string> StartedServerTest::reliable_texts(std::size_t index) const {
    std::vector<std::string> texts;
    for (const NetEvent& event : events[index]) {
        if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
            texts.emplace_back(reliable->data.begin(), reliable->data.end());
        }
    }
    return texts;
}

std::optional<std::string> StartedServerTest::disconnect_reason(std::size_t index) const {
    for (const NetEvent& event : events[index]) {
        if (const auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) return gone->reason;
    }
    return std::nullopt;
}

const Cvar& StartedServerTest::cvar(std::string_view name) const {
    return server->console[find_cvar(server->console, name).value()];
}

}  // namespace varlo::test
