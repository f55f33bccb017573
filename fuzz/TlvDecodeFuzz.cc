// Fuzz target of the message decoder: a received byte string goes through the
// header decoding, the payload decoding, the text form and the encoder. A
// decoded tree must encode to bytes that decode and encode to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "logging/norvlog.h"
#include "msg/HalMessageBinary_.h"

namespace {

// Room in front of the data, as a stream block leaves it in a receive buffer.
const unsigned int kHeaderRoom = 4;

libkarst::SP_BasicBuffer_ received(const uint8_t* data, size_t size, unsigned int headerRoom) {
    libkarst::SP_BasicBuffer_ sp(
        new libkarst::BasicBuffer_(static_cast<unsigned int>(size) + headerRoom + 1));
    sp->setDataArea(headerRoom, static_cast<unsigned int>(size));
    if (size > 0) {
        std::memcpy(sp->getData(), data, size);
    }
    return sp;
}

std::vector<unsigned char> bytesOf(const libkarst::SP_BasicBuffer_& sp) {
    return std::vector<unsigned char>(sp->getData(), sp->getData() + sp->getDataLength());
}

void fail(const char* what) {
    std::fprintf(stderr, "tlv fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every bad input logs a line; keep the run's output to findings.
    *log_bindVar("talvo_tessl_log_level") = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A stream block's 16-bit length bounds what a terminal ever decodes.
    if (size > 0xFFFF) {
        return 0;
    }
    SP_HalMessageBinary_ sp_message(new HalMessageBinary_());
    if (sp_message->deserialize(received(data, size, kHeaderRoom)) != size) {
        return 0;
    }
    bool looksGood = sp_message->hasGoodPayload();
    SP_TesslElement_ sp_payload = sp_message->getPayload();
    if (!sp_payload) {
        // Forwarded as it came: the raw payload is re-used in place.
        libkarst::SP_BasicBuffer_ sp_out;
        sp_message->serialize(sp_out);
        return 0;
    }
    if (!looksGood) {
        fail("a payload decoded that hasGoodPayload refused");
    }
    std::ostringstream text;
    if (!sp_message->print(&text, 0)) {
        fail("a decoded message does not print");
    }

    libkarst::SP_BasicBuffer_ sp_first;
    if (sp_message->serialize(sp_first) == 0) {
        return 0;  // grown past the encoding limits by normalised values
    }
    std::vector<unsigned char> first = bytesOf(sp_first);
    SP_HalMessageBinary_ sp_again(new HalMessageBinary_());
    if (sp_again->deserialize(received(first.data(), first.size(), 0)) != first.size() ||
        !sp_again->getPayload()) {
        fail("the encoder's output does not decode");
    }
    libkarst::SP_BasicBuffer_ sp_second;
    if (sp_again->serialize(sp_second) == 0 || bytesOf(sp_second) != first) {
        fail("decoding and encoding again changed the bytes");
    }
    return 0;
}
