#ifndef HAL_SVC_STORE_VIRTEDITION_H
#define HAL_SVC_STORE_VIRTEDITION_H

#include <string>

namespace Hal {

// The marketing names of the virtual editions, in one place: the product
// family's, the management product's, and the code by which the product line
// of "/VERSION" names the management product.
namespace VirtEdition {

constexpr char kFamilyName[] = "Virtual Appliance";
constexpr char kMgmtName[] = "Virtual Management Appliance";
constexpr char kMgmtCode[] = "MA";

// The file whose product line tells which product a virtual edition runs.
constexpr char kVersionFile[] = "/VERSION";

// Chooses a virtual edition's marketing name from "/VERSION" (under the
// root): `familyName` when the file cannot be opened or its first line
// holding "Product" lacks kMgmtCode, kMgmtName when that line holds it.
// Returns false, with `name` untouched, when no line holds "Product".
bool nameFromVersionFile(const std::string& familyName, std::string& name);

}  // namespace VirtEdition
}  // namespace Hal

#endif
