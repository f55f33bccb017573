// Small utilities of the client library: allocation, name cleaning, process
// check, random numbers, archive checksum line, bounded copies and slot names.

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/CommandRunner.h"
#include "client/HalLog.h"
#include "client/hal.h"

extern "C" {

int32_t log_level_override = 0;

void* hal_alloc(unsigned int size) {
    return std::calloc(1, size);
}

void hal_free(void* block) {
    std::free(block);
}

// Keeps only printable ASCII (0x20 to 0x7E) up to sourceLength or the first NUL, at most
// destinationSize - 1 of them, and always terminates once the checks pass. The result is 0 when
// any printable character was seen, even if none fit: a, tab, b with size 8 gives "ab" and 0, and
// a lone newline gives "" and -1.
int hal_clean_name(const char* source, char* destination, unsigned int sourceLength, int destinationSize) {
    if (sourceLength == 0 || source == nullptr || destination == nullptr || destinationSize < 1) {
        return -1;
    }
    bool found = false;
    int written = 0;
    for (unsigned int i = 0; i < sourceLength && source[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c < 0x20 || c > 0x7E) {
            continue;
        }
        found = true;
        if (written < destinationSize - 1) {
            destination[written++] = static_cast<char>(c);
        }
    }
    destination[written] = '\0';
    return found ? 0 : -1;
}

// 1 when ps ran and any output line contains the id as text; 0 otherwise, also when the command
// failed to start.
int is_process_running(unsigned int pid) {
    // The id is formatted from a number, so the command line holds digits only.
    std::string id = std::to_string(pid);
    std::string output;
    if (Hal::Cmd::runner().fork("ps -p " + id, output) < 0) {
        return 0;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(id) != std::string::npos) {
            return 1;
        }
    }
    return 0;
}

// Reseeds from the current microsecond on each call, so two calls within one microsecond return
// the same value.
int hal_random(void) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        HAL_LOG(HAL_LOG_WARNING, "hal_random: gettimeofday failure");
        tv.tv_usec = 0;
    }
    std::srand(static_cast<unsigned int>(tv.tv_usec));
    return std::rand();
}

// Stores the first word of the file's first line in output, which needs 64 bytes. The result is -1
// for null arguments, an unopenable file or a line without a word.
int hal_read_tarball_version(const char* path, char* output) {
    std::FILE* p_file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (p_file == nullptr || output == nullptr) {
        if (p_file != nullptr) {
            std::fclose(p_file);
        }
        HAL_LOG(HAL_LOG_ERR, "hal_read_tarball_version: unable to read tarball md5 sum");
        return -1;
    }
    char line[64];
    if (std::fgets(line, sizeof(line), p_file) == nullptr || std::sscanf(line, "%63s", output) != 1) {
        HAL_LOG(HAL_LOG_WARNING,
                "hal_read_tarball_version: error reading tarball md5 sum - unexpected format");
        std::fclose(p_file);
        return -1;
    }
    HAL_LOG(HAL_LOG_DEBUG, "hal_read_tarball_version: %s", output);
    std::fclose(p_file);
    return 0;
}

// Slot 0 gives base alone, and any other slot is appended in decimal: base "tty" with slot 3 gives
// "tty3". Output is cut to size, and the result is always 0.
int halFmtChassisTerminalName(int slot, const char* base, char* destination, unsigned int size) {
    if (base == nullptr || destination == nullptr || size == 0) {
        return 0;
    }
    if (slot == 0) {
        std::snprintf(destination, size, "%s", base);
    } else {
        std::snprintf(destination, size, "%s%d", base, slot);
    }
    return 0;
}

// *slot stays 0 unless name starts with a digit 1 to 8 followed by a slash: "3/1" gives 3. Any
// other character before a slash, as in "9/1", gives HAL_ERR_SLOT_PREFIX; all other names give
// HAL_OK.
int halGetInterfaceChassisSlot(const char* name, unsigned int* slot) {
    if (slot != nullptr) {
        *slot = 0;
    }
    if (slot == nullptr) {
        return HAL_ERR_BUFFER;
    }
    if (name == nullptr) {
        return HAL_ERR_SLOT_PREFIX;
    }
    if (name[0] != '\0' && name[1] == '/') {
        if (name[0] >= '1' && name[0] <= '8') {
            *slot = static_cast<unsigned int>(name[0] - '0');
            return HAL_OK;
        }
        return HAL_ERR_SLOT_PREFIX;
    }
    return HAL_OK;
}

}  // extern "C"

// Copies at most size - 1 characters and always terminates: size 4 with "abcdef" gives "abc", and
// a null source gives an empty string.
char* hal_safe_strncpy(char* destination, const char* source, unsigned int size) {
    if (destination == nullptr || size == 0) {
        return destination;
    }
    destination[size - 1] = '\0';
    if (source == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    std::strncpy(destination, source, size - 1);
    return destination;
}
