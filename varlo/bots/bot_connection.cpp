/*
 * Runs a bot's connection over a real NetClient. NetBotConnection owns its client and forwards
 * each call to it unchanged, so the connection state lives in the client alone. add_bot_client
 * opens such a client, and net_bot_connection wraps it for the bot.
 */
#include "varlo/bots/bot_connection.hpp"

#include "net/crypto.hpp"

namespace varlo {
namespace {

class NetBotConnection final : public BotConnection {
public:
    // Takes the client over by move; destroying the connection destroys the client with it.
    explicit NetBotConnection(NetClient client) : client_(std::move(client)) {}
    std::vector<NetEvent> poll(Instant now) override { return client_.poll(now); }
    bool is_connected() const override { return client_.is_connected(); }
    std::optional<std::uint64_t> client_number() const override { return client_.client_number(); }
    void send_reliable(std::span<const std::uint8_t> message, Instant now) override {
        client_.send_reliable(message, now);
    }
    void send_unreliable(std::span<const std::uint8_t> data, Instant now) override {
        client_.send_unreliable(data, now);
    }
    void disconnect(Instant now) override { client_.disconnect(now); }

private:
    NetClient client_;
};

}  // namespace

Result<NetClient> add_bot_client(std::string_view server_address, std::string_view bot_name,
                                 std::string_view version) {
    // The key pair is generated anew on each call, so bots do not share one.
    return NetClient::open(server_address, bot_name, version, generate_keypair(), std::nullopt);
}

std::unique_ptr<BotConnection> net_bot_connection(NetClient client) {
    return std::make_unique<NetBotConnection>(std::move(client));
}

}  // namespace varlo
