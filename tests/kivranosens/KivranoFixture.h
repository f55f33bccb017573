#ifndef HAL_TESTS_KIVRANOSENS_KIVRANOFIXTURE_H
#define HAL_TESTS_KIVRANOSENS_KIVRANOFIXTURE_H

// The Kivrano board's bus: the CPLD and the three ADM1026 monitors behind
// the host multiplexer's channels, the fan tray seated.

#include <memory>
#include <string>
#include <vector>

#include "AdmFixture.h"
#include "svc/sensor/board/KivranoSensSvc.h"

namespace KivranoFix {

using namespace AdmTest;
typedef std::vector<std::string> Ops;

class Fixture : public AdmFixture {
protected:
    Fixture() {
        mux70.attach(0x08, 0x48, &cpld);
        mux70.attach(0x10, 0x2C, &main);
        mux70.attach(0x40, 0x2C, &mezz0);
        mux70.attach(0x40, 0x2D, &mezz1);
        cpld.set(0x0B, 0x02);  // fan tray seated
    }

    std::unique_ptr<Hal::KivranoSensImpl> make(char const* platform) {
        Hal::KivranoSensImpl::Platform const* p = Hal::KivranoSensImpl::platform(platform);
        EXPECT_NE(nullptr, p) << platform;
        return std::unique_ptr<Hal::KivranoSensImpl>(
            new Hal::KivranoSensImpl(p->numfan, p->numtmp, p->numpwr, p->numcpu, p->hasMezz));
    }
    Ops take() {
        Ops o = onChannels();
        bus0.clearTrace();
        return o;
    }
    void expectIdle() {
        EXPECT_EQ(0, mux70.control());
        expectMuxLockFree();
    }

    SimI2cRegisters cpld;
    Adm1026 main, mezz0, mezz1;
};

}  // namespace KivranoFix

#endif
