/* The firmware manager's shared routines: the log and its tables, the shell
 * runner, the images on disk and their versions, the byte helpers of the
 * transports, the lights-out link, the parallel port and the serial line,
 * the flash slots over them, the quarantine lists and the last-update
 * records. Plain C functions, for the code that compiles the firmware
 * manager in (libostrand and the programs); libostrand exports only the
 * entry points of "fwm/fwm.h".
 *
 * Paths given to these routines and handed back by them are the system's
 * own ("/usr/firmware/..."); they are re-rooted only where a file is
 * opened. */
#ifndef HAL_FWM_FWM_LIB_H
#define HAL_FWM_FWM_LIB_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "fwm/fwm.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FWM_FIRMWARE_DIR "/usr/firmware"
#define FWM_STATE_DIR "/shared/fwmgr"
#define FWM_NOUPGRADE_PATH "/shared/fwmgr/noupgrade"
#define FWM_TMP_QUARANTINE_PATH "/shared/fwmgr/tmp_quarantine"
#define FWM_PCI_DEVICES_PATH "/proc/bus/pci/devices"
#define FWM_BIOS_UPDATE_PATH "/bin/bios_update"
#define FWM_LUMO_FLASH_PATH "/opt/Norv/lumo/lumo_flash"
#define FWM_CPLD_UPDATE_PATH "/bin/cpld_update"
#define FWM_CPLD_MARKER_PATH "/.CPLD_POWER_CYCLE_ATTEMPTED"

/* ---- log ---- */

/* The installed log function (none at start) and the threshold that applies
 * while none is installed (5 at start). Process-wide and unguarded: one
 * check runs at a time. */
extern FWM_LOG_FUNC_T lib_ext_log;
extern FWM_LOG_T lib_log_level;

/* What every entry point that takes a log function does first; none removes
 * the installed one. */
void fwm_install_log(FWM_LOG_FUNC_T log);

/* Formats the line whole (never cut) and hands it to the installed function,
 * or prints it with a line feed on standard output when none is installed
 * and the level passes `lib_log_level`. */
