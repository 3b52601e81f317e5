#pragma once
// The shell's output, byte by byte: the ground state here, everything after
// an ESC in the escape-sequence state machine (interp/esc.h).

extern bool debug;  // VORNA_DEBUG is in the environment: trace every byte and sequence

// The bytes of one read (escape mode carries over from one call to the next).
void handle_shell_output(const unsigned char* bytes, int n);
