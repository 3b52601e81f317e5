#pragma once
// SDL started for video and joysticks once per suite, with the real
// 320x240x16 surface in `screen`: what the input tests need to push events
// and to see the selector line drawn.
#include "screen/display.h"
#include <SDL/SDL.h>
#include <gtest/gtest.h>

class InputSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        forget_drawn();  // a new surface, maybe where the last one was
    }
    static void TearDownTestSuite() { SDL_Quit(); }
};
