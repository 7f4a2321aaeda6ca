#pragma once
// Private to the .cpp files that speak Asio (the runtime and the HTTP layer): the rest of
// the core never includes Asio.
#include <boost/asio/any_io_executor.hpp>

#include "runtime/runtime.hpp"

namespace qv {

// The executor of the process's runtime's thread pool.
boost::asio::any_io_executor runtime_executor();

}  // namespace qv