void dbg_log(FWM_LOG_T level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* A fault inside a routine: "name:line - " before the text. FWM_FAULT names
 * the calling function; FWM_FAULT_AS a step by the name its caller gives. */
#define FWM_FAULT_AS(level, name, format, ...) \
    dbg_log((level), "%s:%d - " format, (name), __LINE__, ##__VA_ARGS__)
#define FWM_FAULT(level, format, ...) FWM_FAULT_AS((level), __func__, format, ##__VA_ARGS__)

/* Display names; never null, "" outside the tables. */
const char* fpga_to_str(FWM_FPGA_T kind);
const char* mode_to_str(FWM_SLOT_MODE_T mode);
const char* pic_locale_to_str(PIC_LOCALE_T locale);
const char* rp_to_str(RP_LOCALE_T rp);
const char* arm_board_to_str(FWM_ARM_BOARD_T board);
extern const char* const arm_board_name_map[10];

/* 0 not served by the PIC checks, 1 loader PIC on the parallel port, 2 PIC
 * through the CAN-bus daemon, 3 PIC behind the lights-out link. */
int get_device_type(PIC_LOCALE_T locale);

/* The texts of device result codes 1..26 and FPGA reasons 1..8 at level 3;
 * other values log nothing. */
void print_error(int code);
void print_reason(int reason);

/* ---- shell ---- */

/* Runs `command` through the system's command runner and logs its output at
 * `level` in pieces of at most 127 characters, line ends kept, dropping those
 * that hold a backspace. The exit code 0..255; -1 when no shell started. */
int sys_exe_cmd(const char* command, FWM_LOG_T level);

/* ---- images on disk and version texts ---- */

const char* get_fpga_bitstream_prefix(FWM_FPGA_T kind);
const char* get_fpga_ver_delimiter(FWM_FPGA_T kind);

/* The first four dot-separated 8-bit numbers directly after an occurrence of
 * `delimiter` (hexadecimal for TRQ), packed major first; 0 when none. */
uint32_t extract_fpga_build_ver(FWM_FPGA_T kind, const char* text, const char* delimiter);
/* As above with a `format` of exactly two 8-bit conversions ("%hhd.%hhd");
 * major in the high byte. */
uint16_t extract_major_minor_ver(const char* text, const char* delimiter, const char* format);

/* The newest image: among the names that begin with the prefix and carry a
 * nonzero version, the highest version, and of equal ones the name that
 * sorts last. `path` (may be null) receives "directory/name", cut to
 * `path_size`. 0 when none. */
uint32_t get_fpga_disk_ver(FWM_FPGA_T kind, char* path, size_t path_size, const char* directory);
uint16_t get_major_minor_disk_ver(char* path, size_t path_size, const char* prefix, const char* delimiter,
                                  const char* format);
/* BIOS images in "/usr/firmware": the number between the last "-" and the
 * last "." (dots between digit groups ignored). */
uint32_t get_bios_disk_ver(char* path, size_t path_size, const char* prefix);
/* CPLD images in "/usr/firmware": the number after the last "-" before the
 * first ".", read as C reads "0x12", "012" or "12". */
uint32_t get_cpld_disk_ver(char* path, size_t path_size, const char* prefix);

/* One record of an Intel HEX (hex-32) text line. */
typedef struct {
    uint8_t count;
    uint8_t addr[2]; /* in line order: high byte first */
    uint8_t type;
    uint8_t data[256];
    uint8_t checksum;
} FWM_HEX32_RECORD_T;

/* 1 when `line` (at most `length` characters) is a whole record with a right
 * checksum; fills `out` and the 16-bit wrapping sum of its data bytes. */
int convert_hex32_line(const char* line, int length, FWM_HEX32_RECORD_T* out, uint16_t* data_sum);
/* 1 when every line of the file is a right record. */
int verify_hex_file(const char* path);

/* ---- bytes for the transports ---- */

/* (value, count) pairs, counts 1..255. Give `out_capacity` at least
 * `in_length`: an encoding that does not fit returns a length not below the
 * capacity nor the input length, so the caller sends the block raw. */
uint32_t bitstream_run_length_encode(const uint8_t* in, uint32_t in_length, uint8_t* out, uint32_t out_capacity);
/* Words to bytes and back, most significant byte first. */
void serialize(const uint32_t* words, uint8_t* bytes, int count);
void deserialize(const uint8_t* bytes, uint32_t* words, int count);

/* ---- lights-out link (transport 2) ---- */

/* The FPGA programming agent of the lights-out processor. */
#define FWM_LOP_ADDRESS "127.2.0.1"
#define FWM_LOP_PORT 1042
/* How long a read on the link waits for its bytes: longer than the agent's
 * slowest answer, the erase before an upload (up to 90 s). */
#define FWM_LOP_REPLY_WAIT_S 120

/* What get_bitstream_info_lop reads of a slot. */
typedef struct {
    uint32_t words[6]; /* data 0-3 and 4-7 big-endian, 8-23 in arrival order */
    uint8_t slot_mode;
    uint8_t reason; /* also kept with result 13, a failed load */
    uint8_t version_len;
    uint32_t version; /* from the version text; 0 when there is none */
} FWM_BITSTREAM_INFO_T;

/* Results are the agent's status byte (1 success) or the link's own codes:
 * 0 an I/O failure, 16 a request not sent, 21 no response header, 27 the
 * response echoes another command, 31 out of memory. */
int init_lop(void);
void deinit_lop(void);
int open_lop(void);
/* Closes an open link and then always waits 1 s. */
void close_lop(void);
/* 1 when a read on the link ran out of FWM_LOP_REPLY_WAIT_S since it was
 * last opened: the agent took the connection and did not answer. */
int lop_silent(void);
/* With add_crc the last two of the `len` bytes receive the CRC of the rest. */
int write_lop(uint8_t* buf, uint32_t len, int add_crc);
/* Receives exactly `len` bytes (at most `size`) within FWM_LOP_REPLY_WAIT_S. */
int read_lop(uint8_t* buf, uint32_t len, uint32_t size);
int read_header_lop(uint8_t cmd, uint8_t* len, int* has_data);
int read_response_lop(uint8_t cmd, uint8_t* buf, uint8_t* len, uint32_t size, const char* label);
int lop_cmd_get_fw_version(uint8_t* major, uint8_t* minor);
/* `slot` 1 or 2; `kind` picks the delimiter of the version text. */
int get_bitstream_info_lop(FWM_FPGA_T kind, uint8_t slot, FWM_BITSTREAM_INFO_T* info);
int start_upload_lop(FWM_FPGA_T fpga, uint8_t slot, uint32_t offset, uint32_t length);
int upload_bitstream_lop(FWM_FPGA_T fpga, uint8_t slot, uint16_t sent_len, uint16_t raw_len,
                         uint32_t position, uint32_t checksum);
int upload_bitstream_block_lop(const uint8_t* data, uint32_t len);
/* `digest`: the 16 bytes of the MD5 digest of every raw byte sent. */
int finish_upload_lop(FWM_FPGA_T fpga, uint8_t slot, const uint8_t* digest);
int check_boot_loader_mode_lop(void);
/* One byte of the reflected CCITT CRC (CRC-16/X-25 when started at 0xFFFF
 * and complemented at the end). */
uint16_t crc16_add(uint8_t byte, uint16_t crc);

/* ---- parallel port (transport 0) ---- */

#define FWM_PP_DEVICE "/dev/parport0"
/* How long a read of the port waits for a byte: longer than the loader
 * PIC's slowest answer, the erase before it takes an image (up to 30 s). */
#define FWM_PP_REPLY_WAIT_S 60
/* The longest boot-loader packet on the wire, and the most bytes (data and
 * checksum) that get_packet hands back. */
#define FWM_PP_PACKET_MAX 255
#define FWM_PP_PACKET_DATA_MAX 256

/* Device selections of set_pp_select and claim_pp. */
enum { FWM_PP_SELECT_FPGA = 1, FWM_PP_SELECT_MEZZ_PIC = 2, FWM_PP_SELECT_MAIN_PIC = 3 };

/* 1 success, 0 failure unless said otherwise. */
int init_pp(PIC_LOCALE_T locale);
void deinit_pp(void);
int open_pp(void);
void close_pp(void);
/* Returns the claimed flag. */
int claim_pp(int pattern);
void release_pp(void);
void set_pp_select(int pattern);
/* direction 0 writes, 1 reads; `done` receives the bytes moved. */
int do_pp(int direction, uint8_t* buffer, uint32_t length, uint32_t* done);
/* With the checksum option byte 1 travels 2 higher and the 16-bit byte sum
 * follows, high byte first; the caller's buffer is left as it was. */
int write_pp(uint8_t* buffer, uint32_t length, int with_checksum);
int read_pp(uint8_t* buffer, uint32_t length);
/* The reply's result code (21 when no header came); `data_length` receives
 * its data length. */
int read_header(uint8_t expected, uint8_t* data_length);
int send_packet(const uint8_t* data, int length);
/* `out` holds FWM_PP_PACKET_DATA_MAX bytes; `length` receives the count of
 * data and checksum bytes. */
int get_packet(uint8_t* out, int* length);
int check_boot_loader_mode(int* active);
/* The selections (FWM_PP_SELECT_*) whose device let a read run out of
 * FWM_PP_REPLY_WAIT_S since the port was last opened, in the order they
 * did: the nth (from 0), or 0 past the last. */
int pp_silent(int nth);

/* ---- serial line to the ARM FPGA loader (transport 1) ---- */

#define FWM_ACM_DEVICE "/dev/ttyACM%d"
#define FWM_USB_SERIAL_DEVICE "/dev/ttyUSB%d"
#define FWM_TTY_CLASS_DIR "/sys/class/tty"
/* The most data bytes a loader reply carries, and the longest reply. */
#define FWM_SPI_DATA_MAX 27
#define FWM_SPI_REPLY_MAX 32
/* Room a version text of the bitstream information needs (255 and its
 * terminator). */
#define FWM_SPI_TEXT_MAX 256

/* One loader command: the parameters go out of `data` and the reply's data
 * come back into it (at least FWM_SPI_DATA_MAX bytes; may be null for a
 * command without either). */
typedef struct {
    uint8_t command;
    uint8_t length;
    uint8_t* data;
    uint8_t status;
} FWM_SPI_CMD_T;

/* Results of the command functions besides the loader's own status: */
enum {
    FWM_SPI_TOO_LONG = 21,   /* block longer than a frame can announce; nothing sent */
    FWM_SPI_OTHER_CMD = 27,  /* the reply answers another command */
    FWM_SPI_BAD_REPLY = 28,  /* reply too short, data length above 27, text short */
    FWM_SPI_BAD_CRC = 29,
    FWM_SPI_NO_REPLY = 30
};

/* 1 for the board kinds 1 to 9. */
int valid_arm_board(FWM_ARM_BOARD_T board);
/* The n of "/dev/ttyACM<n>" (the loader's command port) or of
 * "/dev/ttyUSB<n>" (its programming port) for the board; -1 when none. */
int get_acm_device_node(FWM_ARM_BOARD_T board);
int get_arm_fpga_device_node(FWM_ARM_BOARD_T board);
/* The command port's n as get_acm_device_node finds it, logging and
 * printing nothing. */
int find_acm_device_node(FWM_ARM_BOARD_T board);

/* Opens the line raw at `baud` (1200 to 115200); 1 open, 0 not (and then
 * nothing is left open). */
int init_serial(const char* path, int baud);
/* Restores the settings found at open and closes the line. */
void close_serial(void);
/* Reads until `wanted` bytes came or `polls` 1-ms waits for bytes passed
 * without any; the count received (also in `received`). */
int read_serial(uint8_t* buffer, int wanted, int* received, int polls);
/* Writes every byte; gives up after a few failed writes or when the line
 * takes nothing for FWM_SERIAL_STALL_S. */
void write_serial(const uint8_t* buffer, int count);
/* One 0x00 byte, a pause of 500 ms, then both directions discarded. */
void flush_serial(void);
#define FWM_SERIAL_STALL_S 30

int response_receive_bytes(uint8_t* buffer, int maximum, int polls);
/* The command frame with its CRC; always 1. */
int spi_cmd_send(FWM_SPI_CMD_T* record);
/* 1, the loader's status, or a transport code of the enum above. */
int spi_cmd_receive(FWM_SPI_CMD_T* record, int polls);

/* Slots 1 and 2; `fpga` picks the loader's device byte. */
int spi_cmd_identify(char* text); /* FWM_SPI_DATA_MAX + 1 bytes */
int spi_cmd_get_fw_version(uint8_t* major, uint8_t* minor);
int spi_cmd_get_bootloader_version(uint8_t* major, uint8_t* minor);
/* `block16` 16 bytes, `text` FWM_SPI_TEXT_MAX bytes; any may be null. */
int spi_cmd_get_bitstream_info(FWM_FPGA_T fpga, int slot, uint32_t* word0, uint32_t* word1, uint8_t* block16,
                               uint8_t* mode, uint8_t* byte25, char* text);
int spi_cmd_verify_bitstream(FWM_FPGA_T fpga, int slot);
int spi_cmd_set_bitstream_state(FWM_FPGA_T fpga, int slot, FWM_SLOT_MODE_T mode);
int spi_cmd_start_bitstream_upload(FWM_FPGA_T fpga, int slot, uint32_t offset, uint32_t length);
/* `block` as sent (`block_length` bytes, encoded or raw) for `raw_length`
 * bytes of the file from `file_offset`. */
int spi_cmd_upload_bitstream_data(FWM_FPGA_T fpga, int slot, const uint8_t* block, uint32_t block_length,
                                  uint32_t raw_length, uint32_t file_offset);
/* `digest`: the 16 bytes of the MD5 digest of the file. */
int spi_cmd_finish_bitstream_upload(FWM_FPGA_T fpga, int slot, const uint8_t* digest);
/* 1 when the device on the open line names itself an FPGA loader. */
int spi_identify_FPGALoader(void);
/* 1 when, since the line was last opened, two commands in a row got not a
 * byte of reply: the loader takes the line and does not answer. */
int serial_silent(void);

extern const char cARMFPGALoaderIdentity[];
extern const char cUFLFPGALoaderIdentity[];

/* The reset line of the board's USB-serial bridge: state 1 releases it, 0
 * puts it into reset. 0 done (or a board without a line), -1 refused. */
int tiusb_reset(FWM_ARM_BOARD_T board, int state);

/* ---- flash slots over the three transports ---- */

/* Nonzero when open. Transport 1 needs the ACM node (-1: none, fails at
 * once); the position picks the loader PIC on the parallel port. */
int init_transport(FWM_TRANSPORT_T transport, PIC_LOCALE_T position, int acm_node);
void deinit_transport(FWM_TRANSPORT_T transport);
/* How many devices behind the transport let a reply run out of its wait
 * since it was last opened (lop_silent, pp_silent, serial_silent): 0 when
 * every device asked answered. */
int transport_silent(FWM_TRANSPORT_T transport);

/* The slot's mode, 0 when it cannot be read or set. */
FWM_SLOT_MODE_T get_slot_mode(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport);
FWM_SLOT_MODE_T set_slot_mode(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode, FWM_TRANSPORT_T transport);
FWM_SLOT_MODE_T get_slot_mode_pp(FWM_FPGA_T kind, int slot);
FWM_SLOT_MODE_T get_slot_mode_lop(FWM_FPGA_T kind, int slot);
FWM_SLOT_MODE_T get_slot_mode_spi(FWM_FPGA_T kind, int slot);
/* Over the parallel port the mode the PIC reports once it was set. */
FWM_SLOT_MODE_T set_slot_mode_pp(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode);
FWM_SLOT_MODE_T set_slot_mode_lop(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode);
FWM_SLOT_MODE_T set_slot_mode_spi(FWM_FPGA_T kind, int slot, FWM_SLOT_MODE_T mode);

/* The build version stored in the slot; 0 when unread, 0xFFFFFFFF for a
 * slot the loader PIC reports empty. */
#define FWM_EMPTY_SLOT_VERSION 0xFFFFFFFFu
uint32_t get_flash_ver(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport);
uint32_t get_flash_ver_pp(FWM_FPGA_T kind, int slot);
uint32_t get_flash_ver_lop(FWM_FPGA_T kind, int slot);
uint32_t get_flash_ver_spi(FWM_FPGA_T kind, int slot);

/* The running FPGA's version register; 0 when it cannot be read. */
uint32_t get_reg_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance);
/* The BCD register at `offset` from region 0 of the instance-th function
 * 0xB7B7:`device` (0x0004 stands in for a missing 0x0003). */
uint32_t get_pci_reg_ver(PCI_LOCALE_T instance, uint16_t device, uint32_t offset);
/* The TRQ's register 2, the port then claimed back for the position's PIC. */
uint32_t get_trq_reg_ver(PIC_LOCALE_T position);

/* Whether the FPGA loaded from the slot after a reboot: 1 loaded, 0 not,
 * FWM_NO_LOAD_STATUS on a transport that cannot tell (the serial line). */
#define FWM_NO_LOAD_STATUS (-1)
int check_load_status(FWM_FPGA_T kind, int slot, FWM_TRANSPORT_T transport);
int check_load_status_pp(FWM_FPGA_T kind);
int check_load_status_lop(FWM_FPGA_T kind, int slot);
/* Has the TRQ configured from the slot at once (parallel port); 1 when the
 * command went out. */
int configure_trq_from_slot_pp(int slot);
/* ---- FPGA images: upload into a slot, and the check ---- */

/* The whole image file into the slot: 1 written and, over the parallel
 * port and the lights-out link, the slot then reports `expected_version`;
 * over the serial line 1 when load_image_spi gave 1. 0 otherwise, also for
 * an unknown transport, or kind or slot 0 on transports 0 and 2. */
int load_image(FWM_FPGA_T kind, int slot, const char* path, FWM_TRANSPORT_T transport, uint32_t expected_version);
/* The data offset of the image's header ("#", two hex digits); 1 read. */
int get_image_offset(int fd, uint32_t* offset);
/* The file's length; 1 when it is not empty and fits in 32 bits. */
int get_image_length(int fd, uint32_t* length);
/* Through the ARM FPGA loader: 1, 32 no file (or its length cannot be
 * told), 34 no header, 21 longer than a 32-bit length, 31 no memory, or the
 * first failing code of the loader's commands. */
int load_image_spi(FWM_FPGA_T kind, int slot, const char* path);
/* The progress line of an ARM upload, at even percentages; `done` 0 starts
 * the upload's clock. */
void print_upload_progress(uint32_t done, uint32_t total);

/* 1 or 2, the first slot whose mode is active; 0 none. */
int get_active_slot(FWM_FPGA_T kind, FWM_TRANSPORT_T transport);
/* The slot a new image goes to: 2 when slot 1 is active, else 1. */
int get_inactive_slot(FWM_FPGA_T kind, FWM_TRANSPORT_T transport);
/* Judges the update the record names, if any: 1 to go on, 0 when it failed
 * (the slot then inactive and the version quarantined). */
int check_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_TRANSPORT_T transport);
/* Whether a slot holds `disk_version` (the inactive one is then activated
 * and recorded); `up_to_date` 1 when so. */
