/* The handheld's pad for the emulated ARM system: a kernel input device
 * made through /dev/uinput. Its layout, the second argument:
 *   gp2x   (the default) the 19 buttons of input/buttons.h as the keys
 *          BTN_TRIGGER (0x120) onwards, in that order. joydev makes it
 *          /dev/input/js0, where SDL's joystick driver numbers the buttons
 *          by their key codes, so SDL's button n is the pad's button n.
 *   hat    a gamepad's 15 controls that matter: the d-pad as hat 0, an
 *          analog stick at rest (which makes SDL read it through evdev),
 *          eleven buttons in key-code order (BTN_SOUTH as A, ..., BTN_MODE
 *          as Return), no diagonals, no stick click.
 *   axes   the same with the d-pad as axes 0 and 1 and no stick.
 *   keys   a keyboard with a handheld's key codes: the arrows, Ctrl, Alt,
 *          Space, Shift, Tab, Backspace, Escape, Enter, Page Up, Page Down
 *          and Home.
 *
 * It plays lines read from the FIFO given as its argument, in order:
 *   down NAME   the button pressed and held
 *   up NAME     released ("up all": every button)
 *   press NAME  pressed and released in one write, so that a reader sees
 *               both together
 * NAME is a button's name in input/buttons.h without "button_" (up, l,
 * vol_up, ...), pressed on the control the layout gives it. It writes
 * "ready" to standard output once the device exists. Static, so that it
 * runs in any userland.
 *   vorna-pad FIFO [LAYOUT] */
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

/* A button's control: a key, or an absolute axis at value when pressed. */
struct control {
    int type, code, value;
};

/* The non-GP2X layouts; a button without a control has type 0. */
static const struct control hat_pad[button_count] = {
    [button_up] = {EV_ABS, ABS_HAT0Y, -1}, [button_down] = {EV_ABS, ABS_HAT0Y, 1},
    [button_left] = {EV_ABS, ABS_HAT0X, -1}, [button_right] = {EV_ABS, ABS_HAT0X, 1},
    [button_a] = {EV_KEY, BTN_SOUTH, 1}, [button_b] = {EV_KEY, BTN_EAST, 1},
    [button_x] = {EV_KEY, BTN_NORTH, 1}, [button_y] = {EV_KEY, BTN_WEST, 1},
    [button_l] = {EV_KEY, BTN_TL, 1}, [button_r] = {EV_KEY, BTN_TR, 1},
    [button_vol_up] = {EV_KEY, BTN_TL2, 1}, [button_vol_down] = {EV_KEY, BTN_TR2, 1},
    [button_select] = {EV_KEY, BTN_SELECT, 1}, [button_start] = {EV_KEY, BTN_START, 1},
    [button_click] = {EV_KEY, BTN_MODE, 1},
};
static const struct control keys_pad[button_count] = {
    [button_up] = {EV_KEY, KEY_UP, 1}, [button_down] = {EV_KEY, KEY_DOWN, 1},
    [button_left] = {EV_KEY, KEY_LEFT, 1}, [button_right] = {EV_KEY, KEY_RIGHT, 1},
    [button_a] = {EV_KEY, KEY_LEFTCTRL, 1}, [button_b] = {EV_KEY, KEY_LEFTALT, 1},
    [button_x] = {EV_KEY, KEY_SPACE, 1}, [button_y] = {EV_KEY, KEY_LEFTSHIFT, 1},
    [button_l] = {EV_KEY, KEY_TAB, 1}, [button_r] = {EV_KEY, KEY_BACKSPACE, 1},
    [button_vol_up] = {EV_KEY, KEY_PAGEUP, 1}, [button_vol_down] = {EV_KEY, KEY_PAGEDOWN, 1},
    [button_select] = {EV_KEY, KEY_ESC, 1}, [button_start] = {EV_KEY, KEY_ENTER, 1},
    [button_click] = {EV_KEY, KEY_HOME, 1},
};

