// The slot of the blade kelvor runs on, asked of the CAN daemon or of the
// lights-out processor and kept for the run.
#ifndef HAL_TOOLS_KELVOR_LOCALSLOT_H
#define HAL_TOOLS_KELVOR_LOCALSLOT_H

namespace Kelvor {

// The client path both slot queries bind to.
extern const char kSlotSockPath[];

// -1 no answer (not asked, no daemon installed, or the query failed), 0 the
// system has no slot, else the slot. A failure is asked again at the next
// call; an answer is kept.
int get_local_slot();
// The same without a message on a failure: for the usage text, which the
// messages would cut in two.
int get_local_slot_quietly();

// One query; on a failure they print it after their prefix (unless not to
// `report`) and give -1. A daemon that does not answer is named with its
// socket in the failure's text.
int get_slot_can(bool report = true);
int get_slot_lop(bool report = true);

// One query, failing with the socket's error class.
int query_slot_can(bool report = true);
int query_slot_lop(bool report = true);

}  // namespace Kelvor

#endif
