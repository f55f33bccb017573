/*
 * Encodes and decodes a HAL message as a run of tag/type/length records: destination, source, time
 * to live and payload schema, followed by the payload bytes. Encoding works backwards inside a
 * BasicBuffer_. The payload is placed first, and each header record is then written into the
 * header room in front of the data, with extendDataIntoHeader growing the data area over it.
 * Decoding checks the four header records in that fixed order, then trims them from the buffer and
 * keeps the rest as the raw payload. The payload is held either as a parsed element or as raw
 * bytes, never both: the setters clear the other form, and getPayload turns raw bytes into an
 * element only when asked.
 */
#include "msg/HalMessageBinary_.h"

#include <cstring>
#include <new>
#include <ostream>

#include "msg/TesslByteOrder_.h"
#include "msg/TesslLog_.h"

namespace {

// Each record header holds three big-endian 16-bit values (tag, type, length), which makes 6
// bytes.
const unsigned int kHeaderSize = 6;
// The time to live is stored as a big-endian 32-bit value.
const unsigned int kTimeToLiveSize = 4;
// The record length field is 16 bits wide.
const unsigned int kMaxRecordLength = 0xFFFF;
// Room left in front of an encoded message for the stream block header.
const unsigned int kSpareHeaderRoom = 256;
// A newly allocated encoding buffer is never smaller than this, however small the message.
const unsigned int kSmallestBuffer = 1024;
// A new encoding buffer larger than this is refused, and the message is not encoded.
const unsigned int kEncodingLimit = 65536;

// The text of a record up to its first NUL, never past the record's end.
std::string recordText(const unsigned char* p_value, unsigned int length) {
    const char* p_text = reinterpret_cast<const char*>(p_value);
    // strnlen stops at the record's length, so a value without a NUL is cut at the record's end.
    // Encoded strings carry their NUL within the length, and it is dropped here.
    return std::string(p_text, strnlen(p_text, length));
}

}  // namespace

// A new message has a time to live of 3 and a literal schema type.
HalMessageBinary_::HalMessageBinary_() : m_timeToLive(3), m_schemaType(SCHEMA_TYPE_LITERAL) {}

HalMessageBinary_::~HalMessageBinary_() = default;

// ---- fields

bool HalMessageBinary_::setDestination(const Utf8Char_* p_destinationName) {
    if (p_destinationName == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::setDestination(): null p_destinationName");
        return false;
    }
    m_destination.assign(p_destinationName);
    return true;
}

const Utf8Char_* HalMessageBinary_::getDestination() const {
    return m_destination.c_str();
}

bool HalMessageBinary_::setSource(const Utf8Char_* p_sourceName) {
    if (p_sourceName == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::setSource(): null p_sourceName");
        return false;
    }
    m_source.assign(p_sourceName);
    return true;
}

const Utf8Char_* HalMessageBinary_::getSource() const {
    return m_source.c_str();
}

bool HalMessageBinary_::swapSourceDestination() {
    std::swap(m_source, m_destination);
    return true;
}

bool HalMessageBinary_::setTimeToLive(unsigned int timeToLive) {
    m_timeToLive = timeToLive;
    return true;
}

unsigned int HalMessageBinary_::getTimeToLive() const {
    return m_timeToLive;
}

bool HalMessageBinary_::setPayloadSchema(const Utf8Char_* p_schema, SchemaType_ schemaType) {
    if (p_schema == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::setPayloadSchema(): null p_schema");
        return false;
    }
    m_payloadSchema.assign(p_schema);
    m_schemaType = schemaType;
    return true;
}

const Utf8Char_* HalMessageBinary_::getPayloadSchema() const {
    return m_payloadSchema.c_str();
}

HalMessage_::SchemaType_ HalMessageBinary_::getPayloadSchemaType() const {
    return m_schemaType;
}

// ---- payload

bool HalMessageBinary_::hasGoodPayload() const {
    // A parsed payload always counts as good. Raw bytes are checked only for a first record header
    // whose length fits in the bytes; nothing deeper is parsed.
    if (m_sp_payload) {
        return true;
    }
    return m_sp_rawPayload && isValidTtlv(m_sp_rawPayload->getData(), m_sp_rawPayload->getDataLength());
}

