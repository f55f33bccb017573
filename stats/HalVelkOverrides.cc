// The statistics override file: values an operator has the sensor tables
// publish in place of the reported ones, looked up cell by cell after each
// row is written.
#include <sstream>
#include <string>

#include "stats/HalVelk.h"
#include "stats/HalVelkSens_internal.h"
#include "stats/HalVelk_internal.h"
#include "stats/KeyVals.h"

namespace {

// Replaced whole by each refresh; read by the sensor updates under their
// lock.
KeyVals overrideKeyVals;

}  // namespace

void Velk::refreshOverrides(std::string const& path) {
    overrideKeyVals.rdFile(path);
}

template <class T>
void lkupOverride(std::string const& table, std::string const& row, std::string const& column, T& value) {
    std::string key;
    key.reserve(table.size() + row.size() + column.size() + 2);
    key.append(table).append(1, '.').append(row).append(1, '.').append(column);
    std::string const* text = overrideKeyVals.find(key);
    if (text == nullptr || text->empty()) {
        return;
    }
    std::istringstream in(*text);
    T read = 0;
    in >> read;
    value = read;
    VELK_LOG_THROTTLED(VelkImpl::kLogInfo, 0, "APPLYING velk override: [%s]=[%s]", key.c_str(),
                       text->c_str());
}

template void lkupOverride<int32_t>(std::string const&, std::string const&, std::string const&, int32_t&);
template void lkupOverride<uint32_t>(std::string const&, std::string const&, std::string const&, uint32_t&);

bool VelkImpl::haveOverrides() {
    return !overrideKeyVals.empty();
}

void VelkImpl::clearOverrides() {
    overrideKeyVals.clear();
}
