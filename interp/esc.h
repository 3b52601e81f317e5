#pragma once
// The escape-sequence state machine. The ground state (interp/output.h) hands
// it every byte after an ESC; it returns 1 while the sequence goes on and 0
// when it is over, carried out or rejected. Either way the byte is consumed.
int process_esc_mode(unsigned char byte);
// process_esc_mode of each byte from s in turn, up to the one that ends the
// sequence: returns how many were taken and sets esc_mode to what the last
// call would have returned.
int process_esc_bytes(const unsigned char* s, int n, int& esc_mode);
