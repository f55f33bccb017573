/*
 * Lists and updates firmware through the FwmCalls table, sending every manager log line to
 * fwm_log_cb, which prints by fwm_log_level and raises image_missing when the manager reports no
 * image. print_versions walks the blade's PICs and LOP, or every slot up to get_max_slot(), and
 * then the chassis's. update_firmware maps a unit word to PIC locales or to the LOP, zrq and CPLD
 * paths, and judges each with unitResult. It sets fwm_log_level and resets image_missing before
 * any check, because both are shared across calls. The chassis size comes from a CPLD read over
 * the CAN daemon and is cached in max_slot_cache.
 */
#include "tools/kelvor/Firmware.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/HalRoot.h"
#include "client/hal.h"
#include "dev/sock/CanUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/common/Complain.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/DaemonTalk.h"
#include "tools/kelvor/KelvorEntry.h"
#include "tools/kelvor/LocalSlot.h"

namespace Kelvor {

const char kMaxSlotSockPath[] = "/var/run/morid.maxslot.sock";
const char kFirmwareDir[] = "/usr/firmware";

// Starts silent; print_versions and update_firmware set it from -d before their first manager
// call.
int fwm_log_level = -1;

namespace {

const uint8_t kCanBus = 1;
const uint16_t kPicPort = 1040;
const uint16_t kIdsPort = 1041;
// kStatusAt, kPicIdAt and kFrameAt are byte offsets into the daemon's reply; a CAN-ids reply is
// taken only at exactly kCanIdsReplySize bytes.
const std::size_t kStatusAt = 3;
const std::size_t kCanIdsReplySize = 11;
const std::size_t kPicIdAt = 9;
const uint8_t kCpldRead = 0x41;
const std::size_t kFrameAt = morid::MoridHdrSize;

// The rp numbers handed to the manager: kLocalLop for this blade's own LOP, kChassisController for
// the chassis's zrq.
const int kLocalLop = 0xFF;
const int kChassisController = 17;

// A PIC as the listing names it.
struct PicRow {
    PIC_LOCALE_T locale;
    const char* name;
    // Passed to print_pic_version as the suffix series; printRp passes 0 instead.
    int series;
};
const PicRow kBladePics[] = {
    {PIC_LOCALE_CAN1, "hostpic1", 1}, {PIC_LOCALE_CAN2, "hostpic2", 2}, {PIC_LOCALE_SPR, "serial", 1}};
const PicRow kChassisPics4[] = {{PIC_LOCALE_FANTRAY, "fanpic", 1},
                                {PIC_LOCALE_ANNUNCIATOR1, "annun1", 1},
                                {PIC_LOCALE_ANNUNCIATOR2, "annun2", 2}};
const PicRow kChassisPics8[] = {{PIC_LOCALE_P8_FANTRAY1, "fanpic1", 1},
                                {PIC_LOCALE_P8_FANTRAY2, "fanpic2", 1},
                                {PIC_LOCALE_P8_ANNUNCIATOR1, "annun1", 1},
                                {PIC_LOCALE_P8_ANNUNCIATOR2, "annun2", 2}};

// The PICs a PIC unit of -u checks, in order, on a 4-slot and on an 8-slot
// chassis.
struct PicUnit {
    const char* unit;
    // update_firmware takes eightSlot only when get_max_slot() gives 8; any other count, -1
    // included, takes this list.
    std::vector<PIC_LOCALE_T> fourSlot;
    std::vector<PIC_LOCALE_T> eightSlot;
};
const PicUnit kPicUnits[] = {
    {"serial", {PIC_LOCALE_SPR}, {PIC_LOCALE_SPR}},
    {"hostpic", {PIC_LOCALE_CAN1, PIC_LOCALE_CAN2}, {PIC_LOCALE_CAN1, PIC_LOCALE_CAN2}},
    {"fanpic", {PIC_LOCALE_FANTRAY}, {PIC_LOCALE_P8_FANTRAY1, PIC_LOCALE_P8_FANTRAY2}},
    {"annun",
     {PIC_LOCALE_ANNUNCIATOR1, PIC_LOCALE_ANNUNCIATOR2},
     {PIC_LOCALE_P8_ANNUNCIATOR1, PIC_LOCALE_P8_ANNUNCIATOR2}},
};

// The chassis CPLD's images by the platform family (the system type's top
// byte).
struct CpldImageSet {
    uint8_t family;
    const char* prefix;
    uint16_t lowestAuto;
    const char* gpio;
};
const CpldImageSet kCpldImageSets[] = {
    {0xD0, "ulvareth-cpld-", 0x21, "/usr/firmware/ulvareth-cpld-gpio.hex"},
    {0xF0, "ostravin-cpld-", 0x1A, "/usr/firmware/ostravin-cpld-gpio.hex"},
};

const char kClientName[] = "kelvor";
const int kHalTimeoutMs = 3000;

void picInfo(const HalTools::FwmCalls& fwm, PIC_LOCALE_T locale, int slotId, uint16_t& firmware,
             uint16_t& bootloader) {
    // Zeroed first so that a read that fails leaves 0 and 0, which print_pic_version shows as ?.
    firmware = 0;
    bootloader = 0;
    fwm.get_pic_info(locale, static_cast<uint32_t>(slotId), &fwm_log_cb, &firmware, &bootloader);
}

bool picCheck(const HalTools::FwmCalls& fwm, PIC_LOCALE_T locale, int slotId) {
    uint32_t reboot = 0;
    // The value the check writes to reboot is not looked at; only a nonzero return counts.
    return fwm.check_pic_ver(locale, static_cast<uint32_t>(slotId), &fwm_log_cb, &reboot) != 0;
}

// The version reads that tell whether a device answers; what they would log
// was said by the check before them.
void quietLog(FWM_LOG_T, const char*) {}

bool picAnswers(const HalTools::FwmCalls& fwm, PIC_LOCALE_T locale, int slotId) {
    uint16_t firmware = 0;
    uint16_t bootloader = 0;
    return fwm.get_pic_info(locale, static_cast<uint32_t>(slotId), &quietLog, &firmware, &bootloader) != 0;
}

bool rpAnswers(const HalTools::FwmCalls& fwm, int rp) {
    uint16_t firmware = 0;
    uint16_t bootloader = 0;
    return fwm.get_rp_info(rp, &quietLog, &firmware, &bootloader) != 0;
}

// The manager counts a missing image as nothing to do, which suits the
// loader at boot; an operator who asked for an update has had none. Its
// line is the only sign of it, so fwm_log_cb watches for it.
const char kNoImage[] = "No image found.";
// Reset by update_firmware at the start of each update, so a line seen during an earlier call does
// not fail this one.
bool image_missing = false;

// A check finds nothing to do on a device without an image or on one it
// cannot reach, so a unit whose checks all passed still failed when one of
// them found no image, or when none of its devices answers after them.
int unitResult(bool checked, bool answered, const std::string& unit, const std::string& label) {
    // The order matters: a failed check gives -1 with no line of its own (the manager has logged
    // why), then a missing image, then silence. For example checked true, image_missing false and
    // answered false give the nothing-answered line and -1.
    if (!checked) {
        return -1;
    }
    if (image_missing) {
        HalTools::complain("kelvor", "-u %s (%s): no image found in %s, nothing was updated", unit.c_str(),
                           label.c_str(), Hal::rootedPath(kFirmwareDir).c_str());
        return -1;
    }
    if (!answered) {
        HalTools::complain("kelvor", "-u %s (%s): nothing answered, nothing was updated", unit.c_str(),
                           label.c_str());
        return -1;
    }
    return 0;
}

// The "name:line - " that the firmware manager puts before some of its
// messages: for the debug output only.
const char* withoutPlace(const char* text) {
    // Skips a word of letters, digits and _, then needs ':' and at least one digit, then more
    // digits, then " - ". For example "fwm_io:42 - done" gives "done"; "Error: x" and "fwm:42
    // done" come back whole.
    const char* p = text;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
        ++p;
    }
    if (p == text || *p != ':' || !std::isdigit(static_cast<unsigned char>(p[1]))) {
        return text;
    }
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return std::strncmp(p, " - ", 3) == 0 ? p + 3 : text;
}

// Only the message lists these; known_unit decides from kPicUnits and the three words lop, zrq and
// cpld.
const char* const kUnits = "hostpic|serial|fanpic|annun|lop|zrq|cpld";

template <std::size_t N>
void printPics(const PicRow (&rows)[N], int slotId, const std::string& label, const HalTools::FwmCalls& fwm) {
    for (const PicRow& row : rows) {
        // Left unset here; picInfo zeroes both before its read.
        uint16_t firmware;
        uint16_t bootloader;
        picInfo(fwm, row.locale, slotId, firmware, bootloader);
        print_pic_version(row.series, label, row.name, firmware, bootloader);
    }
}

void printRp(int rp, const std::string& label, const char* name, const HalTools::FwmCalls& fwm) {
    uint16_t firmware = 0;
    uint16_t bootloader = 0;
    fwm.get_rp_info(rp, &fwm_log_cb, &firmware, &bootloader);
    print_pic_version(0, label, name, firmware, bootloader);
}

int updateLop(int slotId, const std::string& label, const HalTools::FwmCalls& fwm) {
    // rp stays kLocalLop when no blade was named (slotId 0) or the named blade is this one;
    // otherwise it is the blade's number. For example with local slot 3, -b 3 updates rp 0xFF and
    // -b 5 updates rp 5.
    int rp = kLocalLop;
    if (slotId != 0) {
        int local = get_local_slot();
        // The local slot is needed even just to tell whether the named blade is this one.
        if (local == -1) {
            std::fprintf(stderr, "Can't determine local slot. Check if trelld is running.\n");
            std::fprintf(stderr,
                         "If trelld isn't running or can't connect to the local LOP, LOP update on blade %d "
                         "can't be performed.\n",
                         slotId);
            return -1;
        }
        if (local != slotId) {
            rp = slotId;
        }
    }
    bool checked = fwm.check_rp_ver(rp, &fwm_log_cb) != 0;
    // rpAnswers runs only after a passed check; after a failed one unitResult returns before it
    // looks at answered.
    return unitResult(checked, checked && rpAnswers(fwm, rp), "lop", label);
}

int updateZrq(const std::string& label, const HalTools::FwmCalls& fwm) {
    // The chassis controller is updated only once the local slot can be had.
    if (get_local_slot() == -1) {
        std::fprintf(stderr, "Can't determine local slot. Check if trelld is running.\n");
        return -1;
    }
    bool checked = fwm.check_rp_ver(kChassisController, &fwm_log_cb) != 0;
    return unitResult(checked, checked && rpAnswers(fwm, kChassisController), "zrq", label);
}

int updateCpld(const std::string& label, const HalTools::FwmCalls& fwm) {
    // The HAL handle serves only the system-type read and is closed on every path out, before
    // unitResult runs.
    hal_handle* handle = halOpen(const_cast<char*>(kClientName), kHalTimeoutMs);
    if (handle == nullptr) {
        std::fprintf(stderr, "halOpen failed\n");
        return -1;
    }
    unsigned int type = 0;
    int rc = halGetSystemType(handle, &type, kHalTimeoutMs);
    if (rc != 0) {
        std::fprintf(stderr, "halGetSystemType failed, returns %d\n", rc);
        halClose(handle);
        return -1;
    }
    const CpldImageSet* set = nullptr;
    for (const CpldImageSet& s : kCpldImageSets) {
        // The family is the top byte: a type of 0xD0000000 picks the first set, 0xF0000000 the
        // second; any other stops before the manager is called.
        if (s.family == (type >> 24)) {
            set = &s;
            break;
        }
    }
    if (set == nullptr) {
        std::fprintf(stderr, "Unsupported platform %u\n", type);
        halClose(handle);
        return -1;
    }
    bool checked = fwm.check_cpld_ver(set->prefix, set->lowestAuto, &fwm_log_cb, set->gpio) != 0;
    halClose(handle);
    // The CPLD answered the manager's version read before its check went on.
    return unitResult(checked, true, "cpld", label);
}

}  // namespace

