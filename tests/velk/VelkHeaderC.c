/* The statistics interface is a C interface: its header compiles as C. */
#include "stats/velk.h"

int velk_header_is_c(void);

int velk_header_is_c(void) {
    __VELK* h = 0;
    __VELKTABLE* t = 0;
    __VELKROW* row = 0;
    __VELKCOL const cols[] = {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY}};
    int ok = velk_create(&h, 0) == 0 && velk_table_register(h, &t, "c_table", cols, 1, 4) == 0 &&
             velk_row_create(h, t, &row) == 0;
    if (row != 0) {
        velk_row_drop(row);
    }
    velk_destroy(h);
    return ok;
}
