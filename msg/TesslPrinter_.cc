/*
 * Implements the tracing filter. The constructor keeps a bounded, always terminated copy of the
 * note. process checks the message and the stream, writes the heading comment, decodes payloads
 * meant for this terminal, and then lets the message print itself.
 */
#include "msg/TesslPrinter_.h"

#include <cstring>
#include <ostream>

#include "msg/TesslLog_.h"

TesslPrinter_::TesslPrinter_(std::ostream* p_ostrm, SP_Utf8String_ sp_componentName, const char* p_note)
    : m_p_ostrm(p_ostrm), m_sp_componentName(sp_componentName) {
    m_note[0] = '\0';
    if (p_note != nullptr) {
        // strnlen stops at kNoteSize - 1, which leaves the last byte for the terminator when the
        // note is longer.
        size_t length = strnlen(p_note, kNoteSize - 1);
        std::memcpy(m_note, p_note, length);
        m_note[length] = '\0';
    }
}

bool TesslPrinter_::process(SP_HalMessage_& sp_message) {
    const char* p_name = m_sp_componentName.isNull() ? "" : m_sp_componentName->c_str();
    if (sp_message.isNull()) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslPrinter_::process() null sp_message at %s with note %s", p_name,
                  m_note);
        return false;
    }
    if (m_p_ostrm == nullptr) {
        return false;
    }
    std::ostream& os = *m_p_ostrm;
    os << std::endl;
    os << "<!-- " << p_name << "  " << m_note << " -->" << std::endl;
    const char* p_destination = sp_message->getDestination();
    if (p_destination != nullptr && std::strcmp(p_destination, p_name) == 0 && sp_message->hasGoodPayload()) {
        // Called only to decode the payload; the result is dropped, and print then shows the
        // elements.
        sp_message->getPayload();
    }
    return sp_message->print(m_p_ostrm, 0);
}
