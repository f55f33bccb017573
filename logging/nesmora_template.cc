// Compiling and assembling templates over event keys.
#include "logging/nesmora_template.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The characters allowed in the bare "$name" form; the braced form takes anything up to '}'.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Collects segments while nesmora_template_compile scans the text. `lookup` maps names to keys,
// and `getters` decides whether a variable can ever produce a value.
struct Compiler {
    nesmora_key_lookup_fn lookup;
    const nesmora_getter* getters;
    std::vector<nesmora_segment_t> segs;

    // Empty literals are dropped, so adjacent variables produce no zero-length segments between
    // them.
    void literal(const char* p, size_t n) {
        if (n > 0) {
            segs.push_back({-1, nullptr, p, n});
        }
    }
    // A variable, or its default text when nothing can give it a value.
    void variable(const char* name, size_t n, const char* def, size_t defLen) {
        int key = lookup(name, n);
        nesmora_getter g = nullptr;
        // An unknown name (lookup gives -1), an out-of-range key or a null getter table all fall
        // through to the default text.
        if (key >= 0 && key < NESMORA_KEY_COUNT && getters != nullptr) {
            g = getters[key];
        }
        // Settled at compile time: a variable with no getter becomes a literal of its default
        // text, or disappears when it has no default.
        if (g == nullptr) {
            literal(def, defLen);
            return;
        }
        // The default stays with the variable so that assemble can use it when the getter gives no
        // value for an event.
        segs.push_back({key, g, def, defLen});
    }
};

struct AppendArg {
    nesmora_append_fn append;
    nesmora_buf_t* buffer;
};

// Adapts the getter's emit callback to the caller's append function. `arg` is the AppendArg on
// assemble's stack.
bool emitThrough(const char* text, size_t length, void* arg) {
    auto* a = static_cast<AppendArg*>(arg);
    return a->append(text, length, a->buffer);
}

}  // namespace

extern "C" {

bool nesmora_template_compile(const char* text, nesmora_key_lookup_fn lookup, const nesmora_getter* getters,
                              nesmora_template_t** compiled) {
    if (text == nullptr || compiled == nullptr) {
        return false;
    }
    *compiled = nullptr;
    // calloc leaves `segments` null and `count` 0 until the scan succeeds.
    auto* t = static_cast<nesmora_template_t*>(std::calloc(1, sizeof(nesmora_template_t)));
    if (t == nullptr) {
        return false;
    }
    const size_t len = std::strlen(text);
    // Segments point into this private copy, so the caller may free its text after compiling. The
    // copy must live as long as the segments do.
    t->text = static_cast<char*>(std::malloc(len + 1));
    if (t->text == nullptr) {
        std::free(t);
        return false;
    }
    std::memcpy(t->text, text, len + 1);

    // A null lookup falls back to nesmora_key_lookup. Example: "IP=$client_ip ${dest_port:0}$$"
    // compiles to: literal "IP=", variable client_ip, literal " ", variable dest_port with default
    // "0", literal "$".
    Compiler c{lookup != nullptr ? lookup : nesmora_key_lookup, getters, {}};
    const char* p = t->text;
    const char* end = t->text + len;
    try {
        while (p < end) {
            // Everything before the next '$' is literal. When no '$' is left, the rest becomes one
            // literal and the scan ends.
            const char* dollar = static_cast<const char*>(std::memchr(p, '$', static_cast<size_t>(end - p)));
            if (dollar == nullptr) {
                c.literal(p, static_cast<size_t>(end - p));
                break;
            }
            c.literal(p, static_cast<size_t>(dollar - p));
            const char* q = dollar + 1;
            // "$$" emits the first dollar as a one-byte literal and skips both characters.
            if (q < end && *q == '$') {
                c.literal(dollar, 1);
                p = q + 1;
            } else if (q < end && *q == '{') {
                const char* close =
                    static_cast<const char*>(std::memchr(q, '}', static_cast<size_t>(end - q)));
                // An unclosed "${" is kept as literal text, together with everything after it.
                if (close == nullptr) {
                    c.literal(dollar, static_cast<size_t>(end - dollar));
                    break;
                }
                const char* name = q + 1;
                // Only the first colon splits name from default. The default runs to the first
                // '}', so it may contain colons but not '}'.
                const char* colon =
                    static_cast<const char*>(std::memchr(name, ':', static_cast<size_t>(close - name)));
                if (colon != nullptr) {
                    c.variable(name, static_cast<size_t>(colon - name), colon + 1,
                               static_cast<size_t>(close - colon - 1));
                } else {
                    c.variable(name, static_cast<size_t>(close - name), nullptr, 0);
                }
                p = close + 1;
            } else if (q < end && isNameChar(*q)) {
                const char* e = q;
                while (e < end && isNameChar(*e)) {
                    ++e;
                }
                c.variable(q, static_cast<size_t>(e - q), nullptr, 0);
                p = e;
            } else {
                // A '$' at the end, or before any other character, keeps the rest of the text from
                // that dollar on as literal and ends the scan.
                c.literal(dollar, static_cast<size_t>(end - dollar));
                break;
            }
        }
    } catch (...) {  // memory exhausted
        std::free(t->text);
        std::free(t);
        return false;
    }
    // Copies the vector into a malloc block so that nesmora_template_free can release everything
    // with free. A template with no segments keeps a null array.
    if (!c.segs.empty()) {
        t->segments = static_cast<nesmora_segment_t*>(std::malloc(c.segs.size() * sizeof(nesmora_segment_t)));
        if (t->segments == nullptr) {
            std::free(t->text);
            std::free(t);
            return false;
        }
        std::memcpy(t->segments, c.segs.data(), c.segs.size() * sizeof(nesmora_segment_t));
    }
    t->count = c.segs.size();
    *compiled = t;
    return true;
}

bool nesmora_template_assemble(const nesmora_template_t* compiled, const void* context,
                               nesmora_append_fn append, nesmora_buf_t* buffer) {
    if (compiled == nullptr || append == nullptr || buffer == nullptr) {
        return false;
    }
    AppendArg arg{append, buffer};
    for (size_t i = 0; i < compiled->count; ++i) {
        const nesmora_segment_t& s = compiled->segments[i];
        // A getter that returns false, whether it had no value or an append failed, falls back to
        // the default text.
        if (s.getter != nullptr && s.getter(s.key, context, emitThrough, &arg)) {
            continue;
        }
        // An empty default appends nothing. Only a failed append of default text ends assembly
        // with false.
        if (s.def_length > 0 && !append(s.def, s.def_length, buffer)) {
            return false;
        }
    }
    return true;
}

// Frees the segments, the text and the struct, then nulls the caller's pointer so a second call
// does nothing.
void nesmora_template_free(nesmora_template_t** compiled) {
    if (compiled == nullptr || *compiled == nullptr) {
        return;
    }
    std::free((*compiled)->segments);
    std::free((*compiled)->text);
    std::free(*compiled);
    *compiled = nullptr;
}

}  // extern "C"