int check_flash_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t disk_version, uint32_t* up_to_date,
                    uint32_t* reboot, FWM_TRANSPORT_T transport);
/* Writes the image into the inactive slot, activates and records it; 1 when
 * it is in place (for the TRQ: loaded). A failed write quarantines the
 * version. */
int update_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t disk_version, const char* image_path,
               uint32_t* reboot, FWM_TRANSPORT_T transport);
/* Configures the TRQ from the slot at once and judges it (parallel port). */
int load_trq_from_slot(int slot);

/* ---- loader PICs (on the parallel port, claimed for the locale) ---- */

/* Both versions; the firmware is 0 while the boot loader runs, the boot
 * loader 0 under firmware older than 4.06. 1 read, else 0 with both 0 (also
 * when a running boot loader answered without its version). */
int get_lpic_info(PIC_LOCALE_T locale, uint16_t* firmware, uint16_t* boot_loader);
/* 1 when the PIC's firmware is 6.01 or later. */
int check_min_lpic_ver(PIC_LOCALE_T locale);
/* The check of fwm_check_pic_ver for locales 1, 3 and 10: opens and closes
 * the port itself. */
int check_lpic_ver(PIC_LOCALE_T locale, FWM_LOG_FUNC_T log);

/* ---- PICs through the CAN-bus daemon ---- */

