#include "dev/net/ProcNetDev.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>

#include "base/HalRoot.h"

namespace Hal {

char const pnPrefix[] = "ProcNetDev";
char const pnOpenEStr[] = "Open Error";
char const pnStatsEStr[] = "Stats Error";

template <>
DevMutex StaticLockable<ProcNetDev>::lock_("ProcNetDev");

namespace {

// Lines are taken 511 characters at a time; the rest of a longer line comes
// as a line of its own.
constexpr size_t kLineLimit = 511;

bool readLine(std::istream& in, std::string& line) {
    line.clear();
    char c;
    while (line.size() < kLineLimit && in.get(c)) {
        line += c;
        if (c == '\n') {
            break;
        }
    }
    return !line.empty();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next white-space-delimited word of `text` from `at`; empty at the end.
std::string nextWord(std::string const& text, size_t& at) {
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    size_t start = at;
    while (at < text.size() && !isBlank(text[at])) {
        ++at;
    }
    return text.substr(start, at - start);
}

// A whole unsigned decimal word that fits in 64 bits: counters run past
// 2^32 on any busy link, so none is ever cut to a narrower type.
bool toCounter(std::string const& word, uint64_t& value) {
    if (word.empty()) {
        return false;
    }
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        unsigned digit = static_cast<unsigned>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) {
            return false;
        }
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The receive columns, then the send columns; the ones kept are the received
// bytes, packets, errs, drop and multicast, and the sent bytes, packets,
// errs, drop and colls. The last two columns need not be readable.
constexpr int kColumnsRead = 14;
constexpr bool kKept[kColumnsRead] = {true, true, true, true, false, false, false,
                                      true, true, true, true, true,  false, true};

bool readColumns(std::string const& text, uint64_t (&kept)[10]) {
    size_t at = 0;
    int k = 0;
    for (int col = 0; col < kColumnsRead; ++col) {
        uint64_t v = 0;
        if (!toCounter(nextWord(text, at), v)) {
            return false;
        }
        if (kKept[col]) {
            kept[k++] = v;
        }
    }
    return true;
}

}  // namespace

ProcNetDev::Scan ProcNetDev::scan(std::istream& in, std::string const& name, _mgmt_if_counter_stat& stats) {
    std::string line;
    for (int i = 0; i < 2; ++i) {
        if (!readLine(in, line)) {
            return Scan::Missing;
        }
    }
    while (readLine(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return Scan::BadLine;
        }
        size_t at = 0;
        std::string ifName = nextWord(line.substr(0, colon), at);
        if (ifName.empty()) {
            return Scan::BadLine;
        }
        if (ifName != name) {
            continue;
        }
        uint64_t v[10];
        if (!readColumns(line.substr(colon + 1), v)) {
            continue;  // a later line of the same name may still do
        }
        stats.bytes_in = v[0];
        stats.pkts_in = v[1];
        stats.errors_in = v[2];
        stats.drops_in = v[3];
        stats.mcast_in = v[4];
        stats.bytes_out = v[5];
        stats.pkts_out = v[6];
        stats.errors_out = v[7];
        stats.drops_out = v[8];
        stats.collisions = v[9];
        stats.mcast_out = 0;
        return Scan::Found;
    }
    return Scan::Missing;
}

void ProcNetDev::getDevStats(std::string name, _mgmt_if_counter_stat* stats) {
    std::lock_guard<DevMutex> guard(lock_);
    errno = 0;
    std::ifstream in(rootedPath("/proc/net/dev"));
    if (!in.is_open()) {
        throw ProcNetDevOpenErr();
    }
    _mgmt_if_counter_stat found = *stats;
    switch (scan(in, name, found)) {
        case Scan::Found:
            *stats = found;
            return;
        case Scan::BadLine:
            errno = EINVAL;
            throw ProcNetDevOpenErr();
        case Scan::Missing:
            break;
    }
    errno = ENODEV;
    throw ProcNetDevStatsErr();
}

}  // namespace Hal
