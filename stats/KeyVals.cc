/*
 * Reads the override file into a map and looks keys up in it. Each read empties the map first, so
 * it replaces what an earlier read found.
 */
#include "stats/KeyVals.h"

#include <fstream>

#include "pfm/KeyValTokens.h"
#include "stats/HalVelk_internal.h"

void KeyVals::rdFile(std::string const& path) {
    std::ifstream in(path);
    m_entries.clear();
    std::string word;
    std::string key;
    std::string value;
    // Words are separated by white space, so neither a key nor a value can hold a space.
    while (in >> word) {
        if (!Hal::splitKeyValToken(word, key, value) || key.empty() || value.empty()) {
            continue;
        }
        VELK_LOG_THROTTLED(VelkImpl::kLogInfo, 0, "found velk override : [%s]=[%s]", key.c_str(),
                           value.c_str());
        // emplace leaves an existing entry in place, so a repeated key keeps its first value.
        m_entries.emplace(key, value);
    }
}

std::string const* KeyVals::find(std::string const& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}
