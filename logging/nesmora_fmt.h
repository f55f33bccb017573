/* The output formats of the event destinations, apart from sending, so that
 * the bytes can be checked without collectors. Internal to the library. */
#ifndef NESMORA_FMT_H
#define NESMORA_FMT_H

#include <stdbool.h>

#include "logging/nesmora_dest.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A syslog line in the destination's format (RFC 5424 style or traditional);
 * false for any other format number. */
bool nesmora_fmt_syslog(const nesmora_dest_t* dest, const nesmora_record_t* record, nesmora_buf_t* out);
/* A file-log record of this thread with the given sequence number. */
bool nesmora_fmt_filelog(const nesmora_record_t* record, unsigned sequence, nesmora_buf_t* out);
/* Every public key with a value as name="value", separated by ','. */
bool nesmora_fmt_splunk(const nesmora_record_t* record, nesmora_buf_t* out);
/* Compiles the CEF templates once per process. */
bool nesmora_fmt_cef_prepare(void);
/* The CEF text of the template the record's arcsight_format names. */
bool nesmora_fmt_cef(const nesmora_record_t* record, nesmora_buf_t* out);

/* The process id as decimal text (computed once per process). */
const char* nesmora_pid_text(void);

#ifdef __cplusplus
}
#endif

#endif