/* The client sockets of version queries and of programming runs. */
#define FWM_CAN_VER_SOCK "/var/run/morid.fwmgr.ver.sock"
#define FWM_CAN_SOCK "/var/run/morid.fwmgr.sock"

/* Both versions of the PIC of `locale` on the blade in `slot` (0 this one);
 * 1 when it answered, else 0 with both 0. */
int get_cpic_info(PIC_LOCALE_T locale, uint32_t slot, uint16_t* firmware, uint16_t* boot_loader);
/* The check of fwm_check_pic_ver for the CAN locales; `reboot` is set to 0. */
int check_cpic_ver(PIC_LOCALE_T locale, uint32_t slot, uint32_t* reboot);
/* Programs the PIC from the hex-32 image; true when every record was taken
 * and the PIC was restarted. */
bool program_pic(PIC_LOCALE_T locale, uint32_t slot, const char* image_path);
/* The locale's columns: the oldest boot loader that takes an update (0 for
 * a locale of another kind, logged), its CAN bus (0), its failure counter
 * file (none) and the count in it. */
uint16_t min_bl_ver_supported(PIC_LOCALE_T locale);
uint8_t can_bus_of_locale(PIC_LOCALE_T locale);
const char* fail_count_path(PIC_LOCALE_T locale);
int read_fail_count(PIC_LOCALE_T locale);

