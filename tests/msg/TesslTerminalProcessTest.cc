// Components in separate processes: a relay forwarding by time-to-live and a
// target that answers pings itself and echoes what it received.
#include <string>

#include <gtest/gtest.h>

#include "../sim/ComponentProcess.h"
#include "Eventually.h"
#include "TerminalTestKit.h"
#include "TestFiles.h"
#include "msg/TesslTerminalImpl_.h"

namespace {

using HalSim::ComponentProcess;
using HalTest::TempDir;
using TerminalKit::localAddress;
using TerminalKit::newMessage;
using TerminalKit::receiveWithin;
using TerminalKit::subValue;

// C's answer to every message of its own: to the reporter R, the
// time-to-live it arrived with (tag 1) and the value under tag 40 (tag 2).
void echoToReporter(TesslTerminal_& t, SP_HalMessage_ const& m) {
    SP_HalMessage_ r = newMessage(t, "R", "echo", {{1, m->getTimeToLive()}, {2, subValue(m, 40)}});
    t.sendMessage(r);
}

TEST(TesslTerminalProcesses, RelayForwardsByTimeToLiveAndTargetAnswersPings) {
    TempDir dir;
    std::string const a = localAddress(dir, "A");
    std::string const b = localAddress(dir, "B");
    std::string const c = localAddress(dir, "C");
    std::string const r = localAddress(dir, "R");
    // B and C know everyone where they are; A reaches C through B.
    dir.write("names", a + " A\n" + b + " B\n" + c + " C\n" + r + " R\n");
    dir.write("names.A", a + " A\n" + b + " B\n" + b + " C\n");

    ComponentProcess relay("B", dir.file("names"), ComponentProcess::Handler(), dir.file("B.log"));
    ComponentProcess target("C", dir.file("names"), echoToReporter);
    ASSERT_TRUE(relay.waitReady());
    ASSERT_TRUE(target.waitReady());
    TesslTerminal_ sender;
    TesslTerminal_ reporter;
    ASSERT_TRUE(sender.open("A", dir.file("names.A").c_str()));
    ASSERT_TRUE(reporter.open("R", dir.file("names").c_str()));

    // Through B: one hop costs one from the time-to-live.
    ASSERT_TRUE(sender.sendMessage(newMessage(sender, "C", "", {{40, 1}})));
    SP_HalMessage_ echo = receiveWithin(reporter, 5000, {&sender});
    ASSERT_FALSE(echo.isNull());
    EXPECT_STREQ("C", echo->getSource());
    EXPECT_EQ(2u, subValue(echo, 1));
    EXPECT_EQ(1u, subValue(echo, 2));

    // Time-to-live 0 ends at B with its warning; C never sees it, so the
    // next echo is that of the following message.
    SP_HalMessage_ spent = newMessage(sender, "C", "", {{40, 2}});
    spent->setTimeToLive(0);
    ASSERT_TRUE(sender.sendMessage(spent));
    ASSERT_TRUE(sender.sendMessage(newMessage(sender, "C", "", {{40, 3}})));
    echo = receiveWithin(reporter, 5000, {&sender});
    ASSERT_FALSE(echo.isNull());
    EXPECT_EQ(3u, subValue(echo, 2));
    EXPECT_TRUE(HalTest::eventually([&] {
        return HalTest::readFile(dir.file("B.log"))
                   .find("B can't route a message from A because TTL = 0, dest C src A") != std::string::npos;
    })) << HalTest::readFile(dir.file("B.log"));

    // A ping is answered by C's terminal itself, to the ping's source, with
    // the reply schema, the names swapped and payload and time-to-live as
    // they arrived.
    SP_HalMessage_ ping = newMessage(sender, "C", TesslTerminalImpl_::kPingRequestSchema, {{40, 9}});
    ping->setSource("R");
    ASSERT_TRUE(sender.sendMessage(ping));
    SP_HalMessage_ pong = receiveWithin(reporter, 5000, {&sender});
    ASSERT_FALSE(pong.isNull());
    EXPECT_STREQ("HAL Pinger Reply Format version 1.0", pong->getPayloadSchema());
    EXPECT_EQ(HalMessage_::SCHEMA_TYPE_LITERAL, pong->getPayloadSchemaType());
    EXPECT_STREQ("C", pong->getSource());
    EXPECT_STREQ("R", pong->getDestination());
    EXPECT_EQ(2u, pong->getTimeToLive());
    EXPECT_EQ(9u, subValue(pong, 40));
}

}  // namespace
