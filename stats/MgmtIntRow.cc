/*
 * Keeps the rows of the management-interface table in a global map by row name. A handle built
 * from a name finds that row and its interface's hidden flag and index, then writes the fixed
 * columns or the counters.
 */
#include "stats/MgmtIntRow.h"

#include <cstring>
#include <utility>

#include "core/HalSvcsUtil.h"
#include "stats/HalVelk_internal.h"
#include "svc/sw/Intfc.h"

// Filled by initRow. An entry may hold null when no row was made for that name.
std::map<std::string, norv_interface_stat*> mgmtimap;

MgmtIntRow::MgmtIntRow(std::string rowName, const Hal::Intfc* intfc)
    : row(nullptr), name(std::move(rowName)), hidden(1), if_index(0) {
    row = getRow();
    if (intfc != nullptr) {
        hidden = intfc->hidden;
        if_index = intfc->ifIndex;
        return;
    }
    Hal::Intfc found;
    if (HalSvcsUtil::findIntfc(name, found)) {
        hidden = found.hidden;
        if_index = found.ifIndex;
    }
}

norv_interface_stat* MgmtIntRow::getRow() const {
    auto it = mgmtimap.find(name);
    return it == mgmtimap.end() ? nullptr : it->second;
}

void MgmtIntRow::initRow() {
    // The name is entered even when the row is null, so later lookups also find null.
    mgmtimap[name] = row;
    if (row == nullptr) {
        return;
    }
    std::memset(row, 0, sizeof *row);
    VelkImpl::putName(row->name, sizeof row->name, name.c_str());
    row->hidden = hidden;
    row->if_index = if_index;
}

void MgmtIntRow::updateRow(const norv_interface_stat& rec) {
    if (row == nullptr) {
        return;
    }
    // Only the counters and pause_active change here; the name, hidden and if_index written by
    // initRow are kept.
    row->counters = rec.counters;
    row->pause_active = rec.pause_active;
}

void velk_set_if_index(std::string name, const Hal::Intfc* intfc, unsigned int index) {
    // A handle made only to look the row up by name.
    MgmtIntRow handle(std::move(name), intfc);
    norv_interface_stat* row = handle.getRow();
    if (row != nullptr) {
        row->if_index = index;
    }
}