void fwm_log_cb(FWM_LOG_T level, const char* text) {
    // A null text becomes empty so that the comparison and printf below always get a string.
    text = text != nullptr ? text : "";
    // The match is exact: the line must be this text alone, and it is recorded whatever its level.
    if (std::strcmp(text, kNoImage) == 0) {
        image_missing = true;
    }
    if (level <= fwm_log_level) {
        // With the debug output on the place prefix is kept; otherwise withoutPlace cuts it.
        std::printf("  fwm log: %s\n", debug_output() ? text : withoutPlace(text));
    }
}

bool known_unit(const std::string& unit) {
    for (const PicUnit& u : kPicUnits) {
        if (unit == u.unit) {
            return true;
        }
    }
    // These three take their own paths in update_firmware rather than PicUnit rows.
    return unit == "lop" || unit == "zrq" || unit == "cpld";
}

void say_unknown_unit(const std::string& unit) {
    std::fprintf(stderr, "unknown pic type (%s) expecting '%s\n", unit.c_str(), kUnits);
}

void slot_label(int blade, int& slotId, std::string& label) {
    if (blade >= 1 && blade <= kMostBlades) {
        slotId = blade;
        label = "slot " + std::to_string(blade);
    } else {
        slotId = 0;
        label = "local";
    }
}

