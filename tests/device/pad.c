/* The handheld's pad for the emulated ARM system: a kernel input device
 * made through /dev/uinput with the 19 buttons of input/buttons.h as the
 * keys BTN_TRIGGER (0x120) onwards, in that order. joydev makes it
 * /dev/input/js0, where SDL's joystick driver numbers the buttons by their
 * key codes, so SDL's button n is the pad's button n.
 *
 * It plays lines read from the FIFO given as its argument, in order:
 *   down NAME   the button pressed and held
 *   up NAME     released ("up all": every button)
 *   press NAME  pressed and released in one write, so that a reader sees
 *               both together
 * NAME is a button's name in input/buttons.h without "button_" (up, l,
 * vol_up, ...). It writes "ready" to standard output once the device
 * exists. Static, so that it runs in any userland.
 *   vorna-pad FIFO */
#include "input/buttons.h"
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static const char *const names[button_count] = {
    [button_up] = "up", [button_up_left] = "up_left", [button_left] = "left",
    [button_down_left] = "down_left", [button_down] = "down", [button_down_right] = "down_right",
    [button_right] = "right", [button_up_right] = "up_right", [button_start] = "start",
    [button_select] = "select", [button_l] = "l", [button_r] = "r", [button_a] = "a",
    [button_b] = "b", [button_x] = "x", [button_y] = "y", [button_vol_up] = "vol_up",
    [button_vol_down] = "vol_down", [button_click] = "click",
};

static int uinput = -1;

static int key_code(int button) { return BTN_TRIGGER + button; }

static int button_named(const char *name) {
    for (int b = 0; b < button_count; b++)
        if (names[b] && !strcmp(names[b], name)) return b;
    return -1;
}

static void fail(const char *what) {
    perror(what);
    _exit(1);
}

static struct input_event event(int type, int code, int value) {
    struct input_event e;
    memset(&e, 0, sizeof e);
    e.type = (unsigned short)type;
    e.code = (unsigned short)code;
    e.value = value;
    return e;
}

/* Key changes of one button, each followed by its report, in one write. */
static void send_keys(int button, const int *values, int n) {
    struct input_event e[4];
    for (int i = 0; i < n; i++) {
        e[2 * i] = event(EV_KEY, key_code(button), values[i]);
        e[2 * i + 1] = event(EV_SYN, SYN_REPORT, 0);
    }
    if (write(uinput, e, sizeof e[0] * 2 * (size_t)n) != (ssize_t)(sizeof e[0] * 2 * (size_t)n)) fail("vorna-pad: write");
}

static void create_pad(void) {
    uinput = open("/dev/uinput", O_WRONLY);
    if (uinput < 0) fail("vorna-pad: /dev/uinput");
    if (ioctl(uinput, UI_SET_EVBIT, EV_KEY) < 0) fail("vorna-pad: UI_SET_EVBIT");
    for (int b = 0; b < button_count; b++)
        if (ioctl(uinput, UI_SET_KEYBIT, key_code(b)) < 0) fail("vorna-pad: UI_SET_KEYBIT");
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x2;
    snprintf(setup.name, sizeof setup.name, "Vorna test pad");
    if (ioctl(uinput, UI_DEV_SETUP, &setup) < 0) fail("vorna-pad: UI_DEV_SETUP");
    if (ioctl(uinput, UI_DEV_CREATE) < 0) fail("vorna-pad: UI_DEV_CREATE");
}

static void play(const char *line) {
    char verb[8], arg[16];
    if (sscanf(line, "%7s %15s", verb, arg) != 2) {
        fprintf(stderr, "vorna-pad: ignored line: %s\n", line);
        return;
    }
    const int b = button_named(arg);
    static const int down[] = {1}, up[] = {0}, both[] = {1, 0};
    if (!strcmp(verb, "up") && !strcmp(arg, "all"))
        for (int i = 0; i < button_count; i++) send_keys(i, up, 1);
    else if (b < 0) fprintf(stderr, "vorna-pad: no button %s\n", arg);
    else if (!strcmp(verb, "down")) send_keys(b, down, 1);
    else if (!strcmp(verb, "up")) send_keys(b, up, 1);
    else if (!strcmp(verb, "press")) send_keys(b, both, 2);
    else fprintf(stderr, "vorna-pad: ignored line: %s\n", line);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vorna-pad FIFO\n");
        return 2;
    }
    create_pad();
    /* Read-write: a writer going away is no end of file. */
    FILE *fifo = fopen(argv[1], "r+");
    if (!fifo) fail(argv[1]);
    printf("ready\n");
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, fifo)) play(line);
    return 0;
}
