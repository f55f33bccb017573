#ifndef HAL_TESTS_FWM_FWMFPGAKIT_H
#define HAL_TESTS_FWM_FWMFPGAKIT_H

// FPGA images and their checks on the simulated flashes: image files of a
// chosen size, the check as the loader services call it, and the parallel
// port with the TRQ behind the mezzanine loader PIC, where the blades carry
// it, and the QBRX version registers of both positions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FwmSimKit.h"

namespace FwmTest {

// `n` bytes of which no two neighbours are equal, so that no block of them
// encodes shorter than it is.
inline std::string unevenBytes(size_t n, unsigned seed = 7) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>((i * 13 + seed) % 251);
    }
    return out;
}

// An image whose header carries `text` and whose file is `size` bytes long.
inline std::string sizedImage(std::string const& text, size_t size) {
    std::string const head = HalSim::SimFpgaFlash::image(text, "");
    return head + unevenBytes(size > head.size() ? size - head.size() : 0);
}

// Lines of `level` whose text is exactly `text`.
inline size_t linesEqual(HalTest::FwmLog const& log, FWM_LOG_T level, std::string const& text) {
    size_t n = 0;
    for (std::string const& t : log.plain(level)) {
        n += t == text ? 1 : 0;
    }
    return n;
}

// Whether `want` appear in `lines` in this order (others may lie between).
inline ::testing::AssertionResult inOrder(std::vector<std::string> const& lines,
                                          std::vector<std::string> const& want) {
    size_t at = 0;
    for (std::string const& w : want) {
        while (at < lines.size() && lines[at] != w) {
            ++at;
        }
        if (at == lines.size()) {
            return ::testing::AssertionFailure() << "missing or out of order: \"" << w << "\"";
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class FwmFpgaPortFixture : public HalTest::FwmPortFixture {
protected:
    static constexpr char const* kQbrxDir = "/usr/firmware/qbrx";
    static constexpr char const* kTrqDir = "/usr/firmware/trq";

    FwmFpgaPortFixture() {
        mezzPic->attach(kTrqByte, trq);
        put(std::string(kQbrxDir) + "/README");
        put(std::string(kTrqDir) + "/README");
    }

    // The check of an FPGA over the parallel port, as the blades' loader
    // calls it.
    int check(FWM_FPGA_T kind = FWM_FPGA_QBRX, PIC_LOCALE_T position = PIC_LOCALE_MEZZ, char const* dir = kQbrxDir) {
        return fwm_check_fpga_ver(kind, position, 1, log.fn(), &reboot, FWM_TRANSPORT_PP, dir, 0);
    }
    // Commands of `code` the PIC received so far.
    size_t commandsOf(HalSim::SimLoaderPic& pic, uint8_t code) {
        size_t n = 0;
        for (auto const& c : pic.commands()) {
            n += !c.empty() && c[0] == code ? 1 : 0;
        }
        return n;
    }

    HalTest::FwmPciRegister qbrxRegister{root, mezzQbrx};
    uint32_t reboot = 7;
};

}  // namespace FwmTest

#endif
