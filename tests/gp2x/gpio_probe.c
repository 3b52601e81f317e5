/* The card's SDL joystick on a stand-in for /dev/GPIO: for each hex word
 * read from standard input, writes it to the file VORNA_GPIO names, pumps
 * SDL's events and prints them ("down N", "up N"), then the 19 buttons'
 * states from SDL_JoystickGetButton as a line of 0s and 1s.
 * First line: the joystick count, its name and its button count. */
#include <SDL.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    const char* path = getenv("VORNA_GPIO");
    if (!path || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return 2;
    SDL_Joystick* pad = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
    printf("%d %s %d\n", SDL_NumJoysticks(), pad ? SDL_JoystickName(0) : "-", pad ? SDL_JoystickNumButtons(pad) : 0);
    if (!pad) return 1;
    SDL_JoystickEventState(SDL_ENABLE);
    unsigned long word;
    while (scanf("%lx", &word) == 1) {
        unsigned char bytes[4] = {word & 0xff, word >> 8 & 0xff, word >> 16 & 0xff, word >> 24};
        int fd = open(path, O_WRONLY);
        if (fd < 0 || pwrite(fd, bytes, 4, 0) != 4) return 2;
        close(fd);
        SDL_Event e;
        SDL_PumpEvents();
        while (SDL_PollEvent(&e))
            if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP)
                printf("%s %d\n", e.type == SDL_JOYBUTTONDOWN ? "down" : "up", e.jbutton.button);
        for (int i = 0; i < SDL_JoystickNumButtons(pad); i++) putchar('0' + SDL_JoystickGetButton(pad, i));
        putchar('\n');
    }
    SDL_Quit();
    return 0;
}
