// Fuzz target of the rtnetlink dump walks: the first byte picks the link or
// the address dump, the rest is one received datagram. A walk either ends or
// raises one of the dump's errors (a length or sequence fault, a kernel's
// error reply or an overrun); it never reads outside the datagram.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dev/net/NetLnkSock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4097)
        return 0;
    // An exact-size copy, so that the sanitizers see any read past the end.
    std::vector<uint8_t> dgram(data + 1, data + size);
    Hal::NetLnkSock s;
    try {
        if (data[0] & 1) {
            // Sequence 1 and port 0, as the seed images carry them.
            s.walkLinkDatagram(dgram.data(), dgram.size(), 1, 0);
        } else {
            s.walkAddrDatagram(dgram.data(), dgram.size());
            // Every record must be whole: read each of its fields.
            volatile unsigned sum = 0;
            for (Hal::NetLnkSock::MgmtIp const& r : s.cache())
                sum = sum + r.family + r.prefixlen + r.index + r.addr.bytes()[15] + r.bcast.bytes()[15];
        }
    } catch (Hal::NlLenErr const&) {
    } catch (Hal::NlSeqErr const&) {
    } catch (Hal::NlReplyErr const&) {
    } catch (Hal::NlOverrunErr const&) {
    }
    return 0;
}