SP_TesslElement_ HalMessageBinary_::getPayload() {
    if (m_sp_payload) {
        return m_sp_payload;
    }
    if (!m_sp_rawPayload) {
        return SP_TesslElement_();
    }
    // The element starts with TESSLTAG_ANY, and its actual tag comes from the deserialized bytes.
    m_sp_payload = createElement(TESSLTAG_ANY);
    if (!m_sp_payload) {
        return SP_TesslElement_();
    }
    SP_TesslElementBinary_ sp_element = m_sp_payload.dynamicCast<TesslElementBinary_>();
    if (!sp_element) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::getPayload() invalid halMessageBinary_");
        m_sp_payload.reset();
        return SP_TesslElement_();
    }
    unsigned int available = m_sp_rawPayload->getDataLength();
    unsigned int used = sp_element->deserialize(m_sp_rawPayload->getData(), available);
    if (used == 0) {
        // The raw payload stays, so a later call tries again.
        m_sp_payload.reset();
        return SP_TesslElement_();
    }
    // Bytes past the first element are only logged. They are lost once the raw payload is reset
    // below; for example, 100 raw bytes with 96 used loses 4.
    if (used < available) {
        TESSL_LOG(TESSL_LOG_WARNING, "HalMessageBinary_::getPayload(): used %u bytes out of %u", used,
                  available);
    }
    // Dropping the raw bytes caches the parse, so later calls return the same element straight
    // away.
    m_sp_rawPayload.reset();
    return m_sp_payload;
}

libkarst::SP_BasicBuffer_ HalMessageBinary_::getRawPayload() const {
    return m_sp_rawPayload;
}

bool HalMessageBinary_::setPayload(SP_TesslElement_ sp_payload) {
    // Setting a parsed payload discards any raw one, which keeps serialize away from its
    // dual-payload error.
    m_sp_payload = sp_payload;
    m_sp_rawPayload.reset();
    return true;
}

bool HalMessageBinary_::setRawPayload(libkarst::SP_BasicBuffer_ sp_rawPayload) {
    m_sp_rawPayload = sp_rawPayload;
    m_sp_payload.reset();
    return true;
}

SP_TesslElementBinary_ HalMessageBinary_::makeElement(TesslTag_ tag, const HalMessageBinary_* p_owner) {
    // The element is built with nothrow new, so a failed allocation gives an empty pointer instead
    // of an exception. The element keeps this message as its owner.
    TesslElementBinary_* p_element = new (std::nothrow) TesslElementBinary_(tag, p_owner);
    if (p_element == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::createElement() Can't create halMessageBinary_");
        return SP_TesslElementBinary_();
    }
    return SP_TesslElementBinary_(p_element);
}

SP_TesslElement_ HalMessageBinary_::createElement(TesslTag_ tag) const {
    return makeElement(tag, this);
}

// ---- text form

bool HalMessageBinary_::printIndents(std::ostream* p_ostrm, unsigned int count) {
    // Writes one tab per indent level.
    for (unsigned int i = 0; i < count; ++i) {
        *p_ostrm << '\t';
    }
    return true;
}

bool HalMessageBinary_::print(std::ostream* p_ostrm, unsigned int indent) const {
    if (p_ostrm == nullptr) {
        return false;
    }
    std::ostream& os = *p_ostrm;
    printIndents(p_ostrm, indent);
    os << "<?xml version=\"1.0\"?>" << std::endl;
    printIndents(p_ostrm, indent);
    os << "<hal:Message>" << std::endl;
    printIndents(p_ostrm, indent + 1);
    os << "<hal:Sender>" << m_source.str() << "</hal:Sender>" << std::endl;
    printIndents(p_ostrm, indent + 1);
    os << "<hal:Receiver>" << m_destination.str() << "</hal:Receiver>" << std::endl;
    printIndents(p_ostrm, indent + 1);
    os << "<hal:TimeToLive>" << m_timeToLive << "</hal:TimeToLive>" << std::endl;
    printIndents(p_ostrm, indent + 1);
    // Any schema type other than literal or uri prints as unknown.
    const char* p_type = m_schemaType == SCHEMA_TYPE_LITERAL ? "literal"
                         : m_schemaType == SCHEMA_TYPE_URI   ? "uri"
                                                             : "unknown";
    os << "<hal:PayloadSchema Type=\"" << p_type << "\">" << m_payloadSchema.str() << "</hal:PayloadSchema>"
       << std::endl;
    // Exactly one of three forms is printed: the parsed element, a dump of the raw bytes, or an
    // empty null element.
    if (m_sp_payload) {
        if (!m_sp_payload->print(p_ostrm, indent + 1)) {
            return false;
        }
    } else if (m_sp_rawPayload) {
        printIndents(p_ostrm, indent + 1);
        os << "<hal:RawPayload>" << std::endl;
        if (!m_sp_rawPayload->print(os, m_sp_rawPayload->getDataLength(), 2, 16)) {
            return false;
        }
        os << std::endl;
        printIndents(p_ostrm, indent + 1);
        os << "</hal:RawPayload>" << std::endl;
    } else {
        printIndents(p_ostrm, indent + 1);
        os << "<null></null>" << std::endl;
    }
    printIndents(p_ostrm, indent);
    os << "</hal:Message>" << std::endl;
    return true;
}

