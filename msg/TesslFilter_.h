#ifndef TESSL_TESSLFILTER_H
#define TESSL_TESSLFILTER_H

#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "msg/HalMessage_.h"

class TesslFilter_;
typedef libkarst::SmartPointer_<TesslFilter_> SP_TesslFilter_;

// Sees every message a terminal sends or receives, once installed there. It
// may read, change or replace the message, or empty the pointer to swallow
// it; false stops the send or receive it was called from.
class TesslFilter_ : public libkarst::BasicObject_ {
public:
    virtual bool process(SP_HalMessage_& sp_message) = 0;
};

#endif