void print_pic_version(int series, const std::string& label, const std::string& name, uint16_t firmware,
                       uint16_t bootloader) {
    // Worked: firmware 0x0203 with bootloader 0x0105 prints " 2.03" and " 1.05"; a cpld line shows
    // only the low byte, 0x03. Both zero means nothing was read and prints ?.
    std::string suffix = series == 1 || series == 2 ? "(sl" + std::to_string(series - 1) + ")" : "";
    if (firmware == 0 && bootloader == 0) {
        std::printf("%-8s %-12s version: ?   \tbootloader: ?   \t%s\n", label.c_str(), name.c_str(),
                    suffix.c_str());
    } else if (name == "cpld") {
        std::printf("%-8s %-12s version: 0x%02x\n", label.c_str(), name.c_str(), firmware & 0xFF);
    } else {
        std::printf("%-8s %-12s version:%2d.%02d\tbootloader:%2d.%02d\t%s\n", label.c_str(), name.c_str(),
                    firmware >> 8, firmware & 0xFF, bootloader >> 8, bootloader & 0xFF, suffix.c_str());
    }
}

void print_slot_pics(int slotId, const std::string& label, const HalTools::FwmCalls& fwm) {
    // The CAN PICs are listed only with the CAN daemon installed and the LOP only with the LOP
    // daemon; a system with both lists both.
    if (morid_present()) {
        printPics(kBladePics, slotId, label, fwm);
    }
    if (trelld_present()) {
        printRp(slotId, label, "lop", fwm);
    }
}