// ---- records

unsigned int HalMessageBinary_::getTtlvHeaderSize() {
    return kHeaderSize;
}

// Writes the 6 header bytes so that they end at p_endOfFreespace. freespaceSize counts the bytes
// available in front of that point.
unsigned int HalMessageBinary_::serializeTtlvHeader(unsigned char* p_endOfFreespace,
                                                    unsigned int freespaceSize, unsigned int tag,
                                                    unsigned int type, unsigned int length) {
    if (p_endOfFreespace == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serializeTlvHeader() null p_endOfFreespace");
        return 0;
    }
    if (freespaceSize < kHeaderSize) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::serializeTlvHeader() freespaceSize %u is too short for TLV header of "
                  "(%u, %u, %u)",
                  freespaceSize, tag, type, length);
        return 0;
    }
    // A longer value would be cut to its low 16 bits and corrupt the stream.
    if (length > kMaxRecordLength) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serializeTlvHeader() length %u of tag %u exceeds %u",
                  length, tag, kMaxRecordLength);
        return 0;
    }
    // The header is written directly in front of its value, which the caller has already placed at
    // p_endOfFreespace.
    unsigned char* p = p_endOfFreespace - kHeaderSize;
    tessl_wire::putBe16(p, tag);
    tessl_wire::putBe16(p + 2, type);
    tessl_wire::putBe16(p + 4, length);
    return kHeaderSize;
}

unsigned int HalMessageBinary_::serializeTtlv(unsigned char* p_endOfFreespace, unsigned int freespaceSize,
                                              unsigned int tag, unsigned int type, unsigned int length,
                                              const unsigned char* p_value) {
    if (p_endOfFreespace == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serializeTlv() null p_endOfFreespace");
        return 0;
    }
    if (p_value == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serializeTlv() null p_value");
        return 0;
    }
    if (freespaceSize < length) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::serializeTlv() freespaceSize %d is too short for data length %d",
                  static_cast<int>(freespaceSize), static_cast<int>(length));
        return 0;
    }
    // The value goes to the end of the free space first, and memmove tolerates a source that
    // overlaps the destination. If the header then fails, the value bytes have already been
    // written.
    std::memmove(p_endOfFreespace - length, p_value, length);
    // The header must fit into what is left in front of the value. For example, with free space 10
    // and length 5, the value fits, but 5 < 6 bytes for the header fails.
    if (serializeTtlvHeader(p_endOfFreespace - length, freespaceSize - length, tag, type, length) == 0) {
        return 0;
    }
    return kHeaderSize + length;
}

unsigned int HalMessageBinary_::deserializeTtlvHeader(const unsigned char* p_bytestream,
                                                      unsigned int bytestreamLength, unsigned int& tag,
                                                      unsigned int& type, unsigned int& length) {
    // The outputs are reset before any check, so a failed call always leaves TESSLTAG_ANY, 0, 0.
    tag = TESSLTAG_ANY;
    type = 0;
    length = 0;
    if (p_bytestream == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::deserializeTtlvHeader() null p_bytestream");
        return 0;
    }
    if (bytestreamLength < kHeaderSize) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserializeTtlvHeader() bytestreamLength %d is too short",
                  static_cast<int>(bytestreamLength));
        return 0;
    }
    tag = tessl_wire::getBe16(p_bytestream);
    type = tessl_wire::getBe16(p_bytestream + 2);
    length = tessl_wire::getBe16(p_bytestream + 4);
    return kHeaderSize;
}

