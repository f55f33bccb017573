#ifndef VARNEL_HAL_H
#define VARNEL_HAL_H

/* The client interface to the chassis manager: open a handle, put requests,
 * read the answers. Every int result is one of the hal_status codes below or
 * the failure code that the answering component put in its reply. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hal_handle hal_handle;

/* Only the second word (`pid`) travels with a kill request. */
typedef struct hal_pid {
    uint32_t reserved;
    uint32_t pid;
} hal_pid_t;

typedef enum { MGMT_OP_ADD = 0, MGMT_OP_DEL = 1 } MGMT_OP;

enum hal_status {
    HAL_OK = 0,
    HAL_ERR_NULL_ID_BUFFER = 1,         /* null identifier buffer */
    HAL_ERR_NO_HANDLE = 2,              /* no handle, no open yet, null slot-list output */
    HAL_ERR_CREATE_MESSAGE = 3,         /* the terminal could not create a message */
    HAL_ERR_CREATE_ELEMENT = 4,         /* the request element could not be built */
    HAL_ERR_SEND = 5,                   /* sending the request failed */
    HAL_ERR_WAIT = 6,                   /* waiting for the reply failed */
    HAL_ERR_TIMEOUT = 7,                /* no matching reply within the time-out */
    HAL_ERR_RECEIVE = 8,                /* receiving a message failed */
    HAL_ERR_FAILOVER_OPEN = 9,          /* a failover port could not be opened */
    HAL_ERR_FAILOVER_PORT = 10,         /* a failover port other than 1 or 2 */
    HAL_ERR_FAILOVER_SET = 11,          /* the failover lines could not be set */
    HAL_ERR_UNSUPPORTED = 12,           /* not supported on this platform */
    HAL_ERR_NOT_IMPLEMENTED = 13,       /* not implemented, or not for this family */
    HAL_ERR_BUFFER = 14,                /* an output buffer is null or too small */
    HAL_ERR_SLOT_PREFIX = 15,           /* interface slot prefix not a digit 1 to 8 */
    HAL_ERR_FAILOVER_PEER_UNKNOWN = 16, /* the peer's failover lines could not be read */
    HAL_ERR_NULL_ADDRESS = 17,          /* a required address text is null */
    HAL_ERR_TOO_LONG = 24,              /* storage above 256 bytes, SFP info above 64 */
    HAL_ERR_BAUD = 37,                  /* console rate not 9600, 19200, 57600, 115200 */
    HAL_ERR_NO_ZIVO = 40                /* no Zivo packet-acceleration ASIC */
};

/* Entries a slot list (halGetChassisAllSlots, halGetChassisDisabledSlots)
 * may write: the caller's array must hold this many. */
#define HAL_MAX_CHASSIS_SLOTS 32
/* Bytes halPlatformSlotAttach may write into its text buffer, NUL included. */
#define HAL_SLOT_ATTACH_TEXT_SIZE 32
#define HAL_STORAGE_MAX 256
#define HAL_SFP_INFO_MAX 64

/* Opening and closing. */
hal_handle* halOpen(char* name, int timeout);
int halClose(hal_handle* handle);

/* Chassis identity and slots. `size` is the capacity of `id`, NUL included. */
int halGetChassisId(hal_handle* handle, char* id, unsigned int size, int timeout);
int halGetSystemSerialId(hal_handle* handle, char* id, unsigned int size, int timeout);
int halGetChassisSlot(hal_handle* handle, unsigned int* slot, unsigned int* total, int timeout);
int halGetChassisAllSlots(hal_handle* handle, unsigned int* slots, unsigned int* count, int timeout);
int halGetChassisDisabledSlots(hal_handle* handle, unsigned int* slots, unsigned int* count, int timeout);

/* Actions. */
int halKill(hal_handle* handle, hal_pid_t pid, int value, int timeout);
int halSetChassisFanSpeed(hal_handle* handle, unsigned int speed, int timeout);
int halSetSerialConsole(hal_handle* handle, int baud, int timeout);
int halSetSerialPort(hal_handle* handle, int baud, int port, int timeout);
int halReset(hal_handle* handle, unsigned int howto, int timeout);

/* LEDs and the annunciator. */
int halBladeLedGet(hal_handle* handle, unsigned int led, int* first, int* second, unsigned int slot,
                   unsigned int timeout);