int print_versions(int blade, bool debug, const HalTools::FwmCalls& fwm) {
    // Plain -v prints no manager lines; -d shows them up to info level.
    fwm_log_level = debug ? FWM_LOG_INFO : -1;
    std::printf("querying PICs in chassis...\n");
    bool complete = true;
    int slotId;
    std::string label;
    slot_label(blade, slotId, label);
    // A named blade lists only that slot; otherwise every slot from 1 to the chassis size is
    // listed, and none when the size is unknown.
    if (slotId != 0) {
        print_slot_pics(slotId, label, fwm);
    } else {
        int slots = get_max_slot();
        if (slots <= 0) {
            std::fprintf(stderr, "Max slot number unknown.\n");
            complete = false;
        }
        for (int b = 1; b <= slots; ++b) {
            std::printf("\n");
            slot_label(b, slotId, label);
            print_slot_pics(slotId, label, fwm);
        }
    }
    std::printf("\n");
    // Without a local slot above 0 the chassis part is skipped and the listing counts as
    // incomplete.
    if (get_local_slot() <= 0) {
        return -1;
    }
    if (morid_present()) {
        int slots = get_max_slot();
        // The chassis's PICs are asked for whatever the size query gave; the
        // listing is complete only when it gave one.
        complete = complete && slots > 0;
        // As in the update, only a count of 8 picks the 8-slot rows.
        if (slots == 8) {
            printPics(kChassisPics8, 0, "chassis", fwm);
        } else {
            printPics(kChassisPics4, 0, "chassis", fwm);
        }
    }
    if (trelld_present()) {
        printRp(kChassisController, "chassis", "zrq", fwm);
    }
    return complete ? 0 : -1;
}

int update_firmware(const std::string& unit, int blade, bool debug, const HalTools::FwmCalls& fwm) {
    if (!known_unit(unit)) {
        say_unknown_unit(unit);
        return -1;
    }
    // A number that is no blade's would be this blade's slot id, 0.
    if (blade != -1 && (blade < 1 || blade > kMostBlades)) {
        HalTools::complain("kelvor", "-u %s: %d is not a blade number from 1 to %d", unit.c_str(), blade,
                           kMostBlades);
        return -1;
    }
    // An update always shows info lines; -d adds the debug lines.
    fwm_log_level = debug ? FWM_LOG_DEBUG : FWM_LOG_INFO;
    image_missing = false;
    int slotId;
    std::string label;
    slot_label(blade, slotId, label);
    // An update stopped half way can leave a PIC without firmware.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::printf("Updating PIC %s... (%s) (may take up to 4 minutes)\n", unit.c_str(), label.c_str());
    std::fflush(stdout);
    for (const PicUnit& u : kPicUnits) {
        if (unit != u.unit) {
            continue;
        }
        bool checked = true;
        bool answered = false;
        // Every PIC of the unit is checked, also after one failed.
        for (PIC_LOCALE_T locale : get_max_slot() == 8 ? u.eightSlot : u.fourSlot) {
            bool ok = picCheck(fwm, locale, slotId);
            checked = ok && checked;
            // picAnswers is asked only for a PIC whose check passed. For example hostpic: CAN1
            // passes and answers, CAN2's check fails, so checked ends false, answered true, and
            // unitResult gives -1.
            answered = (ok && picAnswers(fwm, locale, slotId)) || answered;
        }
        return unitResult(checked, answered, unit, label);
    }
    if (unit == "lop") {
        return updateLop(slotId, label, fwm);
    }
    if (unit == "zrq") {
        return updateZrq(label, fwm);
    }
    // known_unit has left only cpld by this point.
    return updateCpld(label, fwm);
}

