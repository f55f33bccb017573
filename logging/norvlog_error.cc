// The calling thread's last error: number, tag and text, as log_event leaves
// them.
#include <cstdio>
#include <cstring>

#include "logging/norvlog.h"
#include "logging/norvlog_internal.h"

using norvlog::thread;

extern "C" {

// Reads the calling thread's own copy, so one thread's error number never shows in another's
// result.
unsigned get_norverrno(void) {
    return thread().errNo;
}

void set_norverrno(unsigned code) {
    thread().errNo = code;
}

unsigned get_norverrtag(void) {
    return thread().errTag;
}

void set_norverrtag(unsigned tag) {
    thread().errTag = tag;
}

const char* get_norvstrerror(void) {
    return thread().errText;
}

// Hands out the thread's text buffer itself and its full capacity; text written through *buf is
// what get_norvstrerror later returns. Either pointer may be null to skip that result.
void map_norvstrerror(char** buf, size_t* size) {
    if (buf != nullptr) {
        *buf = thread().errText;
    }
    if (size != nullptr) {
        *size = sizeof(thread().errText);
    }
}

void set_norvstrerror(const char* text) {
    norvlog::ThreadState& ts = thread();
    // The tag is cleared but the error number is kept, so a caller that wants both changed also
    // calls set_norverrno.
    ts.errTag = 0;
    // A null text stores an empty string; longer text is cut to the buffer and always terminated.
    std::snprintf(ts.errText, sizeof(ts.errText), "%s", text != nullptr ? text : "");
}

void clear_norverr(void) {
    norvlog::ThreadState& ts = thread();
    ts.errNo = 0;
    ts.errTag = 0;
    ts.errText[0] = '\0';
}

void log_strerrorcpy(char* dst, size_t len) {
    if (dst == nullptr || len == 0) {
        return;
    }
    // Copies at most len - 1 characters and always terminates dst.
    std::snprintf(dst, len, "%s", thread().errText);
}

}  // extern "C"
