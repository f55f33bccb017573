#ifndef HAL_DEV_LOPSEEPROMREADER_H
#define HAL_DEV_LOPSEEPROMREADER_H

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace Hal {

// What the accessors of the SEEPROM objects that a lights-out processor
// serves have in common, whichever blade generation they are for: the size
// limit, the text of an object, the retried read of the objects the box
// cannot do without, and the base MAC address from its text.
namespace LopSeepromReader {

// The most value bytes an object may carry.
const std::size_t kMaxData = 254;
const int kCritAttempts = 5;

// An object's text: its bytes up to the first zero byte.
std::string textOf(std::vector<unsigned char> const& data);

// Six bytes from the twelve hexadecimal digits of `text`. Any other text
// gives six 0xFF bytes and a warning under `src`: a made-up address would be
// worse than one plainly invalid.
void baseMacFromText(std::string const& text, std::vector<unsigned char>& mac, char const* src);

// The error line and the one-second pause between two attempts.
void pauseBeforeRetry(std::string const& name, char const* src);

// For readers that retry every failure.
struct RetryAll {};

// Runs `attempt` until it returns, at most kCritAttempts times; a failure
// of type PassAtOnce, or one that is no standard exception, goes to the
// caller at once, and so does the last attempt's.
template <class PassAtOnce, class Attempt>
int readCritical(std::string const& name, char const* src, Attempt attempt) {
    for (int n = 1;; ++n) {
        try {
            return attempt();
        } catch (PassAtOnce const&) {
            throw;
        } catch (std::exception const&) {
            if (n >= kCritAttempts) {
                throw;
            }
        }
        pauseBeforeRetry(name, src);
    }
}

}  // namespace LopSeepromReader

}  // namespace Hal

#endif
