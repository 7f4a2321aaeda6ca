#include "platform/descriptor_limit.hpp"

namespace qv {

// Handles and sockets are bounded by the system's resources alone.
Expected<void, std::string> raise_descriptor_limit() { return {}; }

}  // namespace qv
