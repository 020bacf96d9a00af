// Favourites and history: the files in a temporary HOME as the player's
// editor may leave them, every change of either list, and an address typed
// on the favourites tab, its host-name lookup scripted by the test.

#include "varlo/browser/server_lists.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/server_address.hpp"
#include "platform/file_io.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/browser/browser_fixture.hpp"
#include "varlo/browser/browser_frame.hpp"

namespace varlo {
namespace {

using test::Responder;

// The tests put list files into a temporary data folder, let the browser load or change the lists,
// then compare the lists in memory with the file text, the status and the console lines.
// ServerLists provides the folder, the environment and the clock; TypedServer adds a browser with
// a socket and a lookup function that answers from a fixed table. Files have to be written before
// started_browser() is called, because it reads them once at that moment. A typed name takes two
// steps: add_typed_server() starts the lookup, and finish_lookup() runs frames until its result
// has been taken.
SocketAddress address(std::string_view text) { return parse_socket_address(text).value(); }

std::vector<SocketAddress> addresses(std::initializer_list<std::string_view> texts) {
    std::vector<SocketAddress> list;
    for (const std::string_view text : texts) list.push_back(address(text));
    return list;
}

class ServerLists : public ::testing::Test {
protected:
    ServerLists() {
        env.set("HOME", home.path().string());
        // With this one unset, HOME alone decides where the data folder is, so the code under test
        // and folder() agree on the path.
        env.unset("LOCALAPPDATA");
        std::filesystem::create_directories(folder());
    }

    std::filesystem::path folder() const { return home / ".varlo"; }
    // The "(none)" keeps a file that can't be read apart from an empty one, which gives "".
    std::string file_text(std::string_view name) const { return read_whole_file(folder() / name).value_or("(none)"); }

    // A browser started from the files as they are now.
    ServerBrowser started_browser() {
        // No socket is passed, so nothing can be sent, and 1000 is the starting query counter that
        // the history test later expects to find unchanged.
        return create_server_browser(read_server_list_file("favourites.txt"), read_server_list_file("history.txt"),
                                     std::nullopt, 1000, clock);
    }

