// A stand-in for the program that writes the event publication
// configuration: it creates the segment and its arena and publishes
// configuration instances in the layout the readers expect.
#ifndef NESMORA_TEST_WRITER_H
#define NESMORA_TEST_WRITER_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "logging/nesmora_layout.h"
#include "logging/nesmora_shm.h"
#include "logging/smem.h"

namespace smemtest {

// This is passed to smem_arena_new as the init callback. It creates the publisher directory and
// stores its arena offset as the cookie. Returning 0 makes arena creation fail.
inline int initDirectory(smem_arena* arena, uint32_t* cookie) {
    void* dir = nullptr;
    if (!smem_publisher_init(arena, &dir))
        return 0;
    *cookie = smem_offset(arena, dir);
    return 1;
}

// Each field fills one word of a destination node. text6, program and inner14 are written only
// when non-empty.
struct DestSpec {
    std::string name;
    uint32_t type = 2;  // high-speed logging
    std::string text6;  // syslog priority, pool name, or the inner destination
    uint32_t protocol = 1;
    std::string program;
    uint32_t format = 1;
    std::string inner14;
    uint8_t local = 1;
    uint32_t extra = 0;
};

// The rule level is the highest message level that the rule covers. A code of 0 matches by module
// only, and a code and module both 0 match every message.
struct RuleSpec {
    uint32_t code;
    uint32_t module;
    uint32_t level;
    const char* publisher;  // null: no text; "": empty text (both suppress)
};

struct LinkSpec {
    std::string publisher;
    std::string dest;
};

// dests and dests2 fill two separate destination lists in the configuration header. Links may name
// a destination from either list.
struct ConfigDraft {
    std::vector<std::string> publishers;
    std::vector<DestSpec> dests;
    std::vector<DestSpec> dests2;
    std::vector<RuleSpec> rules;
    std::vector<LinkSpec> links;
};

// Publishers "A" and "B", each with a high-speed logging destination over
// UDP (pools "poolA" and "poolB", one from each destination list), and
// "Lonely" without destinations; no rules.
inline ConfigDraft hslPublishers() {
    ConfigDraft draft;
    draft.publishers = {"A", "B", "Lonely"};
    DestSpec a;
    a.name = "hslA";
    a.text6 = "poolA";
    DestSpec b = a;
    b.name = "hslB";
    b.text6 = "poolB";
    draft.dests = {a};
    draft.dests2 = {b};
    draft.links = {{"A", "hslA"}, {"B", "hslB"}};
    return draft;
}

class ConfigWriter {
public:
    // Creates the segment under the real key: only inside a private IPC
    // namespace.
    bool open() {
        size_t size = 0;
        if (!nesmora_mem_publisher_shmid(&id_, &size) || !nesmora_mem_map(id_, &address_))
            return false;
        return smem_arena_new(address_, size, nullptr, initDirectory, &arena_) &&
               smem_handle_open(arena_, NESMORA_INSTANCES_NAME, &handle_);
    }

    smem_arena* arena() const { return arena_; }
    int id() const { return id_; }

