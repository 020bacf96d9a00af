// A stand-in for the Steam client library, for tests only: built as
// libsteam_api.so with the thirteen calls the client makes. What it answers
// comes from the environment variable VARLO_FAKE_STEAM, read at each
// SteamAPI_InitFlat, as words of the form key=value:
//   init=N            what SteamAPI_InitFlat returns (0, Steam is up)
//   steam_id=N        what GetSteamID returns
//   ticket=HEX        the ticket's bytes written into the buffer
//   length=N          the length reported for it (else its byte count)
//   handle=N          the handle GetAuthSessionTicket returns (else 7)
//   answer_handle=N   the handle callback 163 carries (else handle)
//   code=N            the result code of callback 163 (else 1)
//   delay=N           RunFrame passes after the ticket request before
//                     callback 163 waits (else 0: the next pass); -1 never
//   call=H:ID:SIZE:F  on the first RunFrame, a callback 703 for call H whose
//                     result has callback id ID and SIZE bytes (byte i is
//                     i mod 256) and failure flag F (0 or 1); repeatable
//   post=ID:SIZE      on the first RunFrame, a callback ID with a block of
//                     SIZE such bytes; repeatable
// Every call appends its name as one line to the file named by
// VARLO_FAKE_STEAM_LOG (when set); SteamAPI_InitFlat adds the values of
// SteamAppId and SteamGameId: "SteamAPI_InitFlat SteamAppId=480 SteamGameId=480".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/account/steam_api.hpp"

namespace {

using varlo::steam::ApiCall;
using varlo::steam::CallbackMessage;

struct PendingCall {
    ApiCall call = 0;
    std::int32_t result_callback = 0;
    std::uint32_t size = 0;
    bool failed = false;
};

struct Callback {
    std::int32_t id = 0;
    std::vector<std::uint8_t> block;
};

struct Fake {
    int init = 0;
    std::uint64_t steam_id = 0;
    std::vector<std::uint8_t> ticket;
    std::optional<std::uint32_t> length;
    std::uint32_t handle = 7;
    std::optional<std::uint32_t> answer_handle;
    std::int32_t code = 1;
    int delay = 0;
    std::vector<PendingCall> calls;
    std::vector<Callback> posts;

