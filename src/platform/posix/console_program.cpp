/*
 * On POSIX, arguments are taken as given, and the standard streams need no binary mode.
 */
#include "platform/console_program.hpp"

namespace qv {

std::vector<std::string> program_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

Expected<void, std::string> use_binary_standard_streams() { return {}; }

}  // namespace qv
