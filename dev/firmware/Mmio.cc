#include "dev/firmware/Mmio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "base/HalRoot.h"

namespace Hal {

namespace {

unsigned pageSize() {
    return static_cast<unsigned>(sysconf(_SC_PAGESIZE));
}

}  // namespace

Mmio::Mmio() : fd(-1), size(pageSize()), lastOffset(0), base(nullptr) {
    fd = ::open(rootedPath("/dev/mem").c_str(), O_RDWR | O_SYNC);
    if (fd < 0) {
        throw MmioRdErr();
    }
}

Mmio::~Mmio() {
    if (base != nullptr) {
        munmap(base, size);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void Mmio::initMap(unsigned physAddr, unsigned length) {
    if (fd < 0) {
        throw MmioRdErr();
    }
    if (base != nullptr) {
        munmap(base, size);
        base = nullptr;
    }
    uint64_t page = pageSize();
    uint64_t want = length == 0 ? page : (uint64_t(length) + page - 1) / page * page;
    void* p = MAP_FAILED;
    // A length within a page of 4 GiB has no page-rounded size that the
    // window's size can hold; it fails as a mapping would.
    if (want <= UINT32_MAX) {
        p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                 static_cast<off_t>(physAddr & ~(page - 1)));
    }
    if (p == MAP_FAILED) {
        ::close(fd);
        fd = -1;
        throw MmioMapErr();
    }
    base = p;
    size = static_cast<unsigned>(want);
}

unsigned Mmio::pageOffset(unsigned physAddr) {
    return physAddr & (pageSize() - 1);
}

// Without a window there is nothing to address; using the null base would
// touch the page at address 0.
volatile unsigned* Mmio::word(unsigned offset) {
    if (base == nullptr) {
        throw MmioRdErr();
    }
    lastOffset = offset % size;
    return reinterpret_cast<volatile unsigned*>(static_cast<unsigned char*>(base) + (lastOffset & ~3u));
}

unsigned Mmio::readw(unsigned offset, int) {
    return *word(offset);
}

void Mmio::writew(unsigned offset, unsigned& value) {
    *word(offset) = value;
}

}  // namespace Hal
