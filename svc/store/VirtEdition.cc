/*
 * Chooses a virtual edition's marketing name from the product line of the version file under the
 * root.
 */
#include "svc/store/VirtEdition.h"

#include <fstream>

#include "base/HalRoot.h"

namespace Hal {
namespace VirtEdition {

bool nameFromVersionFile(const std::string& familyName, std::string& name) {
    std::ifstream file(rootedPath(kVersionFile));
    if (!file) {
        name = familyName;
        return true;
    }
    std::string line;
    while (std::getline(file, line)) {
        // Only the first such line decides the name; later lines are never read.
        if (line.find("Product") != std::string::npos) {
            name = line.find(kMgmtCode) != std::string::npos ? kMgmtName : familyName;
            return true;
        }
    }
    return false;
}

}  // namespace VirtEdition
}  // namespace Hal
