// Fuzz target of the firmware manager's readers of device answers: the
// lights-out link's response and bitstream-information readers and the ARM
// FPGA loader's reply checks over a socket pair that carries the input and
// then ends, the parallel port's reply header and boot-loader packet readers
// over a simulated port that plays it, and the splitter of a tty's sysfs
// link. Whatever a reader accepts must fit the buffer it was given.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "ScratchRoot.h"
#include "SimPortScript.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_serial_internal.h"

namespace {

// More than any answer needs; a socket pair holds it without a reader.
const size_t kLinkBytes = 16384;

struct PortRig {
    Hal::Time::FakeSource clock;
    Hal::Hw::SimBackend backend;
    std::shared_ptr<HalSim::SimPortScript> script = std::make_shared<HalSim::SimPortScript>();
};
PortRig* g_rig = nullptr;

void quiet(FWM_LOG_T, const char*) {}

// Runs `read` while the link's descriptor is one end of a socket pair whose
// other end has sent `data` and closed.
template <class Read>
void overLink(const uint8_t* data, size_t size, Read read) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        std::abort();
    }
    size_t const n = size < kLinkBytes ? size : kLinkBytes;
    if (n > 0 && ::write(sv[1], data, n) != static_cast<ssize_t>(n)) {
        std::abort();
    }
    ::shutdown(sv[1], SHUT_WR);
    int const old = Hal::Fwm::lopAdopt(sv[0]);
    read();
    Hal::Fwm::lopAdopt(old);
    ::close(sv[0]);
    ::close(sv[1]);
}

void link(const uint8_t* data, size_t size) {
    uint8_t const cmd = size > 0 ? data[0] : 0;
    overLink(data, size, [&] {
        uint8_t buf[256];
        uint8_t len = 0;
        read_response_lop(cmd, buf, &len, sizeof buf, "fuzz");
    });
    overLink(data, size, [&] {
        uint8_t small[8];
        uint8_t len = 0;
        read_response_lop(cmd, small, &len, sizeof small, "fuzz");
    });
    for (FWM_FPGA_T kind : {FWM_FPGA_QBRX, FWM_FPGA_TRQ}) {
        overLink(data, size, [&] {
            FWM_BITSTREAM_INFO_T info;
            if (get_bitstream_info_lop(kind, 1, &info) != 1) {
                return;
            }
            if (info.version_len == 0 && info.version != 0) {
                std::abort();  // a version without a text to take it from
            }
        });
    }
}

// The loader's reply to the command named by the input's first byte, read
// from a line that carries the input and then ends.
void serial(const uint8_t* data, size_t size) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0) {
        std::abort();
    }
    size_t const n = size < kLinkBytes ? size : kLinkBytes;
    if (n > 0 && ::write(sv[1], data, n) != static_cast<ssize_t>(n)) {
        std::abort();
    }
    ::shutdown(sv[1], SHUT_WR);
    int const old = Hal::Fwm::serialAdopt(sv[0]);
    uint8_t reply[FWM_SPI_DATA_MAX];
    FWM_SPI_CMD_T record = {size > 0 ? data[0] : uint8_t{0}, 0, reply, 0};
    if (spi_cmd_receive(&record, 1) == 1 && record.length > FWM_SPI_DATA_MAX) {
        std::abort();
    }
    Hal::Fwm::serialAdopt(old);
    ::close(sv[0]);
    ::close(sv[1]);
}

// The input as the target of a tty's "device" link, for rows of both depths.
void ttyLink(const uint8_t* data, size_t size) {
    char const* text = reinterpret_cast<char const*>(data);
    for (int depth : {1, 6, 7}) {
        Hal::Fwm::TtyLink const seen = Hal::Fwm::ttyLinkMatch(text, size, depth, "0000:00:1d.3", 1);
        // A match needs the controller's component in the text.
        if (seen == Hal::Fwm::TtyLink::Match &&
            std::string(text, size).find("0000:00:1d.3") == std::string::npos) {
            std::abort();
        }
    }
}

void port(const uint8_t* data, size_t size) {
    HalSim::SimPortScript& script = *g_rig->script;
    std::vector<uint8_t> const bytes(data, data + size);
    script.clear();
    script.play(bytes);
    uint8_t length = 0;
    read_header(size > 0 ? data[0] : 0, &length);

    script.clear();
    script.play(bytes);
    // Packet after packet while the input lasts.
    for (int i = 0; i < 8 && script.left() > 0; ++i) {
        uint8_t out[FWM_PP_PACKET_DATA_MAX];
        int got = -1;
        if (get_packet(out, &got) == 1 && (got < 0 || got > FWM_PP_PACKET_DATA_MAX)) {
            std::abort();
        }
    }
    g_rig->backend.parport().clearEvents();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fwm_install_log(quiet);
    // A fixture root with the port's node, a fake clock (the readers' waits
    // for bytes that never come pass at once) and a simulated port whose
    // mezzanine PIC plays the input.
    std::string const root = HalFuzz::makeScratchRoot("fwmlink_fuzz");
    std::string const dev = root + "/dev";
    ::mkdir(dev.c_str(), 0755);
    std::ofstream(dev + "/parport0").flush();
    ::setenv("HAL_ROOT", root.c_str(), 1);
    g_rig = new PortRig;
    Hal::Time::setSource(&g_rig->clock);
    Hal::Hw::setBackend(&g_rig->backend);
    Hal::Hw::SimParport& parport = g_rig->backend.parport();
    parport.addSouthbridge(2, 7, 0x4000);
    parport.attachPic(Hal::Hw::SimParport::kPic, g_rig->script);
    if (init_pp(PIC_LOCALE_MEZZ) != 1) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    link(data, size);
    serial(data, size);
    ttyLink(data, size);
    port(data, size);
    return 0;
}
