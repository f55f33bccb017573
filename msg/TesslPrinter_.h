#ifndef TESSL_TESSLPRINTER_H
#define TESSL_TESSLPRINTER_H

#include <iosfwd>

#include "karst/Utf8String_.h"
#include "msg/TesslFilter_.h"
#include "msg/TesslTypes_.h"

// A tracing filter: writes each message it sees as text, after a comment
// line naming the terminal and the caller's note. Messages addressed to the
// terminal are decoded first so that their elements show; messages passing
// through for another component show their raw payload.
class TesslPrinter_ : public TesslFilter_ {
public:
    static constexpr unsigned int kNoteSize = TESSL_VALUE_LIMIT;

    // The stream is not owned and must outlive the printer. A null note
    // prints as an empty one; a longer one is cut to kNoteSize - 1 characters.
    TesslPrinter_(std::ostream* p_ostrm, SP_Utf8String_ sp_componentName, const char* p_note);

    bool process(SP_HalMessage_& sp_message) override;

private:
    std::ostream* m_p_ostrm;
    SP_Utf8String_ m_sp_componentName;
    char m_note[kNoteSize];
};

#endif
