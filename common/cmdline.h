#pragma once
#include <cstdio>

// The command line of the interactive programs. Both take no arguments but --help and
// --version, which answer on standard output and end the program before the terminal is
// touched, so they work with no terminal at all and leave a terminal as it was.

// The version of the boxfolio package the programs belong to ("1.22").
const char* programVersion();

// Returns -1 when the program should start (no arguments); otherwise the exit status to end
// with: 0 after --help or -h (helpText written to stdout) or --version or -V ("<program>
// (boxfolio) <version>"), 2 after a usage error (any other argument; usageFailure's lines
// go to stderr).
int answerCommandLine(int argc, char** argv, const char* program, const char* helpText);

// A usage error, in the one wording of the three programs: "<program>: [<command>: ]<what>
// ['<arg>']", the argument's bytes that are no printable ASCII as \xNN, then the pointer
// "<program> [<command> ]--help tells the options; see <program>(1)". Returns 2.
int usageFailure(const char* program, const char* command, const char* what, const char* arg);
