#pragma once
#include <cstdio>

// The command line of the interactive programs. Both take no arguments but --help and
// --version, which answer on standard output and end the program before the terminal is
// touched, so they work with no terminal at all and leave a terminal as it was.

// The version of the boxfolio package the programs belong to ("1.22").
const char* programVersion();

// Returns -1 when the program should start (no arguments); otherwise the exit status to end
// with: 0 after --help (helpText written to stdout) or --version ("<program> (boxfolio)
// <version>"), 2 after a usage error (any other argument; the usage line goes to stderr).
int answerCommandLine(int argc, char** argv, const char* program, const char* helpText);
