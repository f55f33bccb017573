#ifndef HAL_TESTS_SVCFAULTS_H
#define HAL_TESTS_SVCFAULTS_H

// Fault switches of the fake services: per operation, the way its calls
// fail, a hook run on every call and the number of calls.
//
//   fakePlatform().faults.set("getChassisCpldInfo", HalTest::Fault::notSupported);
//   fakeMgmtIf().faults.set("getstats 1.2", HalTest::Fault::badParm, "getstats: unknown interface: 1.2");

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/SvcErr.h"

namespace HalTest {

// How an operation of a fake service fails.
enum class Fault {
    none,
    notSupported,  // Hal::NoSuchSvcErr, as on a platform without the operation
    badParm,       // Hal::BadParmSvcErr with the switch's text
    stdError,      // std::runtime_error with the switch's text
    nonStandard,   // a NonStandardThrow, derived from no standard exception
};

// What Fault::nonStandard throws.
struct NonStandardThrow {
    std::string text;
};

class FaultSwitches {
public:
    // The next `times` calls of `op` (every call when negative) fail with
    // `fault`. `op` is an operation's name, or its name, a blank and an
    // argument ("getstats 1.2", "getbpstats 3") for the calls with that
    // argument only. `text` is the exception's text; the operation's name
    // when empty.
    void set(std::string const& op, Fault fault, std::string const& text = std::string(), int times = -1) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_switches[op] = Switch{fault, text.empty() ? op : text, times};
    }
    // Runs `fn` on every call of `op` (name only), before any fault.
    void onCall(std::string const& op, std::function<void()> fn) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_hooks[op] = std::move(fn);
    }
    // Switches, hooks and counts.
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_switches.clear();
        m_hooks.clear();
        m_calls.clear();
    }
    int calls(std::string const& op) const {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_calls.find(op);
        return it == m_calls.end() ? 0 : it->second;
    }

    // What a fake does first in each operation: counts the call, runs the
    // hook and throws the fault switched on for the operation with that
    // argument, else for the operation. `op` is a literal: NoSuchSvcErr keeps
    // it.
    void hit(char const* op, std::string const& arg = std::string()) {
        std::function<void()> hook;
        Switch fire;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            ++m_calls[op];
            auto h = m_hooks.find(op);
            if (h != m_hooks.end()) {
                hook = h->second;
            }
            fire = take(arg.empty() ? std::string() : std::string(op) + " " + arg);
            if (fire.fault == Fault::none) {
                fire = take(op);
            }
        }
        if (hook) {
            hook();
        }
        switch (fire.fault) {
            case Fault::none:
                return;
            case Fault::notSupported:
                throw Hal::NoSuchSvcErr(op);
            case Fault::badParm:
                throw Hal::BadParmSvcErr(fire.text);
            case Fault::stdError:
                throw std::runtime_error(fire.text);
            case Fault::nonStandard:
                throw NonStandardThrow{fire.text};
        }
    }

private:
    struct Switch {
        Fault fault = Fault::none;
        std::string text;
        int times = 0;
    };
    // The switch of `key` when it fires now, counting it down.
    Switch take(std::string const& key) {
        auto it = m_switches.find(key);
        if (key.empty() || it == m_switches.end() || it->second.times == 0) {
            return Switch();
        }
        if (it->second.times > 0) {
            --it->second.times;
        }
        return it->second;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, Switch> m_switches;
    std::map<std::string, std::function<void()>> m_hooks;
    std::map<std::string, int> m_calls;
};

}  // namespace HalTest

#endif