int get_can_ids() {
    try {
        // A fresh socket for each query; a descriptor below 0 is reported as no connection and
        // nothing is sent.
        MoridClientSock sock(kMaxSlotSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        morid::MoridPktHdr hdr(morid::MoridPktHdr::kGetCanIds, kCanBus, kIdsPort);
        std::vector<unsigned char> payload;
        std::vector<unsigned char> reply;
        // can_query turns a failed exchange into the no-answer MoridClientSockErr caught below.
        unsigned int len = can_query(sock, hdr, payload, reply);
        // The length must be exactly kCanIdsReplySize; a shorter or longer reply fails before its
        // status byte is read.
        if (len != kCanIdsReplySize) {
            std::fprintf(stderr, "ERROR: get can ids failed(reply len=%u)\n", len);
            return -1;
        }
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "ERROR: get can ids failed (status =%d)\n", reply[kStatusAt]);
            return -1;
        }
        // One unsigned byte, so the result is 0 to 255 and never mistaken for -1.
        return reply[kPicIdAt];
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "CAN ID command failed: %s\n", e.what());
        return -1;
    }
}

namespace {

// A chassis answered for, over CAN.
int max_slot_cache = -1;

// The blade's own CAN id is both source and destination of a two-byte CPLD read, and the reply's
// version and size bytes give the slot count.
int askMaxSlot() {
    int id = get_can_ids();
    if (id < 0) {
        return -1;
    }
    try {
        MoridClientSock sock(kMaxSlotSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        morid::MoridPktHdr hdr(morid::MoridPktHdr::kCanCmd, kCanBus, kPicPort);
        morid::CanUdp frame;
        frame.setCode(kCpldRead);
        frame.setDst(static_cast<uint8_t>(id));
        frame.setSrc(static_cast<uint8_t>(id));
        frame.setDataLen(2);
        std::vector<unsigned char> reply;
        unsigned int len = can_query(sock, hdr, frame, reply);
        // A reply shorter than the daemon header ends the whole run with status 1 through
        // ProgramExit; every other failure here returns -1.
        if (len < morid::MoridHdrSize) {
            std::fprintf(stderr, "failed: CAN reply length:%u\n", len);
            throw ProgramExit{1};
        }
        get_can_frame(reply);
        morid::CanUdp answer;
        // The frame begins right after the daemon header, and fill gets only the bytes that follow
        // it.
        answer.fill(reply.data() + kFrameAt, len - kFrameAt);
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "failed: CAN status:%d\n", reply[kStatusAt]);
            return -1;
        }
        if (answer.err() != 0 || answer.code() != kCpldRead || answer.dataLen() != 2) {
            std::fprintf(stderr, "CPLD read error\n");
            return -1;
        }
        uint8_t version = answer.data[0];
        uint8_t sizeBits = answer.data[1];
        // Later CPLDs moved the 4-slot marks down a bit.
        uint8_t fourSlotMarks = version <= 0x11 ? 0x30 : 0x18;
        // For example version 0x10 with size byte 0x20: 0x20 & 0x30 is set, so 4 slots; version
        // 0x12 with the same byte: 0x20 & 0x18 is 0, so 8.
        return (sizeBits & fourSlotMarks) != 0 ? 4 : 8;
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "CPLD read command failed: %s\n", e.what());
        return -1;
    }
}

}  // namespace

int get_max_slot() {
    // Checked before the CAN daemon, so a system with both daemons installed is always taken as 4
    // slots.
    if (trelld_present()) {
        return 4;
    }
    // Without the CAN daemon there is nobody to ask; the entry has said so.
    if (!morid_present()) {
        return -1;
    }
    // The chassis keeps its size for the run: asked again only after a
    // failure.
    if (max_slot_cache < 0) {
        max_slot_cache = askMaxSlot();
    }
    return max_slot_cache;
}

}  // namespace Kelvor
