#ifndef HAL_TESTS_DRAVNRECORDER_H
#define HAL_TESTS_DRAVNRECORDER_H

// Stands in for libdravnmsg behind the core's message helpers while it
// lives: each call that succeeds is recorded as (operation, tag, value); the
// call numbered N (counting every call, failed ones included) can be made to
// fail with a status and write nothing. Reads answer from a script: the tags
// next_tag gives in turn (0 once they run out) and the texts string reads
// give in turn (the default once they run out). One recorder at a time.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "publish/DravnCalls.h"

namespace HalTest {

class DravnRecorder {
public:
    struct Call {
        std::string op;  // open, close, ulong, uquad, string, element, count, enter, next, read
        uint32_t tag;
        std::string value;  // the number in decimal, or the text; empty when none
        bool operator==(const Call& o) const { return op == o.op && tag == o.tag && value == o.value; }
        friend std::ostream& operator<<(std::ostream& os, const Call& c) {
            return os << "(" << c.op << " " << c.tag << (c.value.empty() ? "" : " ") << c.value << ")";
        }
    };

    DravnRecorder() {
        s_active = this;
        m_p_before = Hal::DravnCalls::replace(&kCalls);
    }
    ~DravnRecorder() {
        Hal::DravnCalls::replace(m_p_before);
        s_active = nullptr;
    }
    DravnRecorder(const DravnRecorder&) = delete;
    DravnRecorder& operator=(const DravnRecorder&) = delete;

    // The `n`th call from the start (1 = the first) fails with `status`.
    void failAt(unsigned n, dravn_error_t status) {
        m_failAt = n;
        m_failStatus = status;
    }
    void scriptTags(std::deque<dravn_tag_t> tags) { m_tags = std::move(tags); }
    void scriptTexts(std::deque<std::string> texts) { m_texts = std::move(texts); }

    const std::vector<Call>& calls() const { return m_calls; }
    unsigned attempts() const { return m_attempts; }
    // A whole expected sequence, cut after its first `n` calls.
    static std::vector<Call> firstOf(const std::vector<Call>& all, std::size_t n) {
        return std::vector<Call>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n < all.size() ? n : all.size()));
    }

private:
    // True when this call is to fail; the failed call is not recorded.
    static bool fails(dravn_error_t& status) {
        DravnRecorder& r = *s_active;
        ++r.m_attempts;
        if (r.m_attempts == r.m_failAt) {
            status = r.m_failStatus;
            return true;
        }
        status = DRAVN_OK;
        return false;
    }
    static dravn_error_t record(const char* op, uint32_t tag, std::string value = std::string()) {
        dravn_error_t st;
        if (fails(st)) {
            return st;
        }
        s_active->m_calls.push_back({op, tag, std::move(value)});
        return DRAVN_OK;
    }

    static const Hal::DravnCalls kCalls;

    static inline DravnRecorder* s_active = nullptr;
    const Hal::DravnCalls* m_p_before = nullptr;
    std::vector<Call> m_calls;
    unsigned m_attempts = 0;
    unsigned m_failAt = 0;
    dravn_error_t m_failStatus = DRAVN_OK;
    std::deque<dravn_tag_t> m_tags;
    std::deque<std::string> m_texts;
};

inline const Hal::DravnCalls DravnRecorder::kCalls = {
    [](dravnmsg_t*, dravn_tag_t tag) { return record("open", tag); },
    [](dravnmsg_t*, dravn_tag_t tag) { return record("close", tag); },
    [](dravnmsg_t*, dravn_tag_t tag, uint32_t v) { return record("ulong", tag, std::to_string(v)); },
    [](dravnmsg_t*, dravn_tag_t tag, uint64_t v) { return record("uquad", tag, std::to_string(v)); },
    [](dravnmsg_t*, dravn_tag_t tag, const char* v) {
        return record("string", tag, v != nullptr ? v : "(null)");
    },
    [](dravnmsg_t*, dravn_tag_t tag) { return record("element", tag); },
    [](dravnmsg_t*) { return record("count", 0); },
    [](dravnmsg_t*, dravn_tag_t tag) { return record("enter", tag); },
    [](dravnmsg_t*) -> dravn_tag_t {
        DravnRecorder& r = *s_active;
        dravn_tag_t tag = 0;
        if (!r.m_tags.empty()) {
            tag = r.m_tags.front();
            r.m_tags.pop_front();
        }
        return record("next", tag) == DRAVN_OK ? tag : 0;
    },
    [](dravnmsg_t*, const char* dflt) -> char* {
        DravnRecorder& r = *s_active;
        std::string text;
        bool have = !r.m_texts.empty();
        if (have) {
            text = r.m_texts.front();
            r.m_texts.pop_front();
        }
        if (record("read", 0, text) != DRAVN_OK || !have) {
            return dflt != nullptr ? ::strdup(dflt) : nullptr;
        }
        return ::strdup(text.c_str());
    },
};

}  // namespace HalTest

#endif
