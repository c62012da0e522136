#pragma once
// The real terminal backend: presents the console and the canvas in a Linux terminal and
// turns what the terminal sends into keys.

// Sets the terminal up (raw mode, alternate screen, capability queries) and installs the
// backend. 0 when it worked; otherwise it has printed a one-line message to stderr and
// returns the exit status to end with (2 when stdin or stdout is not a terminal).
int terminalStart(const char* program);

// Puts the terminal back as it was (termios, main screen, cursor, colours). Idempotent;
// also run from the exit and signal paths.
void terminalStop();