unsigned int HalMessageBinary_::deserializeTtlv(const unsigned char* p_bytestream,
                                                unsigned int bytestreamLength, unsigned int& tag,
                                                unsigned int& type, unsigned int& length,
                                                const unsigned char*& p_value) {
    p_value = nullptr;
    if (p_bytestream == nullptr) {
        tag = TESSLTAG_ANY;
        type = 0;
        length = 0;
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::deserializeTtlv() null p_bytestream");
        return 0;
    }
    if (deserializeTtlvHeader(p_bytestream, bytestreamLength, tag, type, length) == 0) {
        return 0;
    }
    // The subtraction cannot wrap, because the header step has already ensured bytestreamLength >=
    // 6.
    if (length > bytestreamLength - kHeaderSize) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserializeTtlv() data length %d is too large for remaining stream %d",
                  static_cast<int>(length), static_cast<int>(bytestreamLength - kHeaderSize));
        return 0;
    }
    p_value = p_bytestream + kHeaderSize;
    return kHeaderSize + length;
}

// Only the first record's header and length are checked, not what the value contains.
bool HalMessageBinary_::isValidTtlv(const unsigned char* p_bytestream, unsigned int bytestreamLength) {
    return p_bytestream != nullptr && bytestreamLength >= kHeaderSize &&
           tessl_wire::getBe16(p_bytestream + 4) <= bytestreamLength - kHeaderSize;
}

// ---- message encoding

unsigned int HalMessageBinary_::getMaxSerializationSize() const {
    // The + 3 covers the NUL of each of the three strings, and the sum adds four record headers
    // plus the 4-byte time to live. For example, destination "a", source "bb" and an empty schema
    // give 3 + 3 + 4 + 24 = 34 bytes before the payload.
    unsigned int size =
        static_cast<unsigned int>(m_destination.length() + m_source.length() + m_payloadSchema.length()) + 3 +
        kTimeToLiveSize + 4 * kHeaderSize;
    // A parsed payload adds its own upper bound, while raw bytes add their exact length.
    if (m_sp_payload) {
        SP_TesslElementBinary_ sp_element = m_sp_payload.dynamicCast<TesslElementBinary_>();
        if (sp_element) {
            size += sp_element->getMaxSerializationSize();
        }
    } else if (m_sp_rawPayload) {
        size += m_sp_rawPayload->getDataLength();
    }
    return size;
}

unsigned int HalMessageBinary_::writeHeaderRecords(unsigned char* p_endOfFreespace,
                                                   unsigned int freespaceSize) const {
    // The time-to-live bytes are kept in a local array, which the records refer to until the loop
    // has finished.
    unsigned char timeToLive[kTimeToLiveSize];
    tessl_wire::putBe32(timeToLive, m_timeToLive);
    struct Record {
        TesslTag_ tag;
        TesslDataType_ type;
        unsigned int length;
        const unsigned char* p_value;
    };
    // In front of one another, so the last record of the message goes first.
    const Record records[] = {
        {TESSLTAG_SCHEMA_URI, TESSL_STRING, static_cast<unsigned int>(m_payloadSchema.length()) + 1,
         reinterpret_cast<const unsigned char*>(m_payloadSchema.c_str())},
        {TESSLTAG_TIME_TO_LIVE, TESSL_UINT, kTimeToLiveSize, timeToLive},
        {TESSLTAG_SOURCE_NAME, TESSL_STRING, static_cast<unsigned int>(m_source.length()) + 1,
         reinterpret_cast<const unsigned char*>(m_source.c_str())},
        {TESSLTAG_DESTINATION_NAME, TESSL_STRING, static_cast<unsigned int>(m_destination.length()) + 1,
         reinterpret_cast<const unsigned char*>(m_destination.c_str())},
    };
    unsigned int written = 0;
    for (const Record& r : records) {
        // Each record ends where the previous one started. Because the array's last element is
        // written last, it lands first, and the encoded order is destination, source, time to
        // live, schema.
        unsigned int n = serializeTtlv(p_endOfFreespace - written, freespaceSize - written, r.tag, r.type,
                                       r.length, r.p_value);
        if (n == 0) {
            return 0;
        }
        written += n;
    }
    return written;
}

