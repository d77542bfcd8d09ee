// What every KOVA program does with its standard output and its memory at the edges: --version
// says the one version of the project, a text that could not be written in full is a failure, and
// memory that cannot be had ends the program with a message instead of an uncaught exception.
#ifndef KOVA_CLI_STANDARD_OUTPUT_H
#define KOVA_CLI_STANDARD_OUTPUT_H

#include <string>

// Opens /dev/null on any of descriptors 0, 1 and 2 that came closed: otherwise the next file or
// connection opened takes its number and gets what is written to standard output or error. Called
// before anything opens one (the Linux front ends from their earliest hook). Does nothing where
// descriptors are not the system's own (Windows, WebAssembly).
void OpenClosedStandardDescriptors();

// "kova-render 1.00\n": the program's name and the project's version, for --version.
std::string VersionLine(const char* program);

// The exit status once standard output is flushed: `status`, or 1 (with the reason on standard
// error) when what was written could not all be (a full disk, a closed pipe).
int FinishOutput(const char* program, int status);

// From here on, memory the program cannot have ends it with "program: out of memory" and exit
// status 1.
void EndWhenOutOfMemory(const char* program);

#endif
