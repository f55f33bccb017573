/*
 * Reports the host-configured version of the packet ASIC. Every reset or memory query throws
 * NoSuchSvcErr, naming the operation in the error text.
 */
#include "guest/NimboZivoSvc.h"

#include "core/SvcErr.h"
#include "guest/NimboHalCfg.h"

namespace Hal {

namespace {

char const kNoVersion[] = "0";

}  // namespace

NimboZivoSvc::NimboZivoSvc() : m_cfg(&NimboHalCfg::instance()) {}

NimboZivoSvc::~NimboZivoSvc() = default;

void NimboZivoSvc::resetChip(bool /*hold*/) {
    throw NoSuchSvcErr("virtual void Hal::NimboZivoSvc::resetChip(bool)");
}

void NimboZivoSvc::resetCam(bool /*hold*/) {
    throw NoSuchSvcErr("virtual void Hal::NimboZivoSvc::resetCam(bool)");
}

void NimboZivoSvc::getSdramData(uint8_t& /*rowBits*/, uint8_t& /*colBits*/, uint8_t& /*ranks*/,
                                uint8_t& /*width*/, uint8_t& /*banks*/, uint8_t& /*density*/) {
    throw NoSuchSvcErr(
        "virtual void Hal::NimboZivoSvc::getSdramData(uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, "
        "uint8_t&)");
}

const char* NimboZivoSvc::getVersion() const {
    std::string version = kNoVersion;
    bool present = false;
    try {
        m_cfg->getZivoInfo(present, version);
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        version = kNoVersion;
    }
    // A missing key and an absent ASIC both give "0". The text lives in a mutable member because
    // the const call must return a pointer that outlives a local string.
    m_version = present ? version : kNoVersion;
    return m_version.c_str();
}

}  // namespace Hal
