#pragma once
/* The GP2X's 19 buttons by their index on SDL joystick 0, as docs/buttons.png
   shows them. Plain C, so that the virtual pad (tests/vpad) shares it. */

enum gp2x_button {
    button_up,          /* the stick's eight directions */
    button_up_left,
    button_left,
    button_down_left,
    button_down,
    button_down_right,
    button_right,
    button_up_right,
    button_start,
    button_select,
    button_l,
    button_r,
    button_a,
    button_b,
    button_x,
    button_y,
    button_vol_up,
    button_vol_down,
    button_click,       /* the stick pressed in */
    button_count
};

/* What a controls file may also give a control: functions beyond the
   GP2X's buttons, numbered on from them. */
enum vorna_function {
    function_page_back = button_count,
    function_page_forward,
    function_line_back,
    function_line_forward,
    function_end
};
