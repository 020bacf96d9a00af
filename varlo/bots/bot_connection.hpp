#pragma once

// What a practice bot needs of its connection, behind a narrow interface so
// that tests drive a bot with a fake server; the program's bots run over a
// real NetClient of their own. Entry points: BotConnection, add_bot_client,
// net_bot_connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "net/net_client.hpp"
#include "net/net_event.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"

namespace varlo {

class BotConnection {
public:
    virtual ~BotConnection() = default;
    virtual std::vector<NetEvent> poll(Instant now) = 0;
    virtual bool is_connected() const = 0;
    virtual std::optional<std::uint64_t> client_number() const = 0;
    virtual void send_reliable(std::span<const std::uint8_t> message, Instant now) = 0;
    // Sealed and sent through the connection's testing loss and lag.
    virtual void send_unreliable(std::span<const std::uint8_t> data, Instant now) = 0;
    // Says "left" when connected, then closes.
    virtual void disconnect(Instant now) = 0;
};

// A connection of its own to the server, with a fresh key pair and the
// version text; the bot's number only names it. Connects in later polls.
Result<NetClient> add_bot_client(std::string_view server_address, std::string_view bot_name,
                                 std::string_view version);

std::unique_ptr<BotConnection> net_bot_connection(NetClient client);

}  // namespace varlo