/* ---- PCI ---- */

int get_dev_count(uint16_t vendor, uint16_t device);

/* ---- quarantine and last-update records ---- */

/* Creates "/shared/fwmgr" (mode 0755) when missing; 1 when it is there. */
int create_fwmgr_dir(void);

const char* get_quarantine_path(FWM_FPGA_T kind);
int is_ver_quarantined(FWM_FPGA_T kind, uint32_t version);
/* Puts the version on top of the kind's list (at most 25 lines); 1 done. */
int quarantine_ver(FWM_FPGA_T kind, uint32_t version);

const char* get_update_path(FWM_FPGA_T kind, PIC_LOCALE_T position);
/* The recorded version and slot; 0 and slot 0 without a record. */
uint32_t read_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t* slot);
/* 1 when the record was written and reads back equal. */
int write_last_update(FWM_FPGA_T kind, PIC_LOCALE_T position, uint32_t version, uint32_t slot);

/* ---- BIOS and management processor ---- */

/* Runs the BIOS flash program on the image (and the layout file, may be
 * empty); 1 and `flashed` 1 when it exited with 0, else 0. */
int update_bios(const char* image_path, uint32_t* flashed, const char* layout_file);
/* The management processor's three parts, each checked and, when old,
 * updated; 1 when all three end current. */