unsigned int HalMessageBinary_::serialize(libkarst::SP_BasicBuffer_& sp_buffer) {
    // Exactly one payload form must be present before anything is written.
    if (m_sp_payload && m_sp_rawPayload) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serialize() dual payloads");
        return 0;
    }
    if (!m_sp_payload && !m_sp_rawPayload) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serialize() null payload");
        return 0;
    }
    const unsigned int maxSize = getMaxSerializationSize();
    bool payloadInPlace = false;
    if (sp_buffer) {
        // A caller's buffer must already have header room for the whole message. Nothing is
        // written in front of data it already holds until that room is confirmed.
        if (sp_buffer->getHeaderRoom() < maxSize) {
            TESSL_LOG(TESSL_LOG_ERROR, "Not enough header space %u. Message (%s -> %s) needs %u",
                      sp_buffer->getHeaderRoom(), m_source.c_str(), m_destination.c_str(), maxSize);
            return 0;
        }
    } else if (m_sp_rawPayload &&
               m_sp_rawPayload->getHeaderRoom() >= maxSize - m_sp_rawPayload->getDataLength()) {
        // A forwarded message: its payload is already where it belongs, with
        // room in front for the header records.
        sp_buffer = m_sp_rawPayload;
        m_sp_rawPayload.reset();
        payloadInPlace = true;
    } else {
        unsigned int size = maxSize + kSpareHeaderRoom;
        // size < maxSize catches the wrap-around when 256 is added to a value near the top of the
        // range.
        if (size < maxSize || size > kEncodingLimit) {
            TESSL_LOG(TESSL_LOG_ERROR, "Message (%s -> %s) size %u exceeds the encoding limit",
                      m_source.c_str(), m_destination.c_str(), maxSize);
            return 0;
        }
        if (size > TESSL_VALUE_LIMIT) {
            TESSL_LOG(TESSL_LOG_WARNING, "Message (%s -> %s) size %u could be too large for the peer",
                      m_source.c_str(), m_destination.c_str(), maxSize);
        }
        // A message needing 34 + 256 = 290 bytes still gets a 1024-byte buffer.
        if (size < kSmallestBuffer) {
            size = kSmallestBuffer;
        }
        libkarst::BasicBuffer_* p_buffer = new (std::nothrow) libkarst::BasicBuffer_(size);
        if (p_buffer == nullptr) {
            TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serialize() Can't create basicBuffer_");
            return 0;
        }
        sp_buffer.reset(p_buffer);
        if (p_buffer->getCapacity() == 0) {
            TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serialize() can't allocate basicBuffer");
            sp_buffer.reset();
            return 0;
        }
        // All of the new buffer is set aside in front of the data, so the code below can fill it
        // from the back.
        p_buffer->setDataArea(size, 0);
    }
    libkarst::BasicBuffer_& buffer = *sp_buffer;

    if (!payloadInPlace) {
        if (m_sp_rawPayload) {
            unsigned int length = m_sp_rawPayload->getDataLength();
            // The data area is first extended backwards by the payload length, and the payload is
            // then copied into the bytes just opened.
            if (!buffer.extendDataIntoHeader(static_cast<int>(length))) {
                return 0;
            }
            std::memmove(buffer.getData(), m_sp_rawPayload->getData(), length);
        } else {
            SP_TesslElementBinary_ sp_element = m_sp_payload.dynamicCast<TesslElementBinary_>();
            if (!sp_element) {
                TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::serialize() invalid halMessageBinary_");
                return 0;
            }
            // The element writes so that it ends at the current start of data, using the header
            // room as its free space, and reports how many bytes it wrote.
            unsigned int n = sp_element->serialize(buffer.getData(), buffer.getHeaderRoom());
            if (n == 0) {
                TESSL_LOG(TESSL_LOG_ERROR,
                          "Serialization of Message (%s -> %s) of %u bytes failed. Free space %u",
                          m_source.c_str(), m_destination.c_str(), maxSize, buffer.getHeaderRoom());
                return 0;
            }
            if (!buffer.extendDataIntoHeader(static_cast<int>(n))) {
                return 0;
            }
        }
    }
    // The header records go in front of the payload, in the room that remains.
    unsigned int headerSize = writeHeaderRecords(buffer.getData(), buffer.getHeaderRoom());
    if (headerSize == 0 || !buffer.extendDataIntoHeader(static_cast<int>(headerSize))) {
        return 0;
    }
    // The result covers all of the buffer's data, including anything a caller's buffer already
    // held behind the message.
    return buffer.getDataLength();
}

// ---- message decoding

