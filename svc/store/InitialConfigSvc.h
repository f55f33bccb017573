#ifndef HAL_SVC_STORE_INITIALCONFIGSVC_H
#define HAL_SVC_STORE_INITIALCONFIGSVC_H

#include <string>

namespace Hal {

// A source of an initial configuration.
class InitialConfigSvc {
public:
    // True, with the configuration copied into `config`, when one is available.
    virtual bool getInitialConfig(std::string& config) = 0;
    virtual ~InitialConfigSvc();
};

}  // namespace Hal

#endif
