/*
 * Builds PCI tables for appliances whose cards sit in known positions. Most constructors match a
 * platform's row list against the inventory with matchPatterns; the K657 variants add their rows
 * as records without looking at the bus. Base5237 appends extra compression rows when there are
 * exactly two PMX instances. Base5237 and K637 then run shareSingleCard, which turns a lone
 * crypto01 or crypto02 into two shares by adding crypto04.
 */
#include "svc/pci/PatternPciSvcs.h"

#include "dev/pci/ProcInfo.h"

namespace Hal {

namespace {

const uint16_t kCavium = 0x177D;
const uint16_t kComp = 0x193F;  // compression cards
const uint16_t kCrypto = 0x1000;
const uint16_t kCryptoAlt = 0x0580;
const uint16_t kUnassigned = 0xFF00;

const std::vector<PciPatternRow> kBase1424Rows = {
    {"crypto01", kCrypto, 1, 3, 0, kCavium, 0x0001, 0, 2, 0},
    {"compress01", kUnassigned, 1, 3, 0, kComp, 0x0001, 0, 2, 0},
};

// Repeated names are alternative positions or device ids for one entry; the table, being keyed by
// name, ends with at most one entry for each.
const std::vector<PciPatternRow> kBase5237Rows = {
    {"crypto01", kCrypto, 1, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto01", kCrypto, 1, 4, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto02", kCrypto, 2, 3, 0, kCavium, 0x0001, 1, 2, 0},
    {"crypto03", kCryptoAlt, 1, 5, 0, kCavium, 0x0004, 0, 1, 0},
    {"crypto03", kCrypto, 1, 5, 0, kCavium, 0x0006, 0, 1, 0},
    {"compress01", kUnassigned, 1, 3, 0, kComp, 0x0001, 0, 2, 1},
    {"compress01", kUnassigned, 2, 3, 0, kComp, 0x0001, 0, 2, 1},
    {"compress01", kUnassigned, 2, 2, 0, kComp, 0x0001, 0, 2, 1},
};
// Only with exactly two PMX instances.
const std::vector<PciPatternRow> kBase5237TwoPmxRows = {
    {"compress02", kUnassigned, 1, 3, 0, kComp, 0x0001, 1, 2, 2},
    {"compress02", kUnassigned, 2, 3, 0, kComp, 0x0001, 1, 2, 2},
    {"compress02", kUnassigned, 2, 2, 0, kComp, 0x0001, 1, 2, 2},
};

const std::vector<PciPatternRow> kBase9523Rows = {
    {"crypto01", kCrypto, 9, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto02", kCrypto, 8, 1, 0, kCavium, 0x0001, 1, 2, 0},
    {"crypto03", kCrypto, 6, 1, 0, kCavium, 0x0001, 2, 2, 0},
    {"crypto04", kCrypto, 5, 1, 0, kCavium, 0x0001, 3, 2, 0},
    {"crypto05", kCryptoAlt, 2, 1, 0, kCavium, 0x0004, 0, 1, 0},
    {"npu01", kCrypto, 3, 1, 0, kCavium, 0x0004, 0, 2, 0},
    {"compress01", kUnassigned, 3, 1, 0, kComp, 0x0001, 0, 2, 0},
};

const std::vector<PciPatternRow> kK637Rows = {
    {"crypto01", kCrypto, 1, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto01", kCrypto, 1, 4, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto02", kCrypto, 2, 3, 0, kCavium, 0x0001, 1, 2, 0},
    {"crypto01", kCrypto, 1, 1, 0, kCavium, 0x0003, 0, 2, 0},
    {"crypto02", kCrypto, 2, 3, 0, kCavium, 0x0003, 0, 2, 0},
    {"crypto01", kCryptoAlt, 1, 5, 0, kCavium, 0x0004, 0, 1, 0},
    {"crypto03", kCryptoAlt, 1, 5, 0, kCavium, 0x0006, 0, 1, 0},
};

const std::vector<PciPatternRow> kK55Rows = {
    {"crypto01", kCrypto, 4, 3, 0, kCavium, 0x0003, 0, 2, 0},
    {"crypto01", kCryptoAlt, 6, 5, 0, kCavium, 0x0004, 0, 1, 0},
};

const std::vector<PciPatternRow> kK55aRows = {
    {"crypto01", kCrypto, 1, 1, 0, kCavium, 0x0003, 0, 2, 0},
    {"crypto01", kCrypto, 1, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto01", kCryptoAlt, 1, 5, 0, kCavium, 0x0004, 0, 1, 0},
};

const std::vector<PciPatternRow> kK657Rows = {
    {"crypto01", kCrypto, 3, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto02", kCrypto, 3, 2, 0, kCavium, 0x0001, 1, 2, 0},
    {"crypto03", kCrypto, 6, 1, 0, kCavium, 0x0001, 2, 2, 0},
    {"crypto04", kCrypto, 6, 2, 0, kCavium, 0x0001, 3, 2, 0},
};

const std::vector<PciPatternRow> kK657P3Rows = {
    {"crypto01", kCrypto, 2, 1, 0, kCavium, 0x0001, 0, 2, 0},
    {"crypto02", kCrypto, 3, 1, 0, kCavium, 0x0001, 1, 2, 0},
    {"crypto03", kCrypto, 6, 1, 0, kCavium, 0x0001, 2, 2, 0},
    {"crypto04", kCrypto, 7, 1, 0, kCavium, 0x0001, 3, 2, 0},
};

// When a board that could hold two crypto cards holds one, that card serves
// two PMX instances: its entry becomes the first share and crypto04 the
// second. The platforms differ in when this applies.
struct SharedCardRule {
    // Worked out by the caller: exactly two PMXs on Base5237, more than one on K637.
    bool pmxAllows;      // the platform's condition on the PMX count
    bool needsCrypto03;  // crypto03 must be present
    // When false, excludedId is not consulted.
    bool hasExcludedId;  // a card of this device id is never shared
    uint16_t excludedId;
};

void shareSingleCard(std::map<std::string, PciDevInfo>& table, SharedCardRule const& rule) {
    if (!rule.pmxAllows || (rule.needsCrypto03 && table.count("crypto03") == 0)) {
        return;
    }
    auto first = table.find("crypto01");
    auto second = table.find("crypto02");
    // Exactly one of crypto01 and crypto02 must be present; both present or both absent means
    // nothing is shared. For example, if only crypto02 was matched, crypto02 becomes share 0 and
    // crypto04 share 1.
    if ((first == table.end()) == (second == table.end())) {
        return;
    }
    PciDevInfo& card = first != table.end() ? first->second : second->second;
    if (rule.hasExcludedId && card.devid == rule.excludedId) {
        return;
    }
    // The original entry is edited in place before the copy is made, so the copy inherits its
    // location, device id and class and differs only in index 1 and flags 2.
    card.devindex = 0;
    card.flags = 1;
    PciDevInfo share = card;
    share.devindex = 1;
    share.flags = 2;
    // No row list here names crypto04, so no matched entry already occupies that key.
    table.emplace("crypto04", share);
}

}  // namespace

Base1424PciSvc::Base1424PciSvc(PciSource const& source) : TablePciSvc(source) {
    matchPatterns(m_inventory, kBase1424Rows, m_table);
}

Base5237PciSvc::Base5237PciSvc(PciSource const& source) : TablePciSvc(source) {
    // Read once, so the same PMX count decides both the extra rows and the sharing.
    const bool twoPmxs = ProcInfo::getNumPmxs() == 2;
    // Copied so that appending the two-PMX rows leaves the static list unchanged.
    std::vector<PciPatternRow> rows = kBase5237Rows;
    if (twoPmxs) {
        rows.insert(rows.end(), kBase5237TwoPmxRows.begin(), kBase5237TwoPmxRows.end());
    }
    matchPatterns(m_inventory, rows, m_table);
    // Here sharing also needs crypto03, and no device id is excluded.
    shareSingleCard(m_table, {twoPmxs, true, false, 0});
}

Base9523PciSvc::Base9523PciSvc(PciSource const& source) : TablePciSvc(source) {
    matchPatterns(m_inventory, kBase9523Rows, m_table);
}

K637PciSvc::K637PciSvc(PciSource const& source) : TablePciSvc(source) {
    // For example, with 2 PMXs and only crypto01 matched with device id 0x0001, crypto04 is added;
    // a lone card of id 0x0003 stays single.
    const int pmxs = ProcInfo::getNumPmxs();
    matchPatterns(m_inventory, kK637Rows, m_table);
    shareSingleCard(m_table, {pmxs > 1, false, true, 0x0003});
}

K55PciSvc::K55PciSvc(PciSource const& source) : TablePciSvc(source) {
    matchPatterns(m_inventory, kK55Rows, m_table);
}

K55aPciSvc::K55aPciSvc(PciSource const& source) : TablePciSvc(source) {
    matchPatterns(m_inventory, kK55aRows, m_table);
}

K657PciSvc::K657PciSvc(PciSource const& source) : TablePciSvc(source) {
    addRecords(m_table, kK657Rows);
}

K657P3PciSvc::K657P3PciSvc(PciSource const& source) : TablePciSvc(source) {
    addRecords(m_table, kK657P3Rows);
}

}  // namespace Hal
