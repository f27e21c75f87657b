// "Open Port on Router" in the whole window: the box and its key, the
// mapping that follows the listener, and the line beside the box. The router
// is a scripted PCP / NAT-PMP server on loopback.
#include <gtest/gtest.h>

#include "chat_peers.h"
#include "support/port_map_server.h"
#include "support/window_fixture.h"

namespace vask::test {
namespace {

// Summarizes the requests the scripted router received, in order, as one space-separated string,
// so a test can compare the whole exchange at once. A request whose first byte is 2 is PCP, since
// that is PCP's version byte. A PCP request whose bytes 4 to 7 are all zero carries a zero
// lifetime, which PCP uses to delete a mapping. Anything else, including a request shorter than
// two bytes, is counted as NAT-PMP.
std::string kinds(const std::vector<std::string>& requests) {
    std::string out;
    for (const std::string& r : requests) {
        if (!out.empty()) out += " ";
        const bool deleting = r.size() >= 8 && r.substr(4, 4) == std::string(4, '\0');
        out += r.size() >= 2 && r[0] == 2 ? (deleting ? "pcp-delete" : "pcp") : "natpmp";
    }
    return out;
}

class ChatPortMapTest : public WindowTest {
protected:
    int port = fresh_chat_port();
    std::unique_ptr<PortMapServer> router;

    // Starts the scripted router, points the window's mapping at it with PCP as the only protocol,
    // and stores the chat port. Each test calls it before start() so the window has these settings
    // when it starts.
    void with_router(const std::string& script) {
        router = PortMapServer::scripted(script);
        port_map.gateway = router->address();
        port_map.order = {MapProtocol::pcp};
        settings.values["chatPort"] = std::to_string(port);
    }
    ChatPageControls& chat() { return c().chat; }
    const std::string& label() { return chat().chatlblPortMap->caption(); }
    // Runs the loop until the mapping label shows the text. The router's answer arrives on the
    // loop, so reading the label right after a click would still see the old text.
    bool label_becomes(const std::string& text) {
        return run_until(loop, [&] { return label() == text; });
    }
    // The label expected when the router maps the chat port to the same outside port. When the
    // ports differ, "(not the chat port)" is added, as the click test shows.
    std::string open_line() {
        return "Router: open at 203.0.113.77:" + std::to_string(port) + " (router outside address not public)";
    }
};

TEST_F(ChatPortMapTest, AFirstStartAsksNothingAndWritesNoKey) {
    with_router(R"({"pcp": [[{}]]})");
    start();
    // Gives the loop 300 ms in which an unwanted request or label change could appear before the
    // checks run.
    run_for(loop, 300);
    EXPECT_FALSE(chat().chatchkPortMap->checked());
    EXPECT_EQ(chat().chatchkPortMap->caption(), "Open Port on Router");
    EXPECT_EQ(label(), "");
    EXPECT_TRUE(router->requests().empty());
    // Checks every recorded write, not only the final value, so even a write of "0" fails the
    // test.
    for (const auto& [key, value] : settings.writes) EXPECT_NE(key, "chatPortMap");
}

TEST_F(ChatPortMapTest, TheStoredBoxOpensTheListenersPortAtStartAndExitRemovesIt) {
    with_router(R"({"pcp": [[{}]]})");
    settings.values["chatPortMap"] = "1";
    start();
    ASSERT_TRUE(window->chat().chatSocket2[0]->listening());
    EXPECT_TRUE(chat().chatchkPortMap->checked());
    ASSERT_TRUE(label_becomes(open_line())) << label();
    EXPECT_EQ(chat().chatlblStatusSocket1->caption(), "Idle...") << "the status line stays the session's";
    const auto requests = router->requests();
    ASSERT_EQ(kinds(requests), "pcp");
    // The MAP request carries the internal port big-endian in bytes 40 and 41. For port 12480
    // those bytes are 48 and 192, and 48 * 256 + 192 = 12480.
    EXPECT_EQ(requests[0][40] * 256 + (unsigned char)requests[0][41], port) << "the listener's port";

    window->ExitProgram();
    // This is read without running the loop after ExitProgram, so the delete must already have
    // gone out when ExitProgram returned.
    EXPECT_EQ(kinds(router->requests()), "pcp pcp-delete") << "deleted before the program ended";
    EXPECT_EQ(desktop.ended_with, 0);
}

TEST_F(ChatPortMapTest, ClickingTheBoxAsksAtOnceOrDeletes) {
    // The first answer maps to outside port 40001, which differs from the chat port, so the label
    // adds a note. The second answer is for the delete.
    with_router(R"({"pcp": [[{"external_port": 40001}], [{}]]})");
    start();
    chat().chatchkPortMap->user_click();
    // The click writes the key at once, before the router has answered.
    EXPECT_EQ(settings.values["chatPortMap"], "1");
    ASSERT_TRUE(label_becomes("Router: open at 203.0.113.77:40001 (not the chat port) (router outside address "
                              "not public)"))
        << label();
    chat().chatchkPortMap->user_click();
    EXPECT_EQ(settings.values["chatPortMap"], "0");
    ASSERT_TRUE(run_until(loop, [&] { return kinds(router->requests()) == "pcp pcp-delete"; }));
    EXPECT_TRUE(label_becomes(""));
    // A third click asks again, and this time the mapping keeps the chat port.
    chat().chatchkPortMap->user_click();
    EXPECT_TRUE(label_becomes(open_line())) << label();
}

TEST_F(ChatPortMapTest, TheLabelTellsARefusalAndSilence) {
    {
        SCOPED_TRACE("refused");
        with_router(R"({"pcp": [[{"result": 8}]]})");
        settings.values["chatPortMap"] = "1";
        start();
        // Result code 8 is shown in the label by its PCP name.
        EXPECT_TRUE(label_becomes("Router: refused (PCP NO_RESOURCES)")) << label();
    }
    {
        SCOPED_TRACE("silence: the chat works meanwhile");
        // Drops the first window and takes a new port, so the second start does not meet the port
        // the first listener held.
        window.reset();
        port = fresh_chat_port();
        // A script with no "pcp" entry leaves every request unanswered.
        with_router("{}");
        start();
        EXPECT_TRUE(window->chat().chatSocket2[0]->listening());
        Fd caller = plain_connect(chat_address, port);
        ASSERT_TRUE(caller);
        ASSERT_TRUE(run_until(loop, [&] { return window->chat().open_callers() == 1; }));
        EXPECT_TRUE(send_all(caller.get(), "Ann ... hi\r\n"));
        EXPECT_TRUE(run_until(loop, [&] { return chat().chattxtReceive->text() == "Ann ... hi\r\n"; }));
        // While the router is silent the label stays empty, and the chat has already been served.
        // "no answer" appears only once the attempt gives up.
        EXPECT_EQ(label(), "");
        EXPECT_TRUE(label_becomes("Router: no answer"));
    }
}

TEST_F(ChatPortMapTest, NoListenerNoMapping) {
    with_router(R"({"pcp": [[{}]]})");
    Fd squatter = plain_listener(chat_address, port);  // the chat port is taken
    ASSERT_TRUE(squatter);
    settings.values["chatPortMap"] = "1";
    start();
    // The listener failed, so neither the stored key nor two clicks may send a request. A mapping
    // is asked for only while the port is being listened on.
    ASSERT_FALSE(window->chat().chatSocket2[0]->listening());
    chat().chatchkPortMap->user_click();
    chat().chatchkPortMap->user_click();
    run_for(loop, 300);
    EXPECT_TRUE(router->requests().empty());
    EXPECT_EQ(label(), "");
}

}  // namespace
}  // namespace vask::test
