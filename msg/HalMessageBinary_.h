#ifndef TESSL_HALMESSAGEBINARY_H
#define TESSL_HALMESSAGEBINARY_H

#include "msg/HalMessage_.h"
#include "msg/TesslElementBinary_.h"

class HalMessageBinary_;
typedef libkarst::SmartPointer_<HalMessageBinary_> SP_HalMessageBinary_;

// The message of the binary encoding: it encodes itself into, and decodes
// itself from, tag-type-length-value records. A received payload stays
// encoded (the raw payload) until someone asks for its elements.
class HalMessageBinary_ : public HalMessage_ {
public:
    HalMessageBinary_();
    ~HalMessageBinary_() override;
    HalMessageBinary_(const HalMessageBinary_&) = delete;
    HalMessageBinary_& operator=(const HalMessageBinary_&) = delete;

    bool setDestination(const Utf8Char_* p_destinationName) override;
    const Utf8Char_* getDestination() const override;
    bool setSource(const Utf8Char_* p_sourceName) override;
    const Utf8Char_* getSource() const override;
    bool swapSourceDestination() override;
    bool setTimeToLive(unsigned int timeToLive) override;
    unsigned int getTimeToLive() const override;
    bool setPayloadSchema(const Utf8Char_* p_schema, SchemaType_ schemaType) override;
    const Utf8Char_* getPayloadSchema() const override;
    SchemaType_ getPayloadSchemaType() const override;
    bool hasGoodPayload() const override;
    SP_TesslElement_ getPayload() override;
    libkarst::SP_BasicBuffer_ getRawPayload() const override;
    bool setPayload(SP_TesslElement_ sp_payload) override;
    bool setRawPayload(libkarst::SP_BasicBuffer_ sp_rawPayload) override;
    SP_TesslElement_ createElement(TesslTag_ tag) const override;
    bool print(std::ostream* p_ostrm, unsigned int indent) const override;

    // Encodes the message in front of the data area of sp_buffer. An empty
    // pointer lets the message choose the buffer and is set to it. Returns
    // the encoded size (the buffer's data area), 0 on failure.
    unsigned int serialize(libkarst::SP_BasicBuffer_& sp_buffer);
    // Decodes the header records from the buffer's data area and keeps the
    // rest as the raw payload. Returns the bytes used, 0 on failure.
    unsigned int deserialize(libkarst::SP_BasicBuffer_ sp_buffer);
    unsigned int getMaxSerializationSize() const;

    // One record: 16-bit tag, type and length, big-endian, then the value.
    static unsigned int getTtlvHeaderSize();
    static unsigned int serializeTtlvHeader(unsigned char* p_endOfFreespace, unsigned int freespaceSize,
                                            unsigned int tag, unsigned int type, unsigned int length);
    static unsigned int serializeTtlv(unsigned char* p_endOfFreespace, unsigned int freespaceSize,
                                      unsigned int tag, unsigned int type, unsigned int length,
                                      const unsigned char* p_value);
    static unsigned int deserializeTtlvHeader(const unsigned char* p_bytestream,
                                              unsigned int bytestreamLength, unsigned int& tag,
                                              unsigned int& type, unsigned int& length);
    static unsigned int deserializeTtlv(const unsigned char* p_bytestream, unsigned int bytestreamLength,
                                        unsigned int& tag, unsigned int& type, unsigned int& length,
                                        const unsigned char*& p_value);
    static bool isValidTtlv(const unsigned char* p_bytestream, unsigned int bytestreamLength);

    static bool printIndents(std::ostream* p_ostrm, unsigned int count);

    // The element factory behind createElement. Elements keep the owner only
    // to pass it on to the elements they create; they never reach into it.
    static SP_TesslElementBinary_ makeElement(TesslTag_ tag, const HalMessageBinary_* p_owner);

private:
    unsigned int writeHeaderRecords(unsigned char* p_endOfFreespace, unsigned int freespaceSize) const;

    Utf8String_ m_destination;
    Utf8String_ m_source;
    unsigned int m_timeToLive;
    Utf8String_ m_payloadSchema;
    SchemaType_ m_schemaType;
    SP_TesslElement_ m_sp_payload;
    libkarst::SP_BasicBuffer_ m_sp_rawPayload;
};

#endif
