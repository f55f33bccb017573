/*
 * Writes a LOP command packet to a stream for error text: the header fields in hexadecimal, one
 * per line, then the payload bytes.
 */
#include "dev/lop/LopUdpDump.h"

#include <algorithm>

namespace Hal {

std::ostream& operator<<(std::ostream& os, const morid::LopUdp& pkt) {
    std::ios_base::fmtflags saved = os.flags();
    os << std::hex;
    // Each field is widened to unsigned int so that single-byte fields print as numbers rather
    // than as characters.
    os << "action=" << static_cast<unsigned int>(pkt.action) << '\n';
    os << " obj_id=" << static_cast<unsigned int>(pkt.obj_id) << '\n';
    os << " sub_obj=" << static_cast<unsigned int>(pkt.sub_obj) << '\n';
    os << " slot_id=" << static_cast<unsigned int>(pkt.slot_id) << '\n';
    os << " result=" << static_cast<unsigned int>(pkt.result) << '\n';
    os << " len=" << static_cast<unsigned int>(pkt.len) << '\n';
    os << " crc=" << static_cast<unsigned int>(pkt.crc) << '\n';
    os << " payload=";
    // A len larger than the vector, such as len 8 with 5 bytes held, prints only the 5 bytes, so a
    // bad length never reads past the payload.
    std::size_t shown = std::min<std::size_t>(pkt.len, pkt.payload.size());
    for (std::size_t i = 0; i < shown; ++i) {
        os << static_cast<unsigned int>(pkt.payload[i]) << ' ';
    }
    os << '\n';
    // Restoring the saved flags keeps the caller's later numbers from coming out in hexadecimal.
    os.flags(saved);
    return os;
}

}  // namespace Hal
