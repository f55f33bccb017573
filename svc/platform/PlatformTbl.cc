/*
 * Lists the platform service classes the HAL can build, one row per class. Each row holds a maker
 * that default-constructs the class on the heap, whether its limits are refused, the limits it
 * reports and its starting MAC offset. Rows are built by PLATFORM_SVC from the class name itself,
 * and findPlatformSvcRow finds a row by comparing that text.
 */
#include "svc/platform/PlatformTbl.h"

#include <cstring>

#include "core/NullPlatformSvc.h"
#include "guest/NimboPlatformSvc.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/GalmuthPlatformSvc.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/M637PlatformSvc.h"
#include "svc/platform/MibrelPlatformSvc.h"
#include "svc/platform/OstravinPlatformSvc.h"
#include "svc/platform/PendraxPlatformSvc.h"
#include "svc/platform/R651PlatformSvc.h"
#include "svc/platform/R916PlatformSvc.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/platform/UlvarethPlatformSvc.h"
#include "svc/platform/VirtPlatformSvc.h"
#include "svc/platform/VoltranePlatformSvc.h"
#include "svc/platform/Zembal2PlatformSvc.h"

namespace Hal {

namespace {

// Each listed class must be default-constructible. The caller receives the object made by new and
// decides when to delete it.
template <class T>
PlatformSvc* svc() {
    return new T;
}

const PlatformSvc::PlatformLimit kNone = {0, 0, 0, 0};
const PlatformSvc::PlatformLimit kStd = {4094, 32, 256, 8};
const PlatformSvc::PlatformLimit kAux16 = {4094, 32, 256, 16};
// Differs from kStd only in its second field, 3 instead of 32.
const PlatformSvc::PlatformLimit kR916 = {4094, 3, 256, 8};
// A guest sets three limits and leaves the fourth as it was.
const PlatformSvc::PlatformLimit kGuest = {4094, 0, 0, 0};

}  // namespace

// #T stringizes the class name, so a row's svcClass is exactly the name as spelled here. That is
// the text findPlatformSvcRow compares against.
#define PLATFORM_SVC(T, refused, limits, macOffset) \
    { #T, svc<T>, refused, limits, macOffset }

const PlatformSvcRow kPlatformSvcRows[] = {
    PLATFORM_SVC(NullPlatformSvc, true, kNone, 0),
    PLATFORM_SVC(BasePlatformSvc, false, kNone, 0),
    PLATFORM_SVC(JuskHostPlatformSvc, false, kStd, 0),
    PLATFORM_SVC(R916PlatformSvc, false, kR916, 0),
    PLATFORM_SVC(ServerPlatformSvc, false, kStd, 0),
    PLATFORM_SVC(VirtPlatformSvc, false, kStd, 0),
    PLATFORM_SVC(VoltranePlatformSvc, false, kStd, 1),
    PLATFORM_SVC(Zembal2PlatformSvc, false, kStd, 1),
    PLATFORM_SVC(MibrelPlatformSvc, false, kAux16, 0),
    PLATFORM_SVC(UlvarethPlatformSvc, false, kStd, 0),
    PLATFORM_SVC(GalmuthPlatformSvc, false, kStd, 2),
    PLATFORM_SVC(OstravinPlatformSvc, false, kAux16, 0),
    PLATFORM_SVC(M637PlatformSvc, false, kStd, 2),
    PLATFORM_SVC(CaldrixPlatformSvc, false, kStd, 2),
    PLATFORM_SVC(PendraxPlatformSvc, false, kStd, 2),
    PLATFORM_SVC(R651PlatformSvc, false, kStd, 2),
    PLATFORM_SVC(NimboPlatformSvc, false, kGuest, 0),
};

#undef PLATFORM_SVC

// Derived from the array's size, so adding or removing a row needs no other change.
const size_t kPlatformSvcRowCount = sizeof kPlatformSvcRows / sizeof kPlatformSvcRows[0];

const PlatformSvcRow* findPlatformSvcRow(const char* svcClass) {
    // Null is answered here because strcmp must not be given a null pointer.
    if (svcClass == nullptr) {
        return nullptr;
    }
    // Linear scan in table order; if a name appeared twice, the first row would win.
    for (const PlatformSvcRow& row : kPlatformSvcRows) {
        if (std::strcmp(row.svcClass, svcClass) == 0) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace Hal
