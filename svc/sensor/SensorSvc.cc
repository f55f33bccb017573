/*
 * Supplies the defaults for SensorSvc's optional queries and commands: they leave their arguments
 * untouched, report false and act on nothing, so a platform overrides only what its hardware has.
 * The four chassis queries and idxOffset have no default and must be supplied by each service.
 */
#include "svc/sensor/SensorSvc.h"

namespace Hal {

void SensorSvc::getSensorInfos(std::vector<SensorInfoStatus>& /*infos*/) {}

void SensorSvc::getFantrayInfos(std::vector<FantrayInfoStatus>& /*infos*/) {}

void SensorSvc::getPsuInfos(std::vector<PsuInfoStatus>& /*infos*/) {}

void SensorSvc::getCoolingSys(_CoolingInfoStatus_t& /*info*/) {}

void SensorSvc::getPoweringSys(_CoolingInfoStatus_t& /*info*/) {}

void SensorSvc::setFanSpeed(unsigned int /*speed*/) {}

void SensorSvc::setFanSpeedCtrl(bool /*automatic*/) {}

// Discards the packet; together with megaPktCached returning false, a service without chassis
// statistics never claims to hold any.
void SensorSvc::cacheMegaPacket(const std::vector<unsigned char>& /*packet*/, unsigned int /*unused*/) {}

void SensorSvc::getMegaUdpValues(MegaUdpValues* /*values*/) {}

bool SensorSvc::megaPktCached() {
    return false;
}

bool SensorSvc::bladeOverheat() {
    return false;
}

bool SensorSvc::autoFanSpeedCtrl() {
    return false;
}

void SensorSvc::setFanSpeedFull() {}

void SensorSvc::lowerFanSpeed() {}

bool SensorSvc::processSensorAlert(const std::vector<unsigned char>& /*alert*/, bool /*requireLocal*/,
                                   std::string& /*message*/) {
    return false;
}

// Unlike the boolean defaults, this returns 1, and it does so without touching any sensor object.
int SensorSvc::removeUnsupportedSensorObjs() {
    return 1;
}

void SensorSvc::getSensorData(SensorDataCollection& /*collection*/, bool /*flag*/) {}

void SensorSvc::getSensorAlertObjIds(std::vector<unsigned short>& /*ids*/) {}

SensorSvc::~SensorSvc() = default;

}  // namespace Hal