int lumo_update(void);
/* The flash tool with `options`; its exit code. */
int run_lumo_flash(const char* options);

/* ---- remote processors and the CPLD ---- */

/* Kinds of consecutive-failure counters, one file each under /var/run. */
enum { FWM_FAILS_LOP = 1, FWM_FAILS_ZRQ = 2, FWM_FAILS_CPLD = 3 };

/* The check of fwm_check_rp_ver without its banners and marker test. */
int check_rp_ver(RP_LOCALE_T rp);
/* Both versions through the LOP daemon, three attempts; 1 read, else 0 with
 * both 0. */
int get_rp_info(RP_LOCALE_T rp, uint16_t* firmware, uint16_t* bootloader);

/* The counter file of a kind, or none. */
const char* get_rp_fails_path(int kind);
/* The count; 0 without a file or a number in it. */
int read_rp_fails(int kind);
/* Removes the file; true when the count then reads 0. */
bool clear_rp_fails(int kind);
/* true when the file now holds `count`. */
bool write_rp_fails(int count, int kind);

/* The check of fwm_check_cpld_ver without its banners and marker test. */
int check_cpld_ver(const char* prefix, uint16_t lowest_auto, const char* gpio_image);
/* The CPLD's version through the LOP daemon; 1 read, else 0 with 0. */
int get_cpld_ver(uint16_t* version);

#ifdef __cplusplus
}
#endif

#endif