    // Declared before env and clock, so it is destroyed after both of them.
    testing::TempFolder home;
    testing::ScopedEnv env;
    testing::FakeClock clock;
};

TEST_F(ServerLists, ReadingSkipsOnlyTheLinesThatAreNoAddress) {
    // Seven lines and a blank one: a duplicate, a CRLF ending, spaces and a tab around an address,
    // a stray byte before one, a host name, and a last line without a newline. The literal is
    // split after \xFF because a hex escape takes every hex digit that follows, and the 9 would
    // become part of it.
    testing::write_file(folder() / "favourites.txt",
                        "1.2.3.4:5\n1.2.3.4:5\r\n \t10.0.0.1:27950 \n\xFF"
                        "9.9.9.9:9\nhost.example:5\n\n[::1]:27960\r\n8.8.4.4:1");
    const ServerListFile read = read_server_list_file("favourites.txt");
    EXPECT_EQ(read.addresses, addresses({"1.2.3.4:5", "1.2.3.4:5", "10.0.0.1:27950", "[::1]:27960", "8.8.4.4:1"}));
    EXPECT_FALSE(read.unreadable.has_value());
}

TEST_F(ServerLists, AMissingFileIsAnEmptyListAndTheFirstJoinMakesIt) {
    ServerBrowser browser = started_browser();
    EXPECT_TRUE(browser.history.empty());
    EXPECT_TRUE(browser.console_lines.empty());
    add_to_history(browser, address("127.0.0.1:27950"));
    EXPECT_EQ(file_text("history.txt"), "127.0.0.1:27950\n");
}

// A file that is there but cannot be read keeps its servers: the list works
// in memory, the console says so once, and the file is never written over.
TEST_F(ServerLists, AnUnreadableFileIsNeverRewritten) {
    // A folder under the file's name exists but can't be read as text. Unlike removed permissions,
    // this also holds when the tests run as root.
    std::filesystem::create_directories(folder() / "favourites.txt");
    ServerBrowser browser = started_browser();
    EXPECT_TRUE(browser.favourites.empty());
    ASSERT_EQ(browser.console_lines.size(), 1u);
    // Only the start and the end of the line are compared, since the reason in between is worded
    // by the system.
    EXPECT_TRUE(browser.console_lines[0].starts_with(
        fmt::format("can't read {}: ", (folder() / "favourites.txt").string())))
        << browser.console_lines[0];
    EXPECT_TRUE(browser.console_lines[0].ends_with("; its servers are kept for this run only"));
    browser.selected = address("1.2.3.4:5");
    add_favourite(browser);
    EXPECT_EQ(browser.favourites, addresses({"1.2.3.4:5"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "favourites.txt"));
    EXPECT_EQ(browser.console_lines.size(), 1u);
    // The other list is saved as usual.
    add_to_history(browser, address("1.2.3.4:5"));
    EXPECT_EQ(file_text("history.txt"), "1.2.3.4:5\n");
}

TEST_F(ServerLists, AFailedWriteIsOneConsoleLineAndTheListStaysRight) {
    // remove() deletes a folder only when it is empty, which it still is here. The plain file put
    // in its place makes every save below it fail, while loading the lists reports nothing: the
    // single console line comes from the save.
    std::filesystem::remove(folder());
    testing::write_file(folder(), "a file where the data folder should be");
    ServerBrowser browser = started_browser();
    add_to_history(browser, address("1.2.3.4:5"));
    EXPECT_EQ(browser.history, addresses({"1.2.3.4:5"}));
    ASSERT_EQ(browser.console_lines.size(), 1u);
    EXPECT_TRUE(browser.console_lines[0].starts_with(
        fmt::format("can't save {}: ", (folder() / "history.txt").string())))
        << browser.console_lines[0];
}

TEST_F(ServerLists, AJoinGoesToTheFrontOfAtMostThirty) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += fmt::format("10.0.0.{}:27950\n", i);
    testing::write_file(folder() / "history.txt", thirty);
    ServerBrowser browser = started_browser();
    ASSERT_EQ(browser.history.size(), 30u);

    add_to_history(browser, address("10.0.1.1:27950"));
    ASSERT_EQ(browser.history.size(), 30u);
    EXPECT_EQ(browser.history.front(), address("10.0.1.1:27950"));
    EXPECT_EQ(browser.history.back(), address("10.0.0.28:27950"));
    // An entry for the history tab, but no query.
    EXPECT_TRUE(browser.entries.contains(address("10.0.1.1:27950")));
    EXPECT_EQ(browser.query_counter, 1000u);

    add_to_history(browser, browser.history[2]);  // 10.0.0.1
    std::string expected = "10.0.0.1:27950\n10.0.1.1:27950\n10.0.0.0:27950\n";
    for (int i = 2; i < 29; ++i) expected += fmt::format("10.0.0.{}:27950\n", i);
    EXPECT_EQ(file_text("history.txt"), expected);
    EXPECT_EQ(browser.history.size(), 30u);
}

TEST_F(ServerLists, FavouritesAddToTheEndAndRemoveEveryCopy) {
    testing::write_file(folder() / "favourites.txt", "1.1.1.1:1\n2.2.2.2:2\n1.1.1.1:1\n");
    ServerBrowser browser = started_browser();
    add_favourite(browser);  // nothing selected: nothing changes
    EXPECT_EQ(file_text("favourites.txt"), "1.1.1.1:1\n2.2.2.2:2\n1.1.1.1:1\n");
    browser.selected = address("[::1]:3");
    add_favourite(browser);
    EXPECT_EQ(file_text("favourites.txt"), "1.1.1.1:1\n2.2.2.2:2\n1.1.1.1:1\n[::1]:3\n");
    // This address stands first and third in the list; both copies go and the order of the rest is
    // kept.
    browser.selected = address("1.1.1.1:1");
    remove_favourite(browser);
    EXPECT_EQ(browser.favourites, addresses({"2.2.2.2:2", "[::1]:3"}));
    EXPECT_EQ(file_text("favourites.txt"), "2.2.2.2:2\n[::1]:3\n");
    // Removing a favourite leaves the selection alone, so the same server can be added again
    // straight away.
    EXPECT_EQ(browser.selected, address("1.1.1.1:1"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "favourites.txt.tmp"));
}

// Typing on the favourites tab, with a socket and lookups scripted by the
// test: no name server is ever asked.
class TypedServer : public ServerLists {
protected:
    TypedServer() {
        // A lookup may still be running until finish_lookup() returns, so the test that starts one
        // compares looked_up only after that call.
        browser.lookup_address = [this](std::string_view text) -> Result<std::vector<SocketAddress>> {
            looked_up.push_back(std::string(text));
            if (text == "ipv6.test:27950") return std::vector{address("[::1]:27950")};
            if (text == "both.test:5") return addresses({"[::1]:5", "127.0.0.2:5"});
            return failure("can't resolve that address: Name or service not known");
        };
    }