    bool publish(const ConfigDraft& draft) {
        smem_instance* inst = nullptr;
        // The header has 16 words; each NESMORA_CFG_* index holds the offset of one chain, or 0
        // when that chain is empty.
        auto* data = static_cast<uint32_t*>(smem_instance_new(handle_, 16 * 4, &inst));
        if (!data)
            return false;
        // inst_ is set before any chain or text is built, since both allocate inside this
        // instance.
        inst_ = inst;
        // Node offsets from a previous instance must not leak into this one's links.
        pubNodes_.clear();
        destNodes_.clear();
        bool ok = true;
        // Publishers and destinations are chained before links, because link nodes look up the
        // offsets these chains record.
        data[NESMORA_CFG_PUBLISHERS] = chain(draft.publishers.size(), NESMORA_PUB_WORDS, NESMORA_PUB_NEXT,
                                             [&](uint32_t* node, size_t i) {
                                                 node[NESMORA_PUB_NAME] = text(draft.publishers[i].c_str());
                                                 pubNodes_[draft.publishers[i]] = off(node);
                                             });
        data[NESMORA_CFG_DESTS_FIRST] = dests(draft.dests);
        data[NESMORA_CFG_DESTS_SECOND] = dests(draft.dests2);
        data[NESMORA_CFG_RULES] =
            chain(draft.rules.size(), NESMORA_RULE_WORDS, NESMORA_RULE_NEXT, [&](uint32_t* node, size_t i) {
                const RuleSpec& r = draft.rules[i];
                node[NESMORA_RULE_CODE] = r.code;
                node[NESMORA_RULE_MODULE] = r.module;
                node[NESMORA_RULE_LEVEL] = r.level;
                node[NESMORA_RULE_PUBLISHER] = r.publisher ? text(r.publisher) : 0;
            });
        data[NESMORA_CFG_LINKS] =
            chain(draft.links.size(), NESMORA_LINK_WORDS, NESMORA_LINK_NEXT, [&](uint32_t* node, size_t i) {
                // A name missing from the maps is inserted with value 0 by operator[], so the link
                // stores offset 0.
                node[NESMORA_LINK_PUBLISHER] = pubNodes_[draft.links[i].publisher];
                node[NESMORA_LINK_DEST] = destNodes_[draft.links[i].dest];
            });
        // A failed allocation in text or chain stops publication, so readers never see a
        // half-built instance.
        ok = ok && !failed_;
        return ok && smem_instance_publish(inst);
    }

    // Teardown runs in the reverse order of open.
    void close() {
        smem_handle_close(&handle_);
        smem_arena_forget(arena_);
        nesmora_mem_unmap(&address_);
    }

private:
    // Offsets are relative to the arena, so a reader that maps the segment at another address can
    // still follow them.
    uint32_t off(const void* p) const { return smem_offset(arena_, p); }

    // The text is copied into the instance. On failure it sets failed_ and stores offset 0.
    uint32_t text(const char* t) {
        char* copy = nullptr;
        if (!smem_instance_strdup(inst_, t, &copy)) {
            failed_ = true;
            return 0;
        }
        return off(copy);
    }

    template <typename Fill>
    uint32_t chain(size_t n, uint32_t words, uint32_t nextWord, Fill fill) {
        uint32_t head = 0;
        uint32_t* prev = nullptr;
        for (size_t i = 0; i < n; ++i) {
            auto* node = static_cast<uint32_t*>(smem_instance_malloc(inst_, words * 4));
            if (!node) {
                failed_ = true;
                return head;
            }
            fill(node, i);
            if (prev)
                prev[nextWord] = off(node);
            else
                head = off(node);
            prev = node;
        }
        return head;
    }

    uint32_t dests(const std::vector<DestSpec>& list) {
        return chain(list.size(), NESMORA_DEST_WORDS, NESMORA_DEST_NEXT, [&](uint32_t* node, size_t i) {
            const DestSpec& d = list[i];
            node[NESMORA_DEST_NAME] = text(d.name.c_str());
            node[NESMORA_DEST_TYPE] = d.type;
            if (!d.text6.empty())
                node[NESMORA_DEST_PRIORITY] = text(d.text6.c_str());
            node[NESMORA_DEST_PROTOCOL] = d.protocol;
            if (!d.program.empty())
                node[NESMORA_DEST_PROGRAM] = text(d.program.c_str());
            node[NESMORA_DEST_FORMAT] = d.format;
            if (!d.inner14.empty())
                node[NESMORA_DEST_INNER] = text(d.inner14.c_str());
            // The local flag is a single byte at a byte index inside the node, not a word.
            reinterpret_cast<uint8_t*>(node)[NESMORA_DEST_LOCAL_BYTE] = d.local;
            node[NESMORA_DEST_EXTRA] = d.extra;
            // Links find destinations by name; a duplicate name keeps the later node.
            destNodes_[d.name] = off(node);
        });
    }

    int id_ = -1;
    void* address_ = nullptr;
    smem_arena* arena_ = nullptr;
    smem_handle* handle_ = nullptr;
    smem_instance* inst_ = nullptr;
    bool failed_ = false;
    std::map<std::string, uint32_t> pubNodes_;
    std::map<std::string, uint32_t> destNodes_;
};

}  // namespace smemtest

#endif
