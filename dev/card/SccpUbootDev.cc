#include "dev/card/SccpUbootDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/HalRoot.h"
#include "base/ScopedFd.h"
#include "dev/card/MkSccpUbootDev.h"
#include "dev/card/SccpRates.h"
#include "norv/SysExeCmd.h"

namespace Hal {

std::string const UbootPath("/dev/bootflash");

namespace {

char const quietstr[] = "quiet=";
char const baudstr[] = "baudrate=";
char const kQuietYes[] = "quiet=yes";
char const kTool[] = "/bin/ubootenv";

// A checksum of 4 bytes and a flag byte come before the entries.
std::size_t const kEnvHeader = 5;
// Whole MiB of the flash that put the environment near its end.
unsigned long long const kMiB = 1048576;
off_t const kEnvAtLarge = 0xFC0000;
off_t const kEnvAtSmall = 0x3C0000;
// The first line the tool prints is read this far.
std::size_t const kLineMax = 63;
// Shell statuses of a command that could not be found or run.
int const kNotExecutable = 126;
int const kNotFound = 127;

bool startsNoCase(char const* p, std::size_t len, char const* prefix) {
    std::size_t n = std::strlen(prefix);
    if (len < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(p[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The first occurrence of `key` in the entries of the block, anywhere (not
// only at an entry's start); nullptr when there is none. Only the `len`
// bytes read count, whatever follows them in the buffer.
char const* findKey(char const* block, std::size_t len, char const* key) {
    if (len <= kEnvHeader) {
        return nullptr;
    }
    char const* begin = block + kEnvHeader;
    char const* end = block + len;
    char const* at = std::search(begin, end, key, key + std::strlen(key));
    return at == end ? nullptr : at;
}

}  // namespace

SccpUbootDev::SccpUbootDev(std::string const& path)
    : m_lock("UbootDev"), m_path(path), m_quietBuf(kEnvBytes), m_baudBuf(kEnvBytes) {
    m_fd = ::open(rootedPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        throw SccpUbootFlashOpenErr();
    }
}

SccpUbootDev::~SccpUbootDev() {
    ::close(m_fd);
}

off_t SccpUbootDev::envOffset(long long size) {
    unsigned long long mib = size < 0 ? 0 : (static_cast<unsigned long long>(size) + 1) / kMiB;
    return mib == 16 ? kEnvAtLarge : kEnvAtSmall;
}

std::size_t SccpUbootDev::readEnv(std::vector<char>& buf) {
    long long size = -1;
    {
        ScopedFd probe(::open(rootedPath(m_path).c_str(), O_RDONLY | O_CLOEXEC));
        if (probe.valid()) {
            size = ::lseek(probe.get(), 0, SEEK_END);
        }
    }
    if (::lseek(m_fd, envOffset(size), SEEK_SET) < 0) {
        throw SccpUbootFlashSeekErr();
    }
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::read(m_fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool SccpUbootDev::quietIn(char const* block, std::size_t len) {
    char const* at = findKey(block, len, quietstr);
    if (at == nullptr) {
        throw SccpUbootFlashBadEntryErr();
    }
    return startsNoCase(at, static_cast<std::size_t>(block + len - at), kQuietYes);
}

BAUD SccpUbootDev::baudIn(char const* block, std::size_t len) {
    char const* at = findKey(block, len, baudstr);
    if (at == nullptr) {
        throw SccpUbootFlashBadRateErr();
    }
    char const* p = at + std::strlen(baudstr);
    char const* end = block + len;
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    // Past the largest rate any number is as wrong as any other; stop
    // growing there so that a long run of digits cannot overflow.
    unsigned long rate = 0;
    unsigned long const cap = 10000000;
    for (; p < end && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (rate < cap) {
            rate = rate * 10 + static_cast<unsigned long>(*p - '0');
        }
    }
    BAUD baud = BAUD_NONE;
    if (!sccpRateBaud(rate, baud)) {
        throw SccpUbootFlashBadRateErr();
    }
    return baud;
}

bool SccpUbootDev::quietLine(std::string const& output) {
    std::size_t len = std::min(output.find('\n'), kLineMax);
    len = std::min(len, output.size());
    return startsNoCase(output.data(), len, kQuietYes);
}

bool SccpUbootDev::isQuietSet() {
    std::lock_guard<DevMutex> lock(m_lock);
    std::size_t got = readEnv(m_quietBuf);
    return quietIn(m_quietBuf.data(), got);
}

BAUD SccpUbootDev::getBaud() {
    std::lock_guard<DevMutex> lock(m_lock);
    std::size_t got = readEnv(m_baudBuf);
    return baudIn(m_baudBuf.data(), got);
}

void SccpUbootDev::runTool(std::string const& args) {
    std::string output;
    if (norvcpp::SysExeCmd().forkCmd(std::string(kTool) + " " + args, output) != 0) {
        throw SccpUbootIoErr();
    }
}

void SccpUbootDev::setQuiet(bool on) {
    std::lock_guard<DevMutex> lock(m_lock);
    if (isQuietSet() == on) {
        return;
    }
    runTool(std::string(quietstr) + (on ? "yes" : "no"));
}

void SccpUbootDev::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(m_lock);
    char const* text = sccpRateText(baud);
    if (text == nullptr) {
        throw SccpUbootBadParmErr();
    }
    runTool(std::string(baudstr) + text);
}

bool SccpUbootDev::quietGet() {
    std::string output;
    int status = norvcpp::SysExeCmd().forkCmd(std::string(kTool) + " quiet", output);
    if (status < 0 || status == kNotExecutable || status == kNotFound) {
        throw SccpUbootEnvOpenErr();
    }
    return quietLine(output);
}

}  // namespace Hal