    int frames = 0;
    int ticket_due = -1;  // the frame at which callback 163 is queued
    std::deque<Callback> queue;
    std::uint8_t user_object = 0;
};

Fake fake;

void log_call(const std::string& line) {
    const char* path = std::getenv("VARLO_FAKE_STEAM_LOG");
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

std::vector<std::uint8_t> pattern(std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i & 0xff);
    return bytes;
}

std::vector<std::uint8_t> from_hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

void configure() {
    fake = Fake{};
    const char* words = std::getenv("VARLO_FAKE_STEAM");
    std::stringstream in(words ? words : "");
    for (std::string word; in >> word;) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (key == "init") fake.init = std::stoi(value);
        if (key == "steam_id") fake.steam_id = std::stoull(value);
        if (key == "ticket") fake.ticket = from_hex(value);
        if (key == "length") fake.length = static_cast<std::uint32_t>(std::stoul(value));
        if (key == "handle") fake.handle = static_cast<std::uint32_t>(std::stoul(value));
        if (key == "answer_handle") fake.answer_handle = static_cast<std::uint32_t>(std::stoul(value));
        if (key == "code") fake.code = std::stoi(value);
        if (key == "delay") fake.delay = std::stoi(value);
        if (key == "call") {
            std::vector<std::string> parts = split(value, ':');
            if (parts.size() == 4)
                fake.calls.push_back(PendingCall{std::stoull(parts[0]), std::stoi(parts[1]),
                                                 static_cast<std::uint32_t>(std::stoul(parts[2])), parts[3] == "1"});
        }
        if (key == "post") {
            std::vector<std::string> parts = split(value, ':');
            if (parts.size() == 2)
                fake.posts.push_back(Callback{std::stoi(parts[0]), pattern(static_cast<std::uint32_t>(std::stoul(parts[1])))});
        }
    }
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

template <typename Block>
std::vector<std::uint8_t> bytes_of(const Block& block) {
    std::vector<std::uint8_t> bytes(sizeof(block));
    std::memcpy(bytes.data(), &block, sizeof(block));
    return bytes;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t SteamAPI_InitFlat(char* error_text) {
    log_call("SteamAPI_InitFlat SteamAppId=" + variable("SteamAppId") + " SteamGameId=" + variable("SteamGameId"));
    configure();
    if (fake.init != 0) std::strcpy(error_text, "the fake steam is not running");
    return fake.init;
}

__attribute__((visibility("default"))) void SteamAPI_ManualDispatch_Init() { log_call("SteamAPI_ManualDispatch_Init"); }

__attribute__((visibility("default"))) std::int32_t SteamAPI_GetHSteamPipe() {
    log_call("SteamAPI_GetHSteamPipe");
    return 1;
}

__attribute__((visibility("default"))) void SteamAPI_ManualDispatch_RunFrame(std::int32_t) {
    log_call("SteamAPI_ManualDispatch_RunFrame");
    ++fake.frames;
    if (fake.frames == 1) {
        for (const PendingCall& call : fake.calls)
            fake.queue.push_back(Callback{varlo::steam::api_call_completed_callback,
                                          bytes_of(varlo::steam::ApiCallCompleted{call.call, call.result_callback, call.size})});
        for (const Callback& post : fake.posts) fake.queue.push_back(post);
    }
    if (fake.ticket_due >= 0 && fake.frames >= fake.ticket_due) {
        fake.ticket_due = -1;
        fake.queue.push_back(Callback{varlo::steam::ticket_response_callback,
                                      bytes_of(varlo::steam::TicketResponse{fake.answer_handle.value_or(fake.handle), fake.code})});
    }
}

__attribute__((visibility("default"))) bool SteamAPI_ManualDispatch_GetNextCallback(std::int32_t, CallbackMessage* message) {
    log_call("SteamAPI_ManualDispatch_GetNextCallback");
    if (fake.queue.empty()) return false;
    Callback& next = fake.queue.front();
    message->user = 1;
    message->callback_id = next.id;
    message->parameters = next.block.data();
    message->parameter_size = static_cast<std::int32_t>(next.block.size());
    return true;
}

__attribute__((visibility("default"))) void SteamAPI_ManualDispatch_FreeLastCallback(std::int32_t) {
    log_call("SteamAPI_ManualDispatch_FreeLastCallback");
    if (!fake.queue.empty()) fake.queue.pop_front();
}

__attribute__((visibility("default"))) bool SteamAPI_ManualDispatch_GetAPICallResult(std::int32_t, ApiCall call,
                                                                                     void* buffer, std::int32_t size,
                                                                                     std::int32_t expected, bool* failed) {
    log_call("SteamAPI_ManualDispatch_GetAPICallResult");
    for (const PendingCall& pending : fake.calls) {
        if (pending.call != call || pending.result_callback != expected || size < 0 ||
            static_cast<std::uint32_t>(size) != pending.size)
            continue;
        std::vector<std::uint8_t> bytes = pattern(pending.size);
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        *failed = pending.failed;
        return true;
    }
    return false;
}

__attribute__((visibility("default"))) void* SteamAPI_SteamUser_v023() {
    log_call("SteamAPI_SteamUser_v023");
    return &fake.user_object;
}

__attribute__((visibility("default"))) void SteamAPI_SteamNetworkingIdentity_Clear(varlo::steam::NetworkingIdentity* identity) {
    log_call("SteamAPI_SteamNetworkingIdentity_Clear");
    *identity = varlo::steam::NetworkingIdentity{};
}

__attribute__((visibility("default"))) std::uint32_t SteamAPI_ISteamUser_GetAuthSessionTicket(
    void*, void* buffer, std::int32_t size, std::uint32_t* length, const varlo::steam::NetworkingIdentity*) {
    log_call("SteamAPI_ISteamUser_GetAuthSessionTicket");
    const std::size_t written = std::min(fake.ticket.size(), static_cast<std::size_t>(size < 0 ? 0 : size));
    if (written > 0) std::memcpy(buffer, fake.ticket.data(), written);
    *length = fake.length.value_or(static_cast<std::uint32_t>(fake.ticket.size()));
    if (fake.delay >= 0) fake.ticket_due = fake.frames + 1 + fake.delay;
    return fake.handle;
}

__attribute__((visibility("default"))) std::uint64_t SteamAPI_ISteamUser_GetSteamID(void*) {
    log_call("SteamAPI_ISteamUser_GetSteamID");
    return fake.steam_id;
}

__attribute__((visibility("default"))) void SteamAPI_ISteamUser_CancelAuthTicket(void*, std::uint32_t) {
    log_call("SteamAPI_ISteamUser_CancelAuthTicket");
}

__attribute__((visibility("default"))) void SteamAPI_Shutdown() { log_call("SteamAPI_Shutdown"); }

}  // extern "C"
