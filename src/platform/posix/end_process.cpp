/*
 * Ends the process at once, running no atexit handlers or static destructors.
 */
#include "platform/end_process.hpp"

#include <cstdlib>

namespace qv {

void end_this_process(int exit_code) { std::_Exit(exit_code); }

}  // namespace qv
