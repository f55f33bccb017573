// Every request function against the simulated manager: what reaches which
// component, and what the function makes of the scripted reply, on a
// platform of the switch-card family and on one of another family.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SimClientFixture.h"

namespace {

using HalSim::SimReply;
using HalSim::SimRequest;

// destination() maps each of these to the component name the request must reach, which for some
// depends on the family.
enum Route { G, S, H, A, SCCP };

// One argument the request must carry: its tag, plus either the number u or, when text is set, a
// string.
struct Expect {
    TesslTag_ tag;
    unsigned int u;
    const char* text;  // non-null: a text argument
};

// Outputs of the calls, checked after each one.
struct Out {
    // The fields are big enough for every output any case writes. runCases zeroes the whole struct
    // before each call, so an output that was not written reads 0.
    char text[64];
    unsigned int a, b;
    int i1, i2;
    unsigned int slots[HAL_MAX_CHASSIS_SLOTS];
    unsigned char bytes[8];
    unsigned char c[6];
};

// One row of the table: the tag and op the request must carry, where it must go, its arguments,
// the reply the sim answers op with, the call itself, the value the call must return, and any
// further checks on the outputs or on the request.
struct Case {
    const char* name;
    TesslTag_ tag;
    unsigned int op;
    Route route;
    std::vector<Expect> args;
    SimReply reply;
    std::function<int(hal_handle*, Out&)> call;
    int result;
    std::function<void(Out const&, SimRequest const&)> check;
};

// When a case replies with this status and expects 0, the function does not pass the component's
// status on. When it expects int(kStatus), the status is passed through.
const unsigned int kStatus = 61;  // a failure code of the answering component

// This is a reply with only a status. The set, setText and entry calls chain onto it to add
// fields.
SimReply status(unsigned int s) {
    SimReply r;
    r.status = s;
    return r;
}

std::vector<Case> cases() {
    auto noCheck = [](Out const&, SimRequest const&) {};
    return {
        {"halGetChassisId",
         106,
         49,
         G,
         {},
         status(0).setText(167, "CH-1234").set(170, 7),
         [](hal_handle* h, Out& o) {
             return halGetChassisId(h, o.text, sizeof(o.text), SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) { EXPECT_STREQ("CH-1234", o.text); }},
        {"halGetSystemSerialId",
         111,
         58,
         G,
         {},
         status(0).setText(171, "SN-77").set(172, 5),
         [](hal_handle* h, Out& o) {
             return halGetSystemSerialId(h, o.text, sizeof(o.text), SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) { EXPECT_STREQ("SN-77", o.text); }},
        {"halGetChassisSlot",
         97,
         43,
         G,
         {},
         status(kStatus).set(166, 3).set(233, 6),
         [](hal_handle* h, Out& o) { return halGetChassisSlot(h, &o.a, &o.b, SimClientTest::kTimeout); },
         0,
         [](Out const& o, SimRequest const&) {
             EXPECT_EQ(3u, o.a);
             EXPECT_EQ(6u, o.b);
         }},
        {"halGetChassisAllSlots",
         105,
         44,
         G,
         {},
         status(0).set(233, 2).entry(250, {{166, 1}}).entry(250, {{166, 3}}),
         [](hal_handle* h, Out& o) {
             return halGetChassisAllSlots(h, o.slots, &o.a, SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) {
             ASSERT_EQ(2u, o.a);
             EXPECT_EQ(1u, o.slots[0]);
             EXPECT_EQ(3u, o.slots[1]);
         }},
        {"halGetChassisDisabledSlots",
         128,
         61,
         G,
         {},
         status(kStatus).set(233, 1),
         [](hal_handle* h, Out& o) {
             return halGetChassisDisabledSlots(h, o.slots, &o.a, SimClientTest::kTimeout);
         },
         int(kStatus),
         [](Out const& o, SimRequest const&) { EXPECT_EQ(1u, o.a); }},
        {"halKill",
         500,
         37,
         H,
         {{501, 1234, nullptr}, {502, 15, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) {
             // Only the second member of the pid, 1234, is sent (tag 501), with the signal 15 as
             // tag 502. The 9 appears in no argument.
             hal_pid_t pid = {9, 1234};
             return halKill(h, pid, 15, SimClientTest::kTimeout);
         },
         0,
         noCheck},
        {"halSetChassisFanSpeed",
         124,
         57,
         G,
         {{125, 70, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halSetChassisFanSpeed(h, 70, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halSetSerialConsole",
         23,
         20,
         G,
         {{60, 115200, nullptr}, {61, 0, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halSetSerialConsole(h, 115200, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halSetSerialPort",
         23,
         20,
         G,
         {{60, 9600, nullptr}, {61, 2, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halSetSerialPort(h, 9600, 2, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halReset to the host",
         20,
         15,
         H,
         {{74, 1, nullptr}, {75, 0x21, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halReset(h, 0x21, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halReset to the manager",
         20,
         15,
         G,
         {{74, 1, nullptr}, {75, 0x02, nullptr}},
         status(0),
         [](hal_handle* h, Out&) { return halReset(h, 0x02, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halBladeLedGet",
         12,
         56,
         A,
         {{45, 5, nullptr}, {122, 2, nullptr}},
         status(0).set(46, 7).set(47, 8),
         [](hal_handle* h, Out& o) { return halBladeLedGet(h, 5, &o.i1, &o.i2, 2, SimClientTest::kTimeout); },
         0,
         [](Out const& o, SimRequest const&) {
             EXPECT_EQ(7, o.i1);
             EXPECT_EQ(8, o.i2);
         }},
        {"halAnnunciatorGet",
         12,
         55,
         A,
         {{45, 6, nullptr}, {122, 0, nullptr}},
         status(kStatus).set(46, 1).set(47, 2),
         [](hal_handle* h, Out& o) { return halAnnunciatorGet(h, 6, &o.i1, &o.i2, SimClientTest::kTimeout); },
         int(kStatus),
         noCheck},
        {"halBladeLedSet above the highest slot",
         12,
         54,
         A,
         {{45, 1, nullptr}, {46, 2, nullptr}, {47, 3, nullptr}, {122, 0, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halBladeLedSet(h, 1, 2, 3, 9, SimClientTest::kTimeout); },
         int(kStatus),
         noCheck},
        {"halAnnunciatorSet",
         12,
         9,
         A,
         {{45, 4, nullptr}, {46, 5, nullptr}, {47, 6, nullptr}, {122, 0, nullptr}},
         status(0),
         [](hal_handle* h, Out&) { return halAnnunciatorSet(h, 4, 5, 6, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halHdLedSet sends the slot unchanged",
         12,
         60,
         A,
         {{45, 1, nullptr}, {46, 2, nullptr}, {47, 3, nullptr}, {122, 9, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halHdLedSet(h, 1, 2, 3, 9, SimClientTest::kTimeout); },
         int(kStatus),
         noCheck},
        {"halAnnunciatorInit",
         12,
         8,
         A,
         {},
         status(kStatus),
         [](hal_handle* h, Out&) { return halAnnunciatorInit(h, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halSetManagementIfMedia",
         26,
         26,
         H,
         {{71, 3, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halSetManagementIfMedia(h, 3, SimClientTest::kTimeout); },
         int(kStatus),
         noCheck},
        {"halManagementRouteAdd",
         98,
         45,
         G,
         {{62, 0, "10.1.0.0"},
          {63, 16, nullptr},
          {100, 0, "10.0.0.1"},
          {102, 1500, nullptr},
          {103, 20, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) {
             // The third string, "unused", appears in no argument. Only the destination and
             // gateway strings are sent, as tags 62 and 100.
             return halManagementRouteAdd(h, "10.1.0.0", "10.0.0.1", "unused", 16, 1500, 20,
                                          SimClientTest::kTimeout);
         },
         int(kStatus),
         noCheck},
        {"halManagementRouteDel",
         99,
         46,
         G,
         {{62, 0, "10.1.0.0"}, {63, 16, nullptr}, {100, 0, "10.0.0.1"}, {102, 0, nullptr}, {103, 0, nullptr}},
         status(0),
         [](hal_handle* h, Out&) {
             // A null third string is accepted, and the request carries the same five tags as the
             // add request.
             return halManagementRouteDel(h, "10.1.0.0", "10.0.0.1", nullptr, 16, 0, 0,
                                          SimClientTest::kTimeout);
         },
         0,
         noCheck},
        {"halManagementIpAdd",
         24,
         47,
         G,
         {{62, 0, "192.168.1.5"}, {63, 24, nullptr}, {107, 0, "mgmt0"}},
         status(kStatus),
         [](hal_handle* h, Out&) {
             return halManagementIpAdd(h, "192.168.1.5", "mgmt0", 24, SimClientTest::kTimeout);
         },
         int(kStatus),
         noCheck},
        {"halManagementIpDel by label",
         104,
         48,
         G,
         {{107, 0, "mgmt0"}},
         status(0),
         [](hal_handle* h, Out&) {
             // With a null address, the request carries only the label in tag 107, and no tag 62
             // or 63.
             return halManagementIpDel(h, nullptr, "mgmt0", 0, SimClientTest::kTimeout);
         },
         0,
         noCheck},
        {"halSetHigigMirror",
         310,
         51,
         G,
         {{311, 0, "xe0"}, {315, 1, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) {
             return halSetHigigMirror(h, const_cast<char*>("xe0"), 1, SimClientTest::kTimeout);
         },
         int(kStatus),
         noCheck},
        {"halGetInterfaceOwner",
         29,
         29,
         G,
         {{76, 0, "eth0"}},
         status(0).set(156, 3),
         [](hal_handle* h, Out& o) {
             // The test expects owner value 3 to give the text "TOLVEND".
             return halGetInterfaceOwner(h, const_cast<char*>("eth0"), o.text, 16, SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) { EXPECT_STREQ("TOLVEND", o.text); }},
        {"halSFPDetectGet",
         37,
         40,
         S,
         {},
         status(kStatus).set(162, 1),
         [](hal_handle* h, Out& o) { return halSFPDetectGet(h, &o.a, SimClientTest::kTimeout); },
         int(kStatus),
         [](Out const& o, SimRequest const&) { EXPECT_EQ(1u, o.a); }},
        {"halStorageWrite",
         31,
         31,
         S,
         {{81, 16, nullptr}, {82, 3, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) {
             // Each data byte goes out as its own tag-250 entry with one child of tag 234. The
             // check below verifies these, because runCases leaves tag 250 out of the tag
             // comparison.
             unsigned char data[] = {0xA1, 0x02, 0xA3};
             return halStorageWrite(h, data, 16, 3, SimClientTest::kTimeout);
         },
         int(kStatus),
         [](Out const&, SimRequest const& r) {
             std::vector<HalSim::SimArg> bytes = r.all(250);
             ASSERT_EQ(3u, bytes.size());
             const unsigned int want[] = {0xA1, 0x02, 0xA3};
             for (size_t i = 0; i < 3; ++i) {
                 ASSERT_EQ(1u, bytes[i].children.size());
                 EXPECT_EQ(234u, bytes[i].children[0].tag);
                 EXPECT_EQ(want[i], bytes[i].children[0].u);
             }
         }},
        {"halStorageRead",
         30,
         30,
         S,
         {{81, 0, nullptr}, {82, 4, nullptr}},
         status(0)
             .entry(250, {{234, 0x111}})
             .entry(250, {{234, 0x12}})
             .entry(250, {{234, 0x13}})
             .entry(250, {{234, 0x14}}),
         [](hal_handle* h, Out& o) { return halStorageRead(h, o.bytes, 0, 4, SimClientTest::kTimeout); },
         0,
         [](Out const& o, SimRequest const&) {
             const unsigned char want[] = {0x11, 0x12, 0x13, 0x14};
             EXPECT_EQ(0, std::memcmp(want, o.bytes, 4));
         }},
        {"halCpldWriteReg",
         28,
         28,
         S,
         {{72, 2, nullptr}, {73, 0x10, nullptr}, {232, 0xAB, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halCpldWriteReg(h, 2, 0x10, 0xAB, SimClientTest::kTimeout); },
         int(kStatus),
         noCheck},
        {"halCpldReadReg",
         27,
         27,
         S,
         {{72, 2, nullptr}, {73, 0x10, nullptr}},
         status(kStatus).set(232, 0x1CD),
         [](hal_handle* h, Out& o) { return halCpldReadReg(h, 2, 0x10, &o.c[0], SimClientTest::kTimeout); },
         int(kStatus),
         [](Out const& o, SimRequest const&) { EXPECT_EQ(0xCD, o.c[0]); }},
        {"halPlatformSlotAttach",
         15,
         10,
         G,
         {{48, 1, nullptr}, {49, 2, nullptr}, {50, 3, nullptr}, {51, 4, nullptr}},
         status(0).setText(150, "attached"),
         [](hal_handle* h, Out& o) {
             return halPlatformSlotAttach(h, 1, 2, o.text, 3, 4, SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) { EXPECT_STREQ("attached", o.text); }},
        {"halGetZivoSdramData",
         38,
         35,
         S,
         {},
         status(0).set(157, 1).set(158, 2).set(164, 3).set(165, 4).set(159, 5).set(161, 0x106),
         [](hal_handle* h, Out& o) {
             // The six outputs take tags 157, 158, 164, 165, 159 and 161 in that order. 0x106 in
             // tag 161 is cut to its low byte, 6.
             return halGetZivoSdramData(h, &o.c[0], &o.c[1], &o.c[2], &o.c[3], &o.c[4], &o.c[5],
                                        SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) {
             const unsigned char want[] = {1, 2, 3, 4, 5, 6};
             EXPECT_EQ(0, std::memcmp(want, o.c, 6));
         }},
        {"halResetZivo",
         20,
         16,
         H,
         {{74, 7, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halResetZivo(h, 7, SimClientTest::kTimeout); },
         0,
         noCheck},
        {"halResetZivoCam",
         20,
         17,
         H,
         {{74, 8, nullptr}},
         status(kStatus),
         [](hal_handle* h, Out&) { return halResetZivoCam(h, 8, SimClientTest::kTimeout); },
         0,
         noCheck},
    };
}

// The requests only the switch-card family sends.
std::vector<Case> switchCardCases() {
    // Both requests take route SCCP, so they go to "SCCP_Tervox" whatever the platform fields
    // hold.
    return {
        {"halSFPInfoGet",
         88,
         41,
         SCCP,
         {{89, 0, "sfp1"}, {90, 3, nullptr}, {91, 4, nullptr}},
         status(0)
             .entry(251, {{244, 0x1A}})
             .entry(251, {{244, 0x1B}})
             .entry(251, {{244, 0x1C}})
             .entry(251, {{244, 0x1D}}),
         [](hal_handle* h, Out& o) {
             return halSFPInfoGet(h, o.bytes, const_cast<char*>("sfp1"), 3, 4, SimClientTest::kTimeout);
         },
         0,
         [](Out const& o, SimRequest const&) {
             const unsigned char want[] = {0x1A, 0x1B, 0x1C, 0x1D};
             EXPECT_EQ(0, std::memcmp(want, o.bytes, 4));
         }},
        {"halSFPLinkStatusGet",
         93,
         42,
         SCCP,
         {},
         status(kStatus).set(163, 1),
         [](hal_handle* h, Out& o) { return halSFPLinkStatusGet(h, &o.a, SimClientTest::kTimeout); },
         int(kStatus),
         [](Out const& o, SimRequest const&) { EXPECT_EQ(1u, o.a); }},
    };
}

// Route S splits by family. Route H uses the platform's host component on the switch card and
// "Host_GRusk" elsewhere. Route A always uses the platform's annunciator component, and every
// other route gets "Host_GRusk".
std::string destination(Route route, bool switchCard, HalSim::SimPlatform const& p) {
    switch (route) {
        case S:
            return switchCard ? "SCCP_Tervox" : "Host_GRusk";
        case H:
            return switchCard ? p.hostComponent : "Host_GRusk";
        case A:
            return p.annunComponent;
        case SCCP:
            return "SCCP_Tervox";
        default:
            return "Host_GRusk";
    }
}

// The parameter is true for the switch-card family and false for the other family.
class HalRequestTable : public SimClientTest, public ::testing::WithParamInterface<bool> {
protected:
    void runCases(std::vector<Case> const& table, HalSim::SimPlatform const& platform, bool switchCard) {
        for (Case const& c : table) {
            SCOPED_TRACE(c.name);
            // The recorded requests are cleared and a reply is set for this op only, so
            // onlyRequest() sees exactly the request this call made.
            m_sim->clearRequests();
            m_sim->setReply(c.op, c.reply);
            Out out;
            std::memset(&out, 0, sizeof(out));
            EXPECT_EQ(c.result, c.call(m_handle, out));
            SimRequest r = onlyRequest();
            EXPECT_EQ(destination(c.route, switchCard, platform), r.component);
            EXPECT_EQ("client_test", r.source);
            EXPECT_EQ(c.tag, r.tag);
            EXPECT_EQ(c.op, r.op);
            std::vector<Expect> want = c.args;
            // The expected arguments are sorted by tag, and the table may list them in any order.
            // The comparison with r.tags() below then needs the received tags in ascending order.
            // stable_sort keeps repeated tags in their listed order.
            std::stable_sort(want.begin(), want.end(),
                             [](Expect const& a, Expect const& b) { return a.tag < b.tag; });
            std::vector<TesslTag_> wantTags;
            for (Expect const& e : want) {
                wantTags.push_back(e.tag);
                if (e.text != nullptr) {
                    EXPECT_EQ(e.text, r.text(e.tag)) << "tag " << e.tag;
                } else {
                    EXPECT_EQ(e.u, r.u(e.tag)) << "tag " << e.tag;
                }
            }
            std::vector<TesslTag_> gotTags;
            for (TesslTag_ t : r.tags()) {
                if (t != 250) {  // the storage data, checked by its case
                    gotTags.push_back(t);
                }
            }
            // Vector equality also fails on any argument that was sent but not listed in the
            // table, not only on a missing one.
            EXPECT_EQ(wantTags, gotTags);
            c.check(out, r);
        }
    }
};

TEST_P(HalRequestTable, EachRequestReachesItsComponentAndReturnsTheReply) {
    bool switchCard = GetParam();
    HalSim::SimPlatform platform;
    // The two type words choose the family: 0x08000000 | 42 for the switch card and 0x40000000 |
    // 18 for the other family.
    platform.typeWord = switchCard ? (0x08000000u | 42) : (0x40000000u | 18);
    open(platform);
    runCases(cases(), platform, switchCard);
    if (switchCard) {
        // The switch card runs the shared table and then its own requests. The other family skips
        // these and checks that they are refused instead.
        runCases(switchCardCases(), platform, switchCard);
        return;
    }
    // Elsewhere the switch-board requests are refused without a message.
    m_sim->clearRequests();
    unsigned char buf[4];
    // status starts at 9, so the check can see that the refusal sets the output to 0.
    unsigned int status = 9;
    EXPECT_EQ(HAL_ERR_UNSUPPORTED, halSFPInfoGet(m_handle, buf, const_cast<char*>("sfp1"), 0, 4, kTimeout));
    EXPECT_EQ(HAL_ERR_NOT_IMPLEMENTED, halSFPLinkStatusGet(m_handle, &status, kTimeout));
    EXPECT_EQ(0u, status);
    // Neither refused call sends a request to the manager.
    EXPECT_TRUE(m_sim->requests().empty());
}

// The two values run the whole table once per family. The name generator gives the two runs the
// readable names Chassis and SwitchCard instead of the numbers 0 and 1.
INSTANTIATE_TEST_SUITE_P(Families, HalRequestTable, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& i) {
                             return i.param ? std::string("SwitchCard") : std::string("Chassis");
                         });

}  // namespace
