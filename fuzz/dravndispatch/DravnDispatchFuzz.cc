// Fuzz target of the configuration daemon's requests as the core library
// reads them: the input is the body of one message (its items), sent whole
// to the host's connection, and one poll hands it to the dispatcher and its
// handlers over a small platform (a management switch with two statistics
// interfaces, two sensors of each kind). Whatever the message, the poll
// returns, and everything the host sends back is whole frames of ours under
// the request's identity.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FakeMgmtIfSvc.h"
#include "core/HalSvcs.h"
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "core/SvcFtry.h"
#include "core/SvcFtryTbl.h"
#include "dravn/dravnmsg.h"
#include "logging/norvlog.h"
#include "publish/hal_dravnif.h"
#include "svc/sensor/SensorSvc.h"

namespace {

// Registered once in LLVMFuzzerInitialize and then handed to HalSvcs::initAll, so the run's
// services come from FuzzFtry; a key already in use aborts the run.
const char kKey[] = "DravnFuzzHost";
// Written big-endian at byte 8 of every request; checkAnswers demands the same four bytes at byte
// 8 of every frame sent back.
const uint32_t kIdent = 0x51000001;
// Larger bodies add nothing the dispatcher reads differently, and would not
// fit the socket's buffer in one write.
const size_t kMaxBody = 60000;

class FuzzPlatform : public Hal::NullPlatformSvc {
public:
    // Gives handlers that ask for the chassis slot a fixed answer of 0.
    uint16_t getChassisSlotId() override { return 0; }
};

class FuzzSwitch : public Hal::NullSwSvc {
public:
    // Builds one management switch with interfaces "1.1" and "1.2", on devices "nic1.1" and
    // "nic1.2", both owned by the management switch, so interface handlers have entries to walk.
    FuzzSwitch() {
        Hal::Switch& sw = m_switches[Hal::SW_MGMT];
        sw.name = Hal::SW_MGMT;
        for (const char* name : {"1.1", "1.2"}) {
            Hal::Intfc& i = sw.intfcs[name];
            i.name = name;
            i.device = std::string("nic") + name;
            i.owner = Hal::Intfc::OWNER_MGMT_SWITCH;
        }
    }
    // Returns the map filled in the constructor; nothing changes it afterwards.
    const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override { return m_switches; }

private:
    std::map<Hal::SwitchName, Hal::Switch> m_switches;
};

class FuzzSensors : public Hal::SensorSvc {
public:
    // Every sensor query fills exactly two default entries, whatever the vector held before.
    void getChassisFan(std::vector<FanStatus>& out) override { out.assign(2, FanStatus()); }
    void getCpuInfo(std::vector<CpuStatus>& out) override { out.assign(2, CpuStatus()); }
    void getChassisTemp(std::vector<TempStatus>& out) override { out.assign(2, TempStatus()); }
    void getChassisPwr(std::vector<PwrStatus>& out) override { out.assign(2, PwrStatus()); }
    // An offset of 0 leaves the sensor indices unshifted.
    int idxOffset() const override { return 0; }
};

// Each DoCreate builds a new object: the fuzz platform, switch and sensors, the fake management
// interface, and null services everywhere else.
class FuzzFtry : public Hal::SvcFtry {
public:
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override { return new Hal::NullSfpSvc; }
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override { return new Hal::NullZivoSvc; }
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override { return new HalTest::FakeMgmtIfSvc; }
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override { return new Hal::NullConSvc; }
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override { return new FuzzSensors; }
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override { return new Hal::NullSysSvc; }
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override { return new Hal::NullWatchdogSvc; }
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override { return new FuzzSwitch; }
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override { return new Hal::NullPciSvc; }
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override { return new FuzzPlatform; }
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override { return new Hal::NullAnnunSvc; }
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return new Hal::NullLoaderSvc; }
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override {
        return new Hal::NullPlatformAttrSvc;
    }
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return new Hal::NullStoreSvc; }
};

// Has the shape registerSvcFtry expects for a factory maker.
Hal::SvcFtry* createFuzzFtry() {
    return new FuzzFtry;
}

// The library reads and writes g_fd[0] through dravn_sock; the harness plays the daemon on
// g_fd[1].
int g_fd[2] = {-1, -1};  // the host's end, the daemon's end
// Only fd is set, in LLVMFuzzerInitialize; the other fields stay 0.
dravnSock_t g_sock = {-1, 0, 0, 0};

void fail(const char* what) {
    std::fprintf(stderr, "dravn dispatch fuzz: %s\n", what);
    std::abort();
}

// Big-endian: 0x51000001 becomes 51 00 00 01. The caller must leave room for four bytes from at.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Loops because send may take part of the buffer. MSG_NOSIGNAL turns a closed peer into a false
// return instead of SIGPIPE.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// What the host sent back: whole frames of ours, each an answer to the
// request.
void checkAnswers() {
    std::vector<uint8_t> got;
    uint8_t buf[65536];
    for (;;) {
        // MSG_DONTWAIT takes only what is already queued, so an empty socket ends the loop instead
        // of blocking. This relies on the poll having written every answer before it returns.
        ssize_t n = ::recv(g_fd[1], buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buf, buf + n);
    }
    size_t at = 0;
    while (at < got.size()) {
        // No answer at all passes. A frame whose size is unknown or runs past the bytes received
        // fails the run.
        long size = dravn_frame_size(got.data() + at, got.size() - at);
        if (size <= 0 || at + static_cast<size_t>(size) > got.size()) {
            fail("the host sent something that is no whole frame");
        }
        if (get32(got.data() + at + 8) != kIdent) {
            fail("the host answered under another identity");
        }
        at += static_cast<size_t>(size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    *log_bindVar("talvo_libhal_log_level") = 0;
    // Must come before initAll, which looks the key up.
    if (!Hal::registerSvcFtry(kKey, &createFuzzFtry)) {
        fail("factory key taken");
    }
    HalSvcs::initAll(kKey);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fd) != 0) {
        fail("no socket pair");
    }
    g_sock.fd = g_fd[0];
    // From here the library's connection is the harness's socket pair.
    dravn_sock = &g_sock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Skipped inputs count as handled.
    if (size > kMaxBody) {
        return 0;
    }
    std::vector<uint8_t> frame(DRAVN_FRAME_HEAD + size);
    // The length field counts every byte after itself, so a 100-byte body gives DRAVN_FRAME_HEAD +
    // 96.
    put32(frame, 0, static_cast<uint32_t>(frame.size() - 4));
    // Bytes 4 to 7 hold the fixed marker, the value 1, and the message frame type; byte 12 onward
    // holds a zero word.
    frame[4] = 0x44;
    frame[5] = 0x56;
    frame[6] = 1;
    frame[7] = DRAVN_FRAME_MESSAGE;
    put32(frame, 8, kIdent);
    put32(frame, 12, 0);
    if (size > 0) {
        std::memcpy(frame.data() + DRAVN_FRAME_HEAD, data, size);
    }
    if (!writeAll(g_fd[1], frame)) {
        fail("cannot write the request");
    }
    // One poll has to read the whole request, dispatch it, and write any answers before
    // checkAnswers drains them.
    dravn_interface_poll();
    checkAnswers();
    return 0;
}
