#ifndef HAL_SVC_PLATFORM_PLATFORMATTRCLASSES_H
#define HAL_SVC_PLATFORM_PLATFORMATTRCLASSES_H

#include <cstddef>
#include <map>
#include <string>

#include "svc/platform/PlatformAttrSvc.h"

namespace Hal {

// One value a class sets over its base's: a fixed text, or one worked out
// when the service is made.
struct AttrSetting {
    const char* name;
    const char* value;            // null: ask `compute`
    const char* (*compute)();
};

// One attribute class: its base (null for the defaults) and what it sets
// after the base, in order.
struct AttrClassRow {
    static const size_t kMaxSettings = 14;
    const char* className;
    const char* base;
    AttrSetting settings[kMaxSettings];  // ends at the first without a name
};

extern const AttrClassRow kAttrClassRows[];
extern const size_t kAttrClassCount;

// The row of `className`; null when there is none.
const AttrClassRow* findAttrClass(const char* className);

// An attribute service whose map is its row's (and its bases') values over
// the defaults. The named classes below differ only in their rows.
class ListedPlatformAttrSvc : public PlatformAttrSvc {
public:
    ~ListedPlatformAttrSvc() override;
    std::map<std::string, std::string>& attrList() override;

protected:
    explicit ListedPlatformAttrSvc(const char* className);

private:
    void apply(const AttrClassRow& row);

    std::map<std::string, std::string> attrs;
};

#define HAL_LISTED_ATTR_SVC(Name, Base)                              \
    class Name : public Base {                                       \
    public:                                                          \
        Name();                                                      \
        ~Name() override;                                            \
                                                                     \
    protected:                                                       \
        explicit Name(const char* className) : Base(className) {}    \
    }

HAL_LISTED_ATTR_SVC(VoltranePlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(MibrelPlatformAttrSvc, VoltranePlatformAttrSvc);
HAL_LISTED_ATTR_SVC(Zembal2PlatformAttrSvc, VoltranePlatformAttrSvc);
HAL_LISTED_ATTR_SVC(UlvarethPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(JuskSccpPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(JuskHeskPlatformAttrSvc, JuskSccpPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(Jusk1025PlatformAttrSvc, JuskSccpPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(JuskNoZivoPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(K55PlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(PendrPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(CaldrixPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(M637PlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(GalmuthPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(OstravinPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(ServerPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(PwPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(K45PlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(VirtPlatformAttrSvc, ListedPlatformAttrSvc);
HAL_LISTED_ATTR_SVC(NimboPlatformAttrSvc, ListedPlatformAttrSvc);

#undef HAL_LISTED_ATTR_SVC

}  // namespace Hal

#endif
