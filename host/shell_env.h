#pragma once
// The environment the shell starts with.

// A launcher sets some variables for Vorna alone (SDL's driver, the library
// path of an SDL flavour): it names them in VORNA_RESTORE, separated by
// spaces, and keeps the value each had before in VORNA_PRIOR_<name>, which
// is absent where the variable was unset. The shell gets env with those
// variables as they were and without the three kinds of bookkeeping.
// Returns a null-terminated array that lives until the next call; building
// it before the fork leaves the child only the exec to do.
char** shell_environment(char* const* env);
