#pragma once
// What a command gives the bridge: the compact JSON text of its result, or its ApiError.
#include <string>

#include "api_client/api_error.hpp"

namespace qv::commands {

using CommandResult = ApiResult<std::string>;

}  // namespace qv::commands