unsigned int HalMessageBinary_::deserialize(libkarst::SP_BasicBuffer_ sp_buffer) {
    if (!sp_buffer) {
        TESSL_LOG(TESSL_LOG_ERROR, "HalMessageBinary_::deserialize() null sp_buffer");
        return 0;
    }
    // Both payloads are cleared first. A failure leaves no payload, while fields decoded before
    // the failure stay assigned.
    m_sp_payload.reset();
    m_sp_rawPayload.reset();

    const unsigned char* p_stream = sp_buffer->getData();
    const unsigned int total = sp_buffer->getDataLength();
    unsigned int used = 0;
    unsigned int tag = 0;
    unsigned int type = 0;
    unsigned int length = 0;
    const unsigned char* p_value = nullptr;
    unsigned int n = 0;

    n = deserializeTtlv(p_stream + used, total - used, tag, type, length, p_value);
    if (n == 0) {
        return 0;
    }
    if (tag != TESSLTAG_DESTINATION_NAME) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize() Expecting TESSLTAG_DESTINATION_NAME got %d",
                  static_cast<int>(tag));
        return 0;
    }
    if (type != TESSL_STRING) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize(TESSLTAG_DESTINATION_NAME) Expecting TESSL_STRING got %d",
                  static_cast<int>(type));
        return 0;
    }
    m_destination.assign(recordText(p_value, length));
    used += n;

    n = deserializeTtlv(p_stream + used, total - used, tag, type, length, p_value);
    if (n == 0) {
        return 0;
    }
    if (tag != TESSLTAG_SOURCE_NAME) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize() Expecting TESSLTAG_SOURCE_NAME got %d dest %s",
                  static_cast<int>(tag), m_destination.c_str());
        return 0;
    }
    if (type != TESSL_STRING) {
        TESSL_LOG(
            TESSL_LOG_ERROR,
            "HalMessageBinary_::deserialize(TESSLTAG_SOURCE_NAME) Expecting TESSL_STRING got %d dest %s",
            static_cast<int>(type), m_destination.c_str());
        return 0;
    }
    m_source.assign(recordText(p_value, length));
    used += n;

    n = deserializeTtlv(p_stream + used, total - used, tag, type, length, p_value);
    if (n == 0) {
        return 0;
    }
    if (tag != TESSLTAG_TIME_TO_LIVE) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize() Expecting TESSLTAG_TIME_TO_LIVE got %d dest %s src %s",
                  static_cast<int>(tag), m_destination.c_str(), m_source.c_str());
        return 0;
    }
    if (type != TESSL_UINT) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize(TESSLTAG_TIME_TO_LIVE) Expecting TESSL_UINT got %d dest %s "
                  "src %s",
                  static_cast<int>(type), m_destination.c_str(), m_source.c_str());
        return 0;
    }
    // The time to live must be exactly 4 bytes, since getBe32 reads four.
    if (length != kTimeToLiveSize) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize(TESSLTAG_TIME_TO_LIVE) invalid length %d dest %s src %s",
                  static_cast<int>(length), m_destination.c_str(), m_source.c_str());
        return 0;
    }
    m_timeToLive = tessl_wire::getBe32(p_value);
    used += n;

    n = deserializeTtlv(p_stream + used, total - used, tag, type, length, p_value);
    if (n == 0) {
        return 0;
    }
    if (tag != TESSLTAG_SCHEMA_URI) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize() Expecting TESSLTAG_SCHEMA_URI got %d dest %s src %s",
                  static_cast<int>(tag), m_destination.c_str(), m_source.c_str());
        return 0;
    }
    if (type != TESSL_STRING) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "HalMessageBinary_::deserialize(TESSLTAG_SCHEMA_URI) Expecting TESSL_STRING got %d dest %s "
                  "src %s",
                  static_cast<int>(type), m_destination.c_str(), m_source.c_str());
        return 0;
    }
    m_payloadSchema.assign(recordText(p_value, length));
    used += n;

    // A negative extension moves the start of data forward past the four header records. The
    // buffer is shared, so the caller sees the trimmed data too.
    if (!sp_buffer->extendDataIntoHeader(-static_cast<int>(used))) {
        return 0;
    }
    m_sp_rawPayload = sp_buffer;
    // The result is the full length, header records included, and the remaining bytes are now the
    // raw payload.
    return total;
}
