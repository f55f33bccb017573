/*
 * Gives the destination tests an in-memory event. Values are stored per key, each set() installs
 * the shared static getter for that key, and record() hands the library the getter array, the
 * event itself as context and the message buffer. A getter call looks the key up and emits the
 * stored bytes, except that the CEF template number is answered through arg when no emit function
 * is given. FixedClock swaps the library's clock for a constant and forces UTC, and restores the
 * previous clock when it is destroyed.
 */
#ifndef HAL_TESTS_LOGGING_NESMORAEVENT_H
#define HAL_TESTS_LOGGING_NESMORAEVENT_H

// A producer of events for the destination tests: values by key, turned into
// a dictionary whose getters read them from the event.

#include <stdlib.h>
#include <time.h>

#include <map>
#include <string>

#include "logging/nesmora_dest.h"

namespace NesmoraTest {

struct Event {
    std::map<int, std::string> values;
    bool hasCefFormat = false;
    unsigned cefFormat = 0;
    nesmora_getter getters[NESMORA_KEY_COUNT] = {};
    nesmora_buf_t* text = nullptr;

    static bool get(int key, const void* context, nesmora_emit_fn emit, void* arg) {
        auto* e = static_cast<const Event*>(context);
        // With no emit function this is a request for the number: arg is written even when
        // hasCefFormat is false, and the return value says whether the number counts.
        if (key == NESMORA_KEY_ARCSIGHT_FORMAT && emit == nullptr) {
            *static_cast<unsigned*>(arg) = e->cefFormat;
            return e->hasCefFormat;
        }
        auto it = e->values.find(key);
        return it != e->values.end() && emit(it->second.data(), it->second.size(), arg);
    }

    Event() { nesmora_buf_init(&text); }
    ~Event() { nesmora_buf_free(&text); }
    Event(Event const&) = delete;
    Event& operator=(Event const&) = delete;

    Event& set(int key, std::string value) {
        values[key] = std::move(value);
        getters[key] = get;
        return *this;
    }
    Event& cef(unsigned format) {
        hasCefFormat = true;
        cefFormat = format;
        getters[NESMORA_KEY_ARCSIGHT_FORMAT] = get;
        return *this;
    }
    Event& message(std::string const& m) {
        nesmora_buf_clear(text);
        nesmora_buf_append(text, m.data(), m.size());
        return *this;
    }
    nesmora_record_t record() const { return {getters, this, text}; }
};

inline std::string str(const nesmora_buf_t* b) {
    return std::string(b->data, b->length);
}

// Wall clock of the formats fixed at 2023-11-14 22:13:20 UTC.
constexpr time_t kNow = 1700000000;
inline time_t fixedClock() {
    return kNow;
}
struct FixedClock {
    nesmora_clock_fn previous;
    // TZ=UTC followed by tzset makes the local-time parts of the formats print in UTC.
    FixedClock() : previous(nesmora_set_clock(fixedClock)) {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~FixedClock() { nesmora_set_clock(previous); }
};

}  // namespace NesmoraTest

#endif