int halAnnunciatorGet(hal_handle* handle, unsigned int led, int* first, int* second, unsigned int timeout);
int halBladeLedSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                   unsigned int slot, unsigned int timeout);
int halAnnunciatorSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                      unsigned int timeout);
int halHdLedSet(hal_handle* handle, unsigned int led, unsigned int first, unsigned int second,
                unsigned int slot, unsigned int timeout);
int halAnnunciatorState(hal_handle* handle, int value, unsigned long value2, int timeout);

/* Management interface. */
int halSetManagementIfMedia(hal_handle* handle, unsigned int media, int timeout);
int halManagementRouteAdd(hal_handle* handle, const char* dest, const char* gateway, const char* extra,
                          int masklen, uint16_t mtu, uint32_t metric, int timeout);
int halManagementRouteDel(hal_handle* handle, const char* dest, const char* gateway, const char* extra,
                          int masklen, uint16_t mtu, uint32_t metric, int timeout);
int halManagementIpAdd(hal_handle* handle, const char* ip, const char* label, int masklen, int timeout);
int halManagementIpDel(hal_handle* handle, const char* ip, const char* label, int masklen, int timeout);

/* Switching, interfaces and SFP modules. */
int halSetHigigMirror(hal_handle* handle, char* text, int value, int timeout);
int halGetInterfaceOwner(hal_handle* handle, char* ifname, char* owner, int size, int timeout);
int halSFPDuplexGet(hal_handle* handle, uint32_t which, unsigned int* value, int timeout);
int halSFPSpeedGet(hal_handle* handle, uint32_t which, unsigned int* value, int timeout);
int halSFPInfoGet(hal_handle* handle, unsigned char* buf, char* name, unsigned int value, unsigned int count,
                  int timeout);
int halSFPLinkStatusGet(hal_handle* handle, unsigned int* status, int timeout);
int halSFPDetectGet(hal_handle* handle, unsigned int* present, int timeout);
int halStuffOptionFiber(hal_handle* handle, int* value, int timeout);

/* Platform storage and CPLD registers. */
int halStorageWrite(hal_handle* handle, unsigned char* data, unsigned int offset, unsigned int length,
                    int timeout);
int halStorageRead(hal_handle* handle, unsigned char* data, unsigned int offset, unsigned int length,
                   int timeout);
int halCpldWriteReg(hal_handle* handle, unsigned int cpld, unsigned char reg, unsigned char value,
                    int timeout);
int halCpldReadReg(hal_handle* handle, unsigned int cpld, unsigned char reg, unsigned char* value,
                   int timeout);

/* Zivo packet-acceleration ASIC. */
int halGetZivoSdramData(hal_handle* handle, unsigned char* value1, unsigned char* value2, unsigned char* rank,
                        unsigned char* value4, unsigned char* bank, unsigned char* density, int timeout);
int halResetZivo(hal_handle* handle, unsigned int value, int timeout);
int halResetZivoCam(hal_handle* handle, unsigned int value, int timeout);

/* Answered from what the open brought, without a message. */
int halGetSystemType(hal_handle* handle, unsigned int* type, int timeout);
int halHasMgmtBp(hal_handle* handle, unsigned int* has);
int halHasZivo(hal_handle* handle, unsigned int* has);
int halZivoVersion(hal_handle* handle, char* buf, int len);

/* Utilities. */
void* hal_alloc(unsigned int size);
void hal_free(void* block);
int hal_clean_name(const char* source, char* destination, unsigned int sourceLength, int destinationSize);
int is_process_running(unsigned int pid);
int hal_random(void);
int hal_read_tarball_version(const char* path, char* output);
int halFmtChassisTerminalName(int slot, const char* base, char* destination, unsigned int size);
int halGetInterfaceChassisSlot(const char* name, unsigned int* slot);

/* Above 0: the log level the core library's publication uses. */
extern int32_t log_level_override;

#ifdef __cplusplus
}

/* Exported with C++ linkage. */
int halLcdStatus(hal_handle* handle, unsigned long value, int timeout);
int halAnnunciatorInit(hal_handle* handle, int timeout);
int halPlatformSlotAttach(hal_handle* handle, int first, int second, char* text, unsigned int third,
                          int fourth, int timeout);
char* hal_safe_strncpy(char* destination, const char* source, unsigned int size);
#endif

#endif