static struct control controls[button_count];
static enum { gp2x, hat, axes, keys } layout;

static void set_layout(const char *name) {
    if (!strcmp(name, "gp2x")) layout = gp2x;
    else if (!strcmp(name, "hat")) layout = hat;
    else if (!strcmp(name, "axes")) layout = axes;
    else if (!strcmp(name, "keys")) layout = keys;
    else {
        fprintf(stderr, "vorna-pad: no layout %s\n", name);
        _exit(2);
    }
    for (int b = 0; b < button_count; b++) {
        controls[b] = layout == gp2x ? (struct control){EV_KEY, BTN_TRIGGER + b, 1}
                      : layout == keys ? keys_pad[b] : hat_pad[b];
        if (layout == axes && controls[b].type == EV_ABS)
            controls[b].code = controls[b].code == ABS_HAT0X ? ABS_X : ABS_Y;
    }
}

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

/* Changes of one button (1 pressed, 0 released), each followed by its
 * report, in one write. */
static void send_keys(int button, const int *values, int n) {
    struct input_event e[4];
    const struct control c = controls[button];
    for (int i = 0; i < n; i++) {
        e[2 * i] = event(c.type, c.code, values[i] ? c.value : 0);
        e[2 * i + 1] = event(EV_SYN, SYN_REPORT, 0);
    }
    if (write(uinput, e, sizeof e[0] * 2 * (size_t)n) != (ssize_t)(sizeof e[0] * 2 * (size_t)n)) fail("vorna-pad: write");
}

static void create_pad(void) {
    uinput = open("/dev/uinput", O_WRONLY);
    if (uinput < 0) fail("vorna-pad: /dev/uinput");
    if (ioctl(uinput, UI_SET_EVBIT, EV_KEY) < 0) fail("vorna-pad: UI_SET_EVBIT");
    for (int b = 0; b < button_count; b++)
        if (controls[b].type == EV_KEY && ioctl(uinput, UI_SET_KEYBIT, controls[b].code) < 0)
            fail("vorna-pad: UI_SET_KEYBIT");
    if (layout == hat || layout == axes) {
        /* SDL reads a device with ABS_X and ABS_Y through evdev, where hats are hats. */
        static const int hat_axes[] = {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y};
        const int n = layout == hat ? 4 : 2;
        if (ioctl(uinput, UI_SET_EVBIT, EV_ABS) < 0) fail("vorna-pad: UI_SET_EVBIT");
        for (int i = 0; i < n; i++) {
            struct uinput_abs_setup abs;
            memset(&abs, 0, sizeof abs);
            abs.code = (unsigned short)hat_axes[i];
            const int stick = layout == hat && i < 2;
            abs.absinfo.minimum = stick ? -32767 : -1;
            abs.absinfo.maximum = stick ? 32767 : 1;
            if (ioctl(uinput, UI_SET_ABSBIT, hat_axes[i]) < 0 || ioctl(uinput, UI_ABS_SETUP, &abs) < 0)
                fail("vorna-pad: UI_ABS_SETUP");
        }
    }
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x2;
    snprintf(setup.name, sizeof setup.name, "Vorna test pad (%s)",
             layout == gp2x ? "gp2x" : layout == hat ? "hat" : layout == axes ? "axes" : "keys");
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
        for (int i = 0; i < button_count; i++) {
            if (controls[i].type) send_keys(i, up, 1);
        }
    else if (b < 0 || !controls[b].type) fprintf(stderr, "vorna-pad: no button %s\n", arg);
    else if (!strcmp(verb, "down")) send_keys(b, down, 1);
    else if (!strcmp(verb, "up")) send_keys(b, up, 1);
    else if (!strcmp(verb, "press")) send_keys(b, both, 2);
    else fprintf(stderr, "vorna-pad: ignored line: %s\n", line);
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: vorna-pad FIFO [gp2x|hat|axes|keys]\n");
        return 2;
    }
    set_layout(argc == 3 ? argv[2] : "gp2x");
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
