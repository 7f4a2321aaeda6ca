#pragma once
// Protection of data for the current user: only the same user on the same machine can
// unprotect what was protected. Windows: CryptProtectData / CryptUnprotectData in the
// user's scope, without description, entropy or prompt, the user interface forbidden; the
// blob is theirs alone. POSIX: encrypted with a random key kept in the user's own
// configuration folder; a key file that cannot be used is replaced (what it protected
// cannot be read anyway).
#include <cstddef>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// The most either call takes; more is refused unread. The systems' calls take 32-bit
// lengths, and nothing the program protects comes near this.
inline constexpr std::size_t kMaxProtectedBytes = 1u << 30;

// The error side is a plain description of the failure.
Expected<std::string, std::string> protect_bytes(std::string_view plain);
Expected<std::string, std::string> unprotect_bytes(std::string_view blob);

}  // namespace qv
