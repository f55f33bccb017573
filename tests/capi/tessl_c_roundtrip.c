/* A C program over the message library's C functions: two components in two
 * processes exchange a message and its answer, every handle is freed (the
 * sanitizer build checks for leaks at exit), and a table shows what each
 * function gives for null arguments and which line it logs. */

#define _GNU_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "logging/norvlog.h"
#include "msg/tessl.h"

/* Element tags shared by both sides: the request carries TAG_NUMBER and TAG_BYTES, and the peer
   writes TAG_ANSWER and TAG_TEXT into the same payload. */
#define TAG_REQUEST 19
#define TAG_NUMBER 40
#define TAG_ANSWER 41
#define TAG_TEXT 43
#define TAG_BYTES 44

/* Failed checks and rows; the exit status depends on it. After fork each process has its own copy,
   so the peer reports through its exit status instead. */
static int g_failures = 0;

/* Prints on stdout, which the log capture never redirects, so a failure inside a captured row is
   still shown. */
static void fail(const char* what) {
    fprintf(stdout, "FAIL: %s\n", what);
    ++g_failures;
}

/* Records the failing condition's text and carries on; the do-while makes it a single statement. */
#define CHECK(cond)      \
    do {                 \
        if (!(cond)) {   \
            fail(#cond); \
        }                \
    } while (0)

/* Casts to the library's character type; no copy is made. */
static const utf8_char_* u(const char* s) {
    return (const utf8_char_*)s;
}

/* Monotonic milliseconds, so the 10-s and 20-s deadlines are unaffected by changes to the wall
   clock. */
static long nowMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* Zero bytes at the start and inside, so only a length-counted copy brings back all five; the
   final memcmp compares them all. */
static const unsigned char kBytes[] = {0x00, 0xFF, 0x10, 0x00, 0x7E};

/* The peer: tells the parent when it listens, then answers each request
 * with the number plus one, a text and the bytes it got, until the parent
 * closes the quit pipe. Exit status 0 when it answered at least once. */
static int runPeer(const char* directory, int readyFd, int quitFd) {
    /* Opens as "cpeer", a name main writes into the names file. */
    void* terminal = tessl_terminal_open(u("cpeer"), directory);
    int answered = 0;
    long deadline = nowMs() + 20000;
    /* 'R' tells the parent it listens, 'F' that the open failed; either way the parent's wait
       ends. */
    char const ready = terminal != NULL ? 'R' : 'F';
    /* Exit 2 when the byte cannot be written or the open failed; close is called even with a null
       terminal, which the null table shows logs nothing. */
    if (write(readyFd, &ready, 1) != 1 || terminal == NULL) {
        tessl_terminal_close(terminal);
        return 2;
    }
    close(readyFd);
    while (nowMs() < deadline) {
        struct pollfd quit = {quitFd, POLLIN, 0};
        /* Waits up to 100 ms on the quit pipe and the terminal together. A positive result is
           taken as the quit descriptor being ready, which happens when the parent closes the write
           end. -2 ends the peer with status 3, other nonzero results try again, and 0 leads to the
           drain below. */
        int r = tessl_terminal_pollfd(&quit, 1, 100, terminal, (void*)NULL);
        if (r > 0) {
            break;
        }
        if (r == -2) {
            tessl_terminal_close(terminal);
            return 3;
        }
        if (r != 0) {
            continue;
        }
        for (;;) {
            void* message = NULL;
            void* payload;
            unsigned int number = 0;
            const unsigned char* bytes = NULL;
            unsigned int length = 0;
            /* Drains every message received until receive fails or yields no message. */
            if (!tessl_terminal_receive_message(terminal, &message) || message == NULL) {
                break;
            }
            payload = tessl_message_get_payload(message);
            /* The chain stops at its first failing step, so a message lacking TAG_NUMBER or
               TAG_BYTES goes unanswered. The answer is the request's payload edited in place, with
               source and destination swapped so it goes back to the sender. */
            if (payload != NULL && tessl_element_get_subelement_value_as_uint(payload, TAG_NUMBER, &number) &&
                tessl_element_get_subelement_value_as_bytestream(payload, TAG_BYTES, &bytes, &length) &&
                tessl_element_set_subelement_value_as_uint(payload, TAG_ANSWER, number + 1) &&
                tessl_element_set_subelement_value_as_string(payload, TAG_TEXT, u("pong")) &&
                tessl_message_swap_source_destination(message) &&
                tessl_terminal_send_message(terminal, message)) {
                ++answered;
            }
            /* Both handles are freed whether or not the message was answered; get_payload hands
               out a handle of its own. */
            tessl_free_handle(payload);
            tessl_free_handle(message);
        }
    }
    tessl_terminal_close(terminal);
    /* Exit 0 only when at least one message was answered; 4 means the peer was told to quit before
       any came. */
    return answered > 0 ? 0 : 4;
}

/* The request, sent to the peer; the answer read back. */
static void exchange(const char* directory) {
    /* Opens as "cmain"; the peer answers to this name because it swaps source and destination. */
    void* terminal = tessl_terminal_open(u("cmain"), directory);
    void* message;
    void* request;
    void* number;
    void* answer = NULL;
    void* payload;
    void* again;
    unsigned int value = 0;
    const utf8_char_* text = NULL;
    const unsigned char* bytes = NULL;
    unsigned int length = 0;
    long deadline;

    CHECK(terminal != NULL);
    if (terminal == NULL) {
        return;
    }
    message = tessl_terminal_create_message(terminal);
    CHECK(message != NULL);
    CHECK(tessl_message_set_destination(message, u("cpeer")));
    CHECK(tessl_message_set_payload_schema(message, u("c binding test"), TESSL_SCHEMA_TYPE_LITERAL));
    /* Both elements come from the message. The number is attached to the request as a sub-element,
       and the bytes are set directly as a sub-element of the request. */
    request = tessl_message_create_element(message, TAG_REQUEST);
    number = tessl_message_create_element(message, TAG_NUMBER);
    CHECK(request != NULL && number != NULL);
    /* 41 goes out; the peer's answer must be 42. */
    CHECK(tessl_element_set_value_as_uint(number, 41));
    CHECK(tessl_element_add_subelements(request, number));
    CHECK(tessl_element_set_subelement_value_as_bytestream(request, TAG_BYTES, kBytes, sizeof kBytes));
    CHECK(tessl_message_set_payload(message, request));
    CHECK(tessl_terminal_send_message(terminal, message));
    /* Still the caller's after sending. */
    CHECK(strcmp((const char*)tessl_message_get_destination(message), "cpeer") == 0);
    CHECK(strcmp((const char*)tessl_message_get_source(message), "cmain") == 0);
    /* The element and message handles are freed only after sending, and are no longer needed. */
    tessl_free_handle(number);
    tessl_free_handle(request);
    tessl_free_handle(message);

    /* Up to 10 s in 100-ms waits; an error wait is recorded by CHECK and the loop goes on. */
    deadline = nowMs() + 10000;
    while (answer == NULL && nowMs() < deadline) {
        tessl_terminal_wait_result_ w = tessl_terminal_wait_for_message(terminal, 100);
        CHECK(w != TESSL_WAIT_ERROR);
        if (w == TESSL_WAIT_MESSAGE_READY) {
            /* Fills `answer`, which ends the loop. */
            CHECK(tessl_terminal_receive_message(terminal, &answer));
        }
    }
    CHECK(answer != NULL);
    if (answer == NULL) {
        tessl_terminal_close(terminal);
        return;
    }
    CHECK(strcmp((const char*)tessl_message_get_source(answer), "cpeer") == 0);
    CHECK(strcmp((const char*)tessl_message_get_payload_schema(answer), "c binding test") == 0);
    payload = tessl_message_get_payload(answer);
    again = tessl_message_get_payload(answer);
    /* Two calls give the same handle; it is freed once per call below. */
    CHECK(payload != NULL && payload == again);
    /* The payload is still the request element, since the peer edited it in place. */
    CHECK(tessl_element_getTag(payload) == TAG_REQUEST);
    CHECK(tessl_element_get_subelement_value_as_uint(payload, TAG_ANSWER, &value) && value == 42);
    CHECK(tessl_element_get_subelement_value_as_string(payload, TAG_TEXT, &text) &&
          strcmp((const char*)text, "pong") == 0);
    CHECK(tessl_element_get_subelement_value_as_bytestream(payload, TAG_BYTES, &bytes, &length) &&
          length == sizeof kBytes && memcmp(bytes, kBytes, length) == 0);
    /* Walking the sub-elements hands out a handle per sub-element. */
    {
        /* Expected count 4: TAG_NUMBER and TAG_BYTES from here, plus TAG_ANSWER and TAG_TEXT from
           the peer. */
        unsigned int tags = 0;
        void* sub;
        CHECK(tessl_element_query_subelements(payload, TESSL_TAG_ANY));
        while ((sub = tessl_element_get_next_subelement(payload)) != NULL) {
            ++tags;
            tessl_free_handle(sub);
        }
        /* Ends the walk started by query_subelements. */
        tessl_element_end_query_subelements(payload);
        CHECK(tags == 4);
    }
    tessl_free_handle(again);
    tessl_free_handle(payload);
    tessl_free_handle(answer);

    /* Nothing left: success, and null in the place given. */
    answer = (void*)&value;
    CHECK(tessl_terminal_receive_message(terminal, &answer) == TESSL_SUCCESS && answer == NULL);
    tessl_terminal_close(terminal);
}

/* What the message library logs goes to a file of ours while a row runs. */
static FILE* g_log;
/* The stream stderr is set back to when a row ends. */
static FILE* g_savedStderr;

/* Flushes first so earlier output is not caught. It truncates the file so each row sees only its
   own lines, then points stderr at the capture file. */
static void captureBegin(void) {
    fflush(stderr);
    g_savedStderr = stderr;
    rewind(g_log);
    if (ftruncate(fileno(g_log), 0) != 0) {
        fail("truncate the log capture");
    }
    stderr = g_log;
}

/* Flushes so lines written through stderr are in the file, then reads at most size - 1 bytes so
   the terminator fits; text beyond 2047 bytes is cut. */
static void captureEnd(char* text, size_t size) {
    size_t n;
    fflush(g_log);
    stderr = g_savedStderr;
    rewind(g_log);
    n = fread(text, 1, size - 1, g_log);
    text[n] = '\0';
}

/* One row: the call's result against the expected one, and the line logged:
 * `line` must appear; "" means nothing may be logged; NULL: not checked. */
static void row(const char* call, long result, long expected, const char* line, const char* logged) {
    /* A row passes when the result matches and the line rule holds: NULL skips the log, ""
       requires an empty capture, and anything else must appear as a substring. */
    int ok = result == expected &&
             (line == NULL || (line[0] == '\0' ? logged[0] == '\0' : strstr(logged, line) != NULL));
    printf("%-4s %-78s %11ld %11ld\n", ok ? "ok" : "FAIL", call, result, expected);
    if (!ok) {
        /* The captured text usually ends in a newline; "(nothing)\n" supplies one when it is
           empty. */
        printf("     logged: %s", logged[0] != '\0' ? logged : "(nothing)\n");
        ++g_failures;
    }
}

/* Prints the call's own source text as the row name. The capture wraps only the call, so nothing
   logged while the arguments are set up counts; the result is widened to long. */
#define ROW(call, expected, line)                               \
    do {                                                        \
        char logged_[2048];                                     \
        long result_;                                           \
        captureBegin();                                         \
        result_ = (long)(call);                                 \
        captureEnd(logged_, sizeof logged_);                    \
        row(#call, result_, (long)(expected), (line), logged_); \
    } while (0)

/* Turns a pointer result into an integer that compares against 0 as a long. */
#define PTR(call) ((intptr_t)(call))
/* A comma expression that runs a void call and gives 0. */
#define VOID(call) ((call), 0)

static void nullTable(const char* directory, const char* logPath) {
    /* Real handles for rows that pass null in one argument and a valid handle in another. */
    void* t = tessl_terminal_open(u("ctable"), directory);
    void* m = tessl_terminal_create_message(t);
    void* e = tessl_message_create_element(m, TAG_REQUEST);
    void* place = NULL;
    unsigned int value = 7;
    const utf8_char_* text = NULL;
    const unsigned char* bytes = NULL;
    unsigned int length = 0;
    /* 129 entries, one more than the 128 the row below expects pollfd to accept. */
    struct pollfd many[129];
    const char* none = "";
    char missing[512];

    CHECK(t != NULL && m != NULL && e != NULL);
    memset(many, 0, sizeof many);
    /* A names path that does not exist; opening against it must return null. */
    snprintf(missing, sizeof missing, "%s.missing", directory);
    /* "w+": created or emptied, and both written through stderr and read back. */
    g_log = fopen(logPath, "w+");
    if (g_log == NULL) {
        fail("open the log capture");
        return;
    }
    *log_bindVar("talvo_tessl_stderrlog") = 1;
    *log_bindVar("talvo_tessl_no_throttle") = 1;

    /* Column titles for the rows printed by row(). */
    printf("%-4s %-78s %11s %11s\n", "", "call", "result", "expected");
    /* Opening with a names path that does not exist gives null; its log line is not checked. */
    ROW(PTR(tessl_terminal_open(u("ctable2"), missing)), 0, NULL);
    ROW(PTR(tessl_terminal_open(NULL, directory)), 0, "TesslTerminalImpl_::open() null p_componentName");
    ROW(VOID(tessl_terminal_close(NULL)), 0, none);
    ROW(PTR(tessl_terminal_create_message(NULL)), 0, "tessl_terminal_create_message() null terminal handle");
    ROW(tessl_terminal_send_message(NULL, m), 0, "tessl_terminal_send_message() null terminal handle");
    ROW(tessl_terminal_send_message(t, NULL), 0, "tessl_terminal_send_message() null message handle");
    ROW(tessl_terminal_receive_message(NULL, &place), 0,
        "tessl_terminal_receive_message() null terminal handle");
    ROW(tessl_terminal_receive_message(t, NULL), 0, "tessl_terminal_receive_message() null p_message");
    ROW(tessl_terminal_wait_for_message(NULL, 0), 0,
        "tessl_terminal_wait_for_message() null terminal handle");
    /* Over the limit returns -2, the same value the peer treats as fatal. */
    ROW(tessl_terminal_pollfd(many, 129, 0, t, (void*)NULL), -2, "pollfd count 129 > 128");
    /* A null array with count 0 returns -1 and logs nothing. */
    ROW(tessl_terminal_pollfd(NULL, 0, 0, t, (void*)NULL), -1, none);
    ROW(PTR(tessl_message_create_element(NULL, 1)), 0, "tessl_message_create_element() null message handle");
    ROW(tessl_message_set_payload(NULL, e), 0, "tessl_message_set_payload() null message handle");
    ROW(PTR(tessl_message_get_payload(NULL)), 0, "tessl_message_get_payload() null message handle");
    ROW(tessl_message_get_payload_schema_type(NULL), 0,
        "tessl_message_get_payload_schema_type() null message handle");
    ROW(PTR(tessl_message_get_payload_schema(NULL)), 0,
        "tessl_message_get_payload_schema() null message handle");
    ROW(tessl_message_set_payload_schema(NULL, u("s"), TESSL_SCHEMA_TYPE_URI), 0,
        "tessl_message_set_payload_schema() null message handle");
    ROW(tessl_message_swap_source_destination(NULL), 0,
        "tessl_message_swap_source_destination() null message handle");
    ROW(PTR(tessl_message_get_source(NULL)), 0, "tessl_message_get_source() null message handle");
    ROW(tessl_message_set_source(NULL, u("x")), 0, "tessl_message_set_source() null message handle");
    ROW(PTR(tessl_message_get_destination(NULL)), 0, "tessl_message_get_destination() null message handle");
    ROW(tessl_message_set_destination(NULL, u("x")), 0,
        "tessl_message_set_destination() null message handle");
    /* Failure here is all ones, not 0. */
    ROW(tessl_element_getTag(NULL), 0xFFFFFFFFL, "tessl_element_getTag() null element handle");
    ROW(tessl_element_set_value_as_uint(NULL, 1), 0, "tessl_element_set_value_as_uint() null element handle");
    ROW(tessl_element_set_value_as_string(NULL, u("x")), 0,
        "tessl_element_set_value_as_string() null element handle");
    ROW(tessl_element_set_value_as_bytestream(NULL, kBytes, 1), 0,
        "tessl_element_set_value_as_bytestream() null element handle");
    ROW(tessl_element_get_value_as_uint(NULL, &value), 0,
        "tessl_element_get_value_as_uint() null element handle");
    ROW(tessl_element_get_value_as_uint(e, NULL), 0, "tessl_element_get_value_as_uint() null p_value");
    ROW(tessl_element_get_value_as_string(NULL, &text), 0,
        "tessl_element_get_value_as_string() null element handle");
    ROW(tessl_element_get_value_as_string(e, NULL), 0, "tessl_element_get_value_as_string() null p_string");
    ROW(tessl_element_get_value_as_bytestream(NULL, &bytes, &length), 0,
        "tessl_element_get_value_as_bytestream() null element handle");
    ROW(tessl_element_get_value_as_bytestream(e, NULL, &length), 0,
        "tessl_element_get_value_as_bytestream() null p_stream");
    ROW(tessl_element_get_value_as_bytestream(e, &bytes, NULL), 0,
        "tessl_element_get_value_as_bytestream() null p_length");
    ROW(tessl_element_set_subelement_value_as_uint(NULL, 1, 1), 0,
        "tessl_element_set_subelement_value_as_uint() null element handle");
    ROW(tessl_element_set_subelement_value_as_string(NULL, 1, u("x")), 0,
        "tessl_element_set_subelement_value_as_string() null element handle");
    ROW(tessl_element_set_subelement_value_as_bytestream(NULL, 1, kBytes, 1), 0,
        "tessl_element_set_subelement_value_as_bytestream() null element handle");
    ROW(tessl_element_get_subelement_value_as_uint(NULL, 1, &value), 0,
        "tessl_element_get_subelement_value_as_uint() null element handle");
    ROW(tessl_element_get_subelement_value_as_uint(e, 1, NULL), 0,
        "tessl_element_get_subelement_value_as_uint() null p_value");
    /* e has no sub-element with tag 1: the call fails without logging. The next row shows value
       still 7, untouched by this call and by the earlier null-handle rows. */
    ROW(tessl_element_get_subelement_value_as_uint(e, 1, &value), 0, none);
    ROW(value, 7, none);
    ROW(tessl_element_get_subelement_value_as_string(NULL, 1, &text), 0,
        "tessl_element_get_subelement_value_as_string() null element handle");
    ROW(tessl_element_get_subelement_value_as_string(e, 1, NULL), 0,
        "tessl_element_get_subelement_value_as_string() null p_string");
    ROW(tessl_element_get_subelement_value_as_bytestream(NULL, 1, &bytes, &length), 0,
        "tessl_element_get_subelement_value_as_bytestream() null element handle");
    ROW(tessl_element_get_subelement_value_as_bytestream(e, 1, NULL, &length), 0,
        "tessl_element_get_subelement_value_as_bytestream() null p_stream");
    ROW(tessl_element_get_subelement_value_as_bytestream(e, 1, &bytes, NULL), 0,
        "tessl_element_get_subelement_value_as_bytestream() null p_length");
    ROW(tessl_element_add_subelements(NULL, e), 0, "tessl_element_add_subelements() null element handle");
    /* The line logged for a null sub-element only has to contain "addSubelements". */
    ROW(tessl_element_add_subelements(e, NULL), 0, "addSubelements");
    ROW(tessl_element_query_subelements(NULL, 1), 0, "tessl_element_query_subelements() null element handle");
    ROW(PTR(tessl_element_get_next_subelement(NULL)), 0,
        "tessl_element_get_next_subelement() null element handle");
    ROW(VOID(tessl_element_end_query_subelements(NULL)), 0,
        "tessl_element_end_query_subelements() null element handle");
    ROW(PTR(tessl_element_find_first_matching_subelement(NULL, 1)), 0,
        "tessl_element_find_first_matching_subelement() null element handle");
    ROW(VOID(tessl_free_handle(NULL)), 0, none);
    /* A handle of the other kind is refused, not misused. */
    ROW(tessl_element_getTag(m), 0xFFFFFFFFL, "tessl_element_getTag() handle is not an element");
    ROW(PTR(tessl_message_get_source(e)), 0, "tessl_message_get_source() handle is not a message");
    ROW(tessl_message_set_payload(m, m), 0, "tessl_message_set_payload() handle is not an element");

    /* Closed after the last row, which already pointed stderr back. */
    fclose(g_log);
    tessl_free_handle(e);
    tessl_free_handle(m);
    tessl_terminal_close(t);
}

int main(void) {
    /* mkdtemp replaces the X's and creates the directory. */
    char dir[] = "/tmp/tessl_c_XXXXXX";
    char names[256];
    char logPath[256];
    FILE* f;
    int quit[2];
    int ready[2];
    char readyByte = 0;
    pid_t peer;
    int status = 0;

    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    snprintf(names, sizeof names, "%s/names", dir);
    snprintf(logPath, sizeof logPath, "%s/log", dir);
    f = fopen(names, "w");
    if (f == NULL) {
        perror(names);
        return 1;
    }
    /* Each line is a local socket URL followed by its component name; "ctable" serves the null
       table, and the path of this file is what every terminal open is given. */
    fprintf(f, "local://%s/cmain.sock cmain\nlocal://%s/cpeer.sock cpeer\nlocal://%s/ctable.sock ctable\n",
            dir, dir, dir);
    fclose(f);

    /* quit: the parent closes its write end to stop the peer; ready: the peer writes one byte once
       it listens. */
    if (pipe(quit) != 0 || pipe(ready) != 0) {
        perror("pipe");
        return 1;
    }
    /* The child closes the ends it does not use and exits with runPeer's result. */
    peer = fork();
    if (peer == 0) {
        close(quit[1]);
        close(ready[0]);
        exit(runPeer(names, ready[1], quit[0]));
    }
    /* With the child's ends closed here, closing quit[1] later leaves no writer, so the peer's
       quit descriptor reaches end of file. */
    close(quit[0]);
    close(ready[1]);
    {
        struct pollfd p = {ready[0], POLLIN, 0};
        /* Waits up to 10 s for 'R'; an 'F', a timeout or a failed read is recorded and the test
           goes on. */
        if (poll(&p, 1, 10000) != 1 || read(ready[0], &readyByte, 1) != 1 || readyByte != 'R') {
            fail("the peer opened its terminal");
        }
        close(ready[0]);
    }
    exchange(names);
    /* Closing the write end tells the peer to stop. */
    close(quit[1]);
    /* The peer must have exited normally with status 0, which means it answered at least once. */
    if (peer < 0 || waitpid(peer, &status, 0) != peer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("the peer answered and ended cleanly");
    }

    /* Runs after the peer has ended, in this process only. */
    nullTable(names, logPath);

    /* Removes the names file, the log and the three socket files; rmdir succeeds only when nothing
       else was left in the directory. */
    unlink(names);
    unlink(logPath);
    {
        char sock[300];
        const char* const socks[] = {"cmain", "cpeer", "ctable"};
        size_t i;
        for (i = 0; i < sizeof socks / sizeof socks[0]; ++i) {
            snprintf(sock, sizeof sock, "%s/%s.sock", dir, socks[i]);
            unlink(sock);
        }
    }
    rmdir(dir);
    /* Prints the failure count, and main exits 1 when any check or row failed. */
    printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    return g_failures == 0 ? 0 : 1;
}
