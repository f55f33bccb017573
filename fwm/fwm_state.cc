// What the firmware manager keeps between checks: the quarantine of
// versions whose update failed, and the record of the last activation.
#include <cstdio>

#include "fwm/fwm_internal.h"

namespace {

// Longest a quarantine list grows; the oldest versions fall off.
const int kQuarantineMax = 25;

// One list file per device kind; get_quarantine_path returns the path of the first row whose kind
// matches, and a null path for a kind with no row.
struct QuarantineRow {
    FWM_FPGA_T kind;
    char const* path;
};
// The PIC and ARM rows share one file, so a version quarantined for either counts as quarantined
// for both.
const QuarantineRow kQuarantines[] = {
    {FWM_FPGA_QBRX, FWM_STATE_DIR "/qbrx_quarantine"},
    {FWM_FPGA_TRQ, FWM_STATE_DIR "/trq_quarantine"},
    {FWM_FPGA_TRQ24, FWM_STATE_DIR "/trq24_quarantine"},
    {FWM_FPGA_PIC, FWM_STATE_DIR "/loader_quarantine"},
    {FWM_FPGA_ARM, FWM_STATE_DIR "/loader_quarantine"},
    {FWM_FPGA_QBRXE, FWM_STATE_DIR "/qbrxe_quarantine"},
    {FWM_FPGA_QBRXE2, FWM_STATE_DIR "/qbrxe2_quarantine"},
};

// Position 0 stands for any position.
struct UpdateRow {
    FWM_FPGA_T kind;
    PIC_LOCALE_T position;
    char const* path;
};
// Searched in order by get_update_path: the first row whose kind matches and whose position is 0
// or the asked one wins. So TRQ and TRQ24 keep one record for every place, and a QBRXE2 asked for
// PIC_LOCALE_MEZZ2 matches no row.
const UpdateRow kUpdates[] = {
    {FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, FWM_STATE_DIR "/updating_mezz_qbrx"},
    {FWM_FPGA_QBRX, PIC_LOCALE_MEZZ2, FWM_STATE_DIR "/updating_mezz2_qbrx"},
    {FWM_FPGA_QBRX, PIC_LOCALE_MAIN, FWM_STATE_DIR "/updating_main_qbrx"},
    // The QBRXE design replaced the QBRX in its places and kept its records.
    {FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ, FWM_STATE_DIR "/updating_mezz_qbrx"},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MEZZ2, FWM_STATE_DIR "/updating_mezz2_qbrx"},
    {FWM_FPGA_QBRXE, PIC_LOCALE_MAIN, FWM_STATE_DIR "/updating_main_qbrx"},
    {FWM_FPGA_TRQ, 0, FWM_STATE_DIR "/updating_trq"},
    {FWM_FPGA_TRQ24, 0, FWM_STATE_DIR "/updating_trq24"},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MEZZ, FWM_STATE_DIR "/updating_mezz_qbrxe2"},
    {FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, FWM_STATE_DIR "/updating_qbrxe2"},
};

}  // namespace

namespace Hal {
namespace Fwm {

// Reads a record in the form write_last_update writes: a hex version, then a decimal slot. For the
// text "1a2b 3" the version becomes 0x1a2b and the slot 3. A short or malformed record leaves both
// outputs untouched and returns false.
bool readUpdateRecord(std::FILE* in, uint32_t& version, uint32_t& slot) {
    unsigned long v = 0;
    long s = 0;
    if (std::fscanf(in, "%lx %ld", &v, &s) != 2) {
        return false;
    }
    version = static_cast<uint32_t>(v);
    slot = static_cast<uint32_t>(s);
    return true;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

const char* get_quarantine_path(FWM_FPGA_T kind) {
    for (QuarantineRow const& row : kQuarantines) {
        if (row.kind == kind) {
            return row.path;
        }
    }
    return nullptr;
}

// The callback returns false on the first match, asking the reader to stop with found left at 1. A
// list that cannot be opened, such as one never written, counts as holding no versions.
int is_ver_quarantined(FWM_FPGA_T kind, uint32_t version) {
    std::FILE* in = Hal::Fwm::openRooted(get_quarantine_path(kind), "r");
    if (in == nullptr) {
        return 0;
    }
    int found = 0;
    Hal::Fwm::readHexValues(in, [&](uint32_t listed) {
        found = listed == version;
        return !found;
    });
    std::fclose(in);
    return found;
}

// Writes the new list to a temporary file, the given version first and then the old entries in
// their order. It renames that file over the old list only when every write and the close
// succeeded, and returns 1 only then.
int quarantine_ver(FWM_FPGA_T kind, uint32_t version) {
    char const* list = get_quarantine_path(kind);
    if (list == nullptr) {
        return 0;
    }
    std::FILE* out = Hal::Fwm::openRooted(FWM_TMP_QUARANTINE_PATH, "w");
    if (out == nullptr) {
        return 0;
    }
    bool written = std::fprintf(out, "%x\n", version) > 0;
    // Counts lines in the new file, the new version included. With 30 old entries, the callback
    // returns false after copying the 24th, when lines reaches 25, so the 25 newest stay and six
    // drop. A version already listed is not looked for and appears twice.
    int lines = 1;
    if (std::FILE* old = Hal::Fwm::openRooted(list, "r")) {
        Hal::Fwm::readHexValues(old, [&](uint32_t listed) {
            written = written && std::fprintf(out, "%x\n", listed) > 0;
            return ++lines < kQuarantineMax;
        });
        std::fclose(old);
    }
    // A list that did not reach the disk whole must not replace the old one.
    written = std::fclose(out) == 0 && written;
    if (!written) {
        return 0;
    }
    return std::rename(Hal::Fwm::rooted(FWM_TMP_QUARANTINE_PATH).c_str(), Hal::Fwm::rooted(list).c_str()) == 0 ? 1
                                                                                                               : 0;
}

const char* get_update_path(FWM_FPGA_T kind, PIC_LOCALE_T position) {
    for (UpdateRow const& row : kUpdates) {
        if (row.kind == kind && (row.position == 0 || row.position == position)) {
            return row.path;
        }
    }
    return nullptr;
}

// Slot is set to 0 before anything else, and a null slot writes to a local instead. So a missing
// or unreadable record gives version 0 and slot 0.
uint32_t read_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t* slot) {
    uint32_t ignored = 0;
    uint32_t& recordedSlot = slot != nullptr ? *slot : ignored;
    recordedSlot = 0;
    char const* path = get_update_path(kind, position);
    std::FILE* in = Hal::Fwm::openRooted(path, "r");
    if (in == nullptr) {
        return 0;
    }
    uint32_t version = 0;
    uint32_t recorded = 0;
    bool const ok = Hal::Fwm::readUpdateRecord(in, version, recorded);
    std::fclose(in);
    if (!ok) {
        dbg_log(FWM_LOG_ERR, "Error reading last update file: %s", path);
        return 0;
    }
    recordedSlot = recorded;
    return version;
}

// Overwrites the record, then reads it back through read_last_update. Returns 1 only when both
// version and slot read back equal to what was given.
int write_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t version, uint32_t slot) {
    std::FILE* out = Hal::Fwm::openRooted(get_update_path(kind, position), "w");
    if (out == nullptr) {
        return 0;
    }
    bool const printed = std::fprintf(out, "%x %d", version, static_cast<int>(slot)) > 0;
    if (std::fclose(out) != 0 || !printed) {
        return 0;
    }
    uint32_t readSlot = 0;
    uint32_t const readVersion = read_last_update(kind, position, &readSlot);
    return readVersion == version && readSlot == slot ? 1 : 0;
}

}  // extern "C"
