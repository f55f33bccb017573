#ifndef TESSL_HALMESSAGE_H
#define TESSL_HALMESSAGE_H

#include <iosfwd>

#include "karst/BasicBuffer_.h"
#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "msg/TesslElement_.h"
#include "msg/TesslTypes_.h"

class HalMessage_;
typedef libkarst::SmartPointer_<HalMessage_> SP_HalMessage_;

// A message from a source component to a destination component, with a
// time-to-live, a payload schema and a payload element tree.
class HalMessage_ : public libkarst::BasicObject_ {
public:
    // Only the schema text travels; the type stays with the local object.
    enum SchemaType_ : int {
        SCHEMA_TYPE_LITERAL = 0,
        SCHEMA_TYPE_URI = 1,
    };

    virtual bool setDestination(const Utf8Char_* p_destinationName) = 0;
    virtual const Utf8Char_* getDestination() const = 0;
    virtual bool setSource(const Utf8Char_* p_sourceName) = 0;
    virtual const Utf8Char_* getSource() const = 0;
    virtual bool swapSourceDestination() = 0;
    virtual bool setTimeToLive(unsigned int timeToLive) = 0;
    virtual unsigned int getTimeToLive() const = 0;
    virtual bool setPayloadSchema(const Utf8Char_* p_schema, SchemaType_ schemaType) = 0;
    virtual const Utf8Char_* getPayloadSchema() const = 0;
    virtual SchemaType_ getPayloadSchemaType() const = 0;
    virtual bool hasGoodPayload() const = 0;
    virtual SP_TesslElement_ getPayload() = 0;
    virtual libkarst::SP_BasicBuffer_ getRawPayload() const = 0;
    virtual bool setPayload(SP_TesslElement_ sp_payload) = 0;
    virtual bool setRawPayload(libkarst::SP_BasicBuffer_ sp_rawPayload) = 0;
    virtual SP_TesslElement_ createElement(TesslTag_ tag) const = 0;
    virtual bool print(std::ostream* p_ostrm, unsigned int indent) const = 0;
};

#endif
