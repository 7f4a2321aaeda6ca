#pragma once
// What a console program (the headless driver) takes from the system at start: its
// arguments as UTF-8 text, and standard input and output that carry bytes unchanged.
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv {

// The arguments, the program's path first, in UTF-8. POSIX: argv as given. Windows: the
// wide command line split as the C runtime splits it (argv itself would hold the ANSI
// code page's text).
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard input and output from now on read and write bytes as they are, so that a line
// written ends in "\n" alone (Windows' text mode would write "\r\n"). Nothing to do on
// POSIX. The error is the C runtime's text.
Expected<void, std::string> use_binary_standard_streams();

}  // namespace qv
