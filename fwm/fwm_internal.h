// Helpers that the firmware manager's own sources share: opening the
// system's paths under the fixture root, forming command words, and the
// readers behind the routines of "fwm/fwm_lib.h", kept apart so that the fuzz
// target reaches them without files.
#ifndef HAL_FWM_FWM_INTERNAL_H
#define HAL_FWM_FWM_INTERNAL_H

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fwm/fwm_lib.h"

namespace Hal {
namespace Fwm {

// A file the reader closes on every way out.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, FileCloser> File;

// `path` as the process opens it (under HAL_ROOT in tests).
std::string rooted(char const* path);
// fopen of the rooted path; null for a null path.
std::FILE* openRooted(char const* path, char const* mode);
// stat of the rooted path succeeds (any file type).
bool existsRooted(char const* path);

// The names in the directory `dir` (a system path, re-rooted) in the order
// of alphasort; the scan's errno when the directory cannot be read.
class NameList {
public:
    explicit NameList(char const* dir) {
        errno = 0;
        m_count = ::scandir(Hal::Fwm::rooted(dir).c_str(), &m_p_list, nullptr, alphasort);
        m_error = m_count < 0 ? (errno != 0 ? errno : EIO) : 0;
    }
    ~NameList() {
        for (int i = 0; i < m_count; ++i) {
            std::free(m_p_list[i]);
        }
        std::free(m_p_list);
    }
    NameList(NameList const&) = delete;
    NameList& operator=(NameList const&) = delete;

    bool ok() const { return m_count >= 0; }
    char const* error() const { return std::strerror(m_error); }
    int count() const { return m_count < 0 ? 0 : m_count; }
    char const* name(int i) const { return m_p_list[i]->d_name; }

private:
    struct dirent** m_p_list = nullptr;
    int m_count = -1;
    int m_error = 0;
};
// A counter of consecutive failed updates: one decimal number in a file of
// its own. 0 when the file is missing or holds no number.
int readCounter(char const* path);
// Writes `count` ("%d"), creating or truncating the file; true when it then
// reads back.
bool writeCounter(char const* path, int count);
// Removes the file; true when the count then reads 0.
bool clearCounter(char const* path);

// A value for a command line: unchanged when made only of letters, digits and
// ". _ - + /" (and when empty), so that ordinary lines read as the system
// has always written them; anything else quoted as one shell word.
std::string commandWord(std::string const& value);

// What a BIOS image name says of its version.
enum class BiosNameVer { None, Invalid, Valid };
// The number between the last "-" and the last "." of `name`.
BiosNameVer biosNameVersion(char const* name, uint32_t& version);
// The number after the last "-" of the part of `name` before its first ".";
// false when the name has no such part.
bool cpldNameVersion(char const* name, uint32_t& version);

// One line of the PCI device list; false unless all 19 fields are there.
bool parsePciLine(char const* line, FWM_PCI_DEV_T& rec);

// The records of a hex-32 image in the order of its lines, each line read
// as the image readers have always read them (at most 127 characters);
// lines that do not decode are skipped. The data bytes past a record's
// count read 0xFF, the value of erased program memory, so that a reader
// that pads a record writes nothing the image does not hold.
class HexImage {
public:
    // Opens the system's `path` (rooted).
    explicit HexImage(char const* path);
    bool isOpen() const { return m_file != nullptr; }
    // The next record that decodes, and the text of its line as read; false
    // at the end of the file.
    bool next(FWM_HEX32_RECORD_T& record, std::string& line);

private:
    File m_file;
};

// Reads hexadecimal values from `in` until its end or the first text that
// is not one; calls `each` with every value until it returns false.
template <typename F>
void readHexValues(std::FILE* in, F each) {
    unsigned long v = 0;
    while (std::fscanf(in, "%lx", &v) == 1) {
        if (!each(static_cast<uint32_t>(v))) {
            return;
        }
    }
}

// A last-update record "version slot" ("%x %d"); false unless both are read.
bool readUpdateRecord(std::FILE* in, uint32_t& version, uint32_t& slot);

// The lights-out link's descriptor (-1 while closed). lopAdopt puts `fd` in
// its place without closing the old one, which it returns: a reader can then
// be driven over any stream (the fuzz target uses a socket pair).
int lopDescriptor();
int lopAdopt(int fd);

// A query of the devices (the state report): while one lives, a device that
// has let a reply run out of its wait since its transport was opened is
// asked nothing more, so that a silent device costs one wait rather than
// one a request: the lights-out agent, the loader PIC or the FPGA of one
// selection of the parallel port, the ARM FPGA loader on the serial line.
// The updates keep their waits: a device busy erasing a slot answers late,
// and they ask it again.
class Query {
public:
    Query();
    ~Query();
    Query(Query const&) = delete;
    Query& operator=(Query const&) = delete;
};
// A query lives.
bool querying();

// The FPGA byte of the loader PIC's flash commands: the TRQ24 shares the
// TRQ's.
inline uint8_t ppFpgaByte(FWM_FPGA_T kind) {
    return static_cast<uint8_t>(kind == FWM_FPGA_TRQ24 ? FWM_FPGA_TRQ : kind);
}

// The parallel port's descriptor (-1 while closed) and the bridge I/O base
// that discovery found (0 before).
int ppDescriptor();
uint16_t ppBridgeBase();

}  // namespace Fwm
}  // namespace Hal

#endif
