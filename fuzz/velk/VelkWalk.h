// What the statistics fuzz targets share: a scratch directory for the files
// they write (in memory where the machine has /dev/shm), and a walk over
// everything a reader's handle offers.
#ifndef HAL_FUZZ_VELK_VELKWALK_H
#define HAL_FUZZ_VELK_VELKWALK_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchRoot.h"
#include "stats/velk.h"

namespace VelkFuzz {

// A directory of the process's own, removed however the process ends; the
// library's base directory points into it.
inline std::string const& scratch() {
    static std::string const dir = [] {
        std::string d = HalFuzz::makeScratchRoot("velkfuzz", "/dev/shm");
        velk_path = strdup(d.c_str());
        return d;
    }();
    return dir;
}

// Where the bytes read go, so that reading them is not left out.
inline volatile unsigned g_sink = 0;

inline void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A column's value through its text form and back.
inline void roundTrip(__VELKCOL const& c, void const* at) {
    if (c.type < VELK_TYPE_BITS || c.type > VELK_TYPE_HEX || c.size == 0) {
        return;
    }
    std::vector<char> text(velk_strlen(c.type, c.size) + 1, '\x7f');
    check(velk_print(at, text.data(), c.type, c.size) == 0);
    check(text.back() == '\x7f' && std::memchr(text.data(), 0, text.size() - 1) != nullptr);
    std::vector<unsigned char> back(c.size);
    check(velk_parse(text.data(), nullptr, back.data(), c.type, c.size) == 0);
    check(c.size == 0 || std::memcmp(back.data(), at, c.size) == 0);
}

// Every column of a row read, and its key columns as match values.
inline void readRow(__VELKROW* row, std::vector<std::vector<char>>* key, std::vector<char const*>* names) {
    __VELKCOL* cols = nullptr;
    uint32_t n = 0;
    check(velk_row_description(row, &cols, &n) == 0);
    unsigned sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        void* at = nullptr;
        check(velk_row_field(row, cols[i].name, &at) == 0);
        for (uint32_t b = 0; b < cols[i].size; ++b) {
            sum += static_cast<unsigned char const*>(at)[b];
        }
        sum += static_cast<unsigned>(velk_row_field_unsigned(row, cols[i].name));
        roundTrip(cols[i], at);
        if (key != nullptr && cols[i].rule == VELK_RULE_KEY) {
            std::vector<char> v(static_cast<char const*>(at), static_cast<char const*>(at) + cols[i].size);
            v.push_back('\0');
            key->push_back(v);
            names->push_back(cols[i].name);
        }
    }
    g_sink = sum;
}

// Every table's rows, then the first row's key as a query (a sorted
// table's bisection) and a roll-up, then a merge of the whole handle read
// back.
inline void walk(__VELK* h, bool merge = true) {
    std::vector<std::string> tables;
    for (uint32_t i = 0; i < h->tables.c && h->tables.p[i] != nullptr; ++i) {
        tables.push_back(velk_table_name(static_cast<__VELKTABLE*>(h->tables.p[i])));
    }
    for (std::string const& name : tables) {
        __VELKROW** rows = nullptr;
        int n = 0;
        if (velk_query(h, name.c_str(), 0, nullptr, nullptr, &rows, &n) != 0) {
            continue;
        }
        std::vector<std::vector<char>> key;
        std::vector<char const*> names;
        for (int i = 0; i < n; ++i) {
            readRow(rows[i], i == 0 ? &key : nullptr, &names);
        }
        std::vector<void const*> values;
        for (auto const& v : key) {
            values.push_back(v.data());
        }
        int k = static_cast<int>(values.size());
        __VELKROW** found = nullptr;
        int m = 0;
        if (n > 0 && velk_query(h, name.c_str(), k, names.data(), values.data(), &found, &m) == 0) {
            for (int i = 0; i < m; ++i) {
                velk_row_drop(found[i]);
            }
            free(found);
        }
        __VELKROW* one = nullptr;
        velk_query_rollup(h, name.c_str(), k, names.data(), values.data(), &one);
        if (one != nullptr) {
            readRow(one, nullptr, nullptr);
            velk_row_drop(one);
        }
        for (int i = 0; i < n; ++i) {
            velk_row_drop(rows[i]);
        }
        free(rows);
    }
    if (!merge) {
        return;
    }
    std::string out = scratch() + "/merged";
    if (velk_merge(h, out.c_str(), 1) == 0) {
        __VELK* r = nullptr;
        check(velk_read(&r, out.c_str()) == 0);
        walk(r, false);
        velk_dealloc(r);
        unlink(out.c_str());
    }
}

}  // namespace VelkFuzz

#endif
