#ifndef HAL_STATS_KEYVALS_H
#define HAL_STATS_KEYVALS_H

#include <map>
#include <string>

// The entries of a statistics override file: words key=value separated by
// white space. A word is split at its first "=", so a value may hold further
// "="; words without "=", or with an empty key or value, are no entries; of
// two entries for one key the first in the file wins. There is no comment
// syntax.
class KeyVals {
public:
    // Replaces the entries with those of the file at `path` (not re-rooted:
    // the caller names it). A file that cannot be read leaves no entries.
    // Each entry found is logged at information level.
    void rdFile(std::string const& path);

    // The value of `key`; null when there is none.
    std::string const* find(std::string const& key) const;
    bool empty() const { return m_entries.empty(); }
    std::map<std::string, std::string> const& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::map<std::string, std::string> m_entries;
};

#endif
