/*
 * Runs brannock with the real firmware manager and returns its status.
 */
#include "tools/brannock/Brannock.h"
#include "tools/common/FwmCalls.h"

int main(int argc, char** argv) {
    return Brannock::brannock_main(argc, argv, HalTools::FwmCalls::real());
}
