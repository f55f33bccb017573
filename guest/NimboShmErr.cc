/*
 * Defines the component names and messages that the segment errors take as template arguments;
 * they are defined here, not in the header, so each array has one definition in the program.
 */
#include "guest/NimboShmErr.h"

namespace Hal {

char const nimboShmIntf[] = "nimboShmIntf";
char const nimboShmQuerySegErr[] = "Query segment error";
char const nimboShmCopyDataSegErr[] = "Copy data segment error";
char const nimboShmWriteDataSegErr[] = "Write data segment error";

char const nimboShm[] = "nimboShmMgr";
char const nimboShmNoSuchSeg[] = "No such Segment";
char const nimboShmSegDataOutBound[] = "Segment data beyond the size limit";
char const nimboShmSegDataNoChange[] = "Segment data/timestamp no change";
char const nimboShmSegStampChanged[] = "Segment timestamp changed";
char const nimboShmSegStatusInvalid[] = "Segment invalid";

}  // namespace Hal
