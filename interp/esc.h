#pragma once
// The escape-sequence state machine. The ground state (interp/output.h) hands
// it every byte after an ESC; it returns 1 while the sequence goes on and 0
// when it is over, carried out or rejected. Either way the byte is consumed.
int process_esc_mode(unsigned char byte);
