/* Layout of the event publication configuration as the writer stores it in
 * its arena instance: word indexes of the instance data and of its nodes.
 * Words that refer to nodes or texts hold arena offsets. */
#ifndef NESMORA_LAYOUT_H
#define NESMORA_LAYOUT_H

/* The instance list that carries the configuration. */
#define NESMORA_INSTANCES_NAME "nesmora"

enum {
    NESMORA_CFG_PUBLISHERS = 4,
    NESMORA_CFG_DESTS_SECOND = 6,
    NESMORA_CFG_DESTS_FIRST = 8,
    NESMORA_CFG_LINKS = 10,
    NESMORA_CFG_RULES = 12,
    NESMORA_CFG_WORDS = 13,

    NESMORA_PUB_NAME = 0,
    NESMORA_PUB_NEXT = 4,
    NESMORA_PUB_WORDS = 5,

    NESMORA_DEST_NAME = 0,
    NESMORA_DEST_TYPE = 3,
    NESMORA_DEST_NEXT = 4,
    NESMORA_DEST_PRIORITY = 6, /* syslog; also the pool name (2) and the inner name (4, 5) */
    NESMORA_DEST_PROTOCOL = 8,
    NESMORA_DEST_PROGRAM = 10,
    NESMORA_DEST_FORMAT = 12,
    NESMORA_DEST_INNER = 14,
    NESMORA_DEST_LOCAL_BYTE = 72,
    NESMORA_DEST_EXTRA = 19,
    NESMORA_DEST_WORDS = 20,

    NESMORA_LINK_PUBLISHER = 0,
    NESMORA_LINK_DEST = 2,
    NESMORA_LINK_NEXT = 4,
    NESMORA_LINK_WORDS = 5,

    NESMORA_RULE_MODULE = 8,
    NESMORA_RULE_LEVEL = 9,
    NESMORA_RULE_CODE = 10,
    NESMORA_RULE_PUBLISHER = 12,
    NESMORA_RULE_NEXT = 14,
    NESMORA_RULE_WORDS = 15
};

#endif