    // Runs frames until the lookup's result is taken.
    void finish_lookup() {
        // The frame time stays at browser_start however long the wait lasts, so no query grows old
        // meanwhile. A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(test::wait_until([&] {
            server_browser_replies(browser, test::browser_start);
            return !browser.lookup.has_value();
        }));
    }

    // Initialised after the base class constructor, so HOME already points to the temporary folder
    // and clock exists.
    ServerBrowser browser = test::browser_with_socket(clock);
    std::vector<std::string> looked_up;
};

TEST_F(TypedServer, ALiteralAddressIsAddedAskedAndTheFieldCleared) {
    Responder server;
    browser.add_text = fmt::format("  127.0.0.1:{} ", server.address.port);
    add_typed_server(browser);
    EXPECT_EQ(browser.status, fmt::format("added 127.0.0.1:{}", server.address.port));
    EXPECT_EQ(browser.add_text, "");
    EXPECT_EQ(browser.favourites, std::vector{server.address});
    EXPECT_EQ(server.take_query(), 1001u);
    EXPECT_TRUE(looked_up.empty());

    // Already a favourite: asked again, not added twice.
    browser.add_text = socket_address_text(server.address);
    add_typed_server(browser);
    EXPECT_EQ(browser.favourites, std::vector{server.address});
    // Number 1002 shows that a second query really went out, while the file below still has one
    // line.
    EXPECT_EQ(server.take_query(), 1002u);
    EXPECT_EQ(file_text("favourites.txt"), socket_address_text(server.address) + "\n");
}

TEST_F(TypedServer, WithoutAPortTheDefaultOneIsAdded) {
    browser.add_text = "127.0.0.1";
    add_typed_server(browser);
    EXPECT_EQ(browser.status, "added 127.0.0.1:27950");
    EXPECT_EQ(browser.favourites, addresses({"127.0.0.1:27950"}));
    EXPECT_EQ(browser.entries.at(address("127.0.0.1:27950")).sends, 1u);
}

TEST_F(TypedServer, AnEmptyFieldIsNoAddress) {
    add_typed_server(browser);
    // This works whether or not the empty text started a lookup: without one the wait ends after
    // its first frame.
    finish_lookup();
    EXPECT_EQ(browser.status, " isn't an address");
    EXPECT_TRUE(browser.favourites.empty());
}

TEST_F(TypedServer, AHostNameIsLookedUpAwayFromTheFrame) {
    browser.add_text = " nosuch.invalid ";
    add_typed_server(browser);
    EXPECT_EQ(browser.status, "looking up nosuch.invalid...");
    finish_lookup();
    // The default port is added and the spaces are cut before the lookup, yet after a failure the
    // field keeps exactly what was typed, ready to be corrected.
    EXPECT_EQ(looked_up, std::vector<std::string>{"nosuch.invalid:27950"});
    EXPECT_EQ(browser.status, "nosuch.invalid isn't an address");
    EXPECT_EQ(browser.add_text, " nosuch.invalid ");
    EXPECT_TRUE(browser.favourites.empty());
    EXPECT_FALSE(std::filesystem::exists(folder() / "favourites.txt"));
}

// The query socket takes IPv6 too, so a name with only IPv6 addresses is
// added; with both, IPv4 is taken.
TEST_F(TypedServer, TheFirstIpv4AddressElseTheFirstIpv6One) {
    browser.add_text = "ipv6.test";
    add_typed_server(browser);
    finish_lookup();
    EXPECT_EQ(browser.status, "added [::1]:27950");
    browser.add_text = "both.test:5";
    add_typed_server(browser);
    finish_lookup();
    EXPECT_EQ(browser.status, "added 127.0.0.2:5");
    EXPECT_EQ(browser.favourites, addresses({"[::1]:27950", "127.0.0.2:5"}));
    EXPECT_EQ(browser.add_text, "");
}

}  // namespace
}  // namespace varlo
