// Data protection for the current user: AES-256-GCM under a random 256-bit key that is
// made on first use and kept, readable by this user only, in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) under the application identifier.
// Blob layout: version byte (1), 12-byte nonce, ciphertext, 16-byte tag; the version byte
// is authenticated too.
#include "platform/data_protection.hpp"
#include "platform/known_folders.hpp"
#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace qv {
namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr const char* kKeyFileName = "data-protection.key";

using Key = std::array<unsigned char, kKeySize>;
// The cipher calls take int lengths.
static_assert(kMaxProtectedBytes <= static_cast<std::size_t>(std::numeric_limits<int>::max()));

std::string os_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

Expected<std::filesystem::path, std::string> key_folder() {
  auto folder = default_app_config_dir();
  if (!folder) return unexpected(std::string("the user's configuration folder is unknown"));
  return folder;
}

// What is found where the key belongs.
struct KeyFile {
  enum class Kind { Missing, Good, Unusable, Folder } kind;
  Key key{};
};

// An error only when the file cannot be looked at (no access); a link, a pipe or a file of
// the wrong size is Unusable.
Expected<KeyFile, std::string> read_key(const std::filesystem::path& file) {
  using Kind = KeyFile::Kind;
  UniqueFd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (!f) {
    if (errno == ENOENT) return KeyFile{Kind::Missing};
    if (errno == ELOOP) return KeyFile{Kind::Unusable};
    return unexpected(os_error("cannot read the data protection key", errno));
  }
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return unexpected(os_error("cannot read the data protection key", errno));
  if (S_ISDIR(st.st_mode)) return KeyFile{Kind::Folder};
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeySize)) return KeyFile{Kind::Unusable};
  std::array<unsigned char, kKeySize + 1> buf{};
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::read(f.get(), buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unexpected(os_error("cannot read the data protection key", errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != kKeySize) return KeyFile{Kind::Unusable};
  KeyFile found{Kind::Good};
  std::memcpy(found.key.data(), buf.data(), kKeySize);
  return found;
}

// Writes a fresh key beside the final name, then puts it in place in one step: linked
// when there is no key yet, so that two first uses at once end with the one key that won
// the link; renamed over an unusable one.
Expected<void, std::string> place_new_key(const std::filesystem::path& folder, const std::filesystem::path& file,
                                          bool replace) {
  std::string tmp = (folder / ".data-protection.key.XXXXXX").string();
  UniqueFd f{::mkstemp(tmp.data())};  // mode 0600
  if (!f) return unexpected(os_error("cannot create the data protection key", errno));
  Key key;
  bool ok = RAND_bytes(key.data(), kKeySize) == 1;
  std::size_t put = 0;
  while (ok && put < kKeySize) {
    ssize_t n = ::write(f.get(), key.data() + put, kKeySize - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else put += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(f.get()) == 0;
  int err = errno;
  if (ok && replace) {
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
      ok = false;
      err = errno;
    }
  } else if (ok && ::link(tmp.c_str(), file.c_str()) != 0 && errno != EEXIST) {
    ok = false;
    err = errno;
  }
  ::unlink(tmp.c_str());
  if (!ok) return unexpected(os_error("cannot create the data protection key", err));
  return {};
}

// A folder where the key belongs is not ours to remove; the user is told why sign-ins are
// not kept.
std::string key_is_a_folder(const std::filesystem::path& file) {
  std::string text = "the data protection key " + file.string() +
                     " is a folder, not a file; sign-ins cannot be saved until it is removed";
  std::fprintf(stderr, "%s\n", text.c_str());
  return text;
}

Expected<Key, std::string> user_key(bool create) {
  using Kind = KeyFile::Kind;
  auto folder = key_folder();
  if (!folder) return unexpected(std::move(folder).error());
  const auto file = *folder / kKeyFileName;
  auto found = read_key(file);
  if (!found) return unexpected(std::move(found).error());
  switch (found->kind) {
    case Kind::Good:
      return found->key;
    case Kind::Folder:
      return unexpected(key_is_a_folder(file));
    case Kind::Missing:
      if (!create) return unexpected(std::string("there is no data protection key for this user"));
      break;
    case Kind::Unusable:
      if (!create) return unexpected(std::string("the data protection key is damaged"));
      break;
  }

  std::error_code ec;
  std::filesystem::create_directories(folder->parent_path(), ec);
  if (ec) return unexpected("cannot create " + folder->parent_path().string() + ": " + ec.message());
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
    return unexpected(os_error("cannot create " + folder->string(), errno));
  auto made = place_new_key(*folder, file, found->kind == Kind::Unusable);
  if (!made) return unexpected(std::move(made).error());
  // Whichever key is in place now is the one to use.
  auto now = read_key(file);
  if (!now) return unexpected(std::move(now).error());
  switch (now->kind) {
    case Kind::Good:
      return now->key;
    case Kind::Folder:
      return unexpected(key_is_a_folder(file));
    case Kind::Missing:
      return unexpected(std::string("the data protection key vanished"));
    case Kind::Unusable:
      break;
  }
  return unexpected(std::string("the data protection key is damaged"));
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Expected<std::string, std::string> protect_bytes(std::string_view plain) {
  if (plain.size() > kMaxProtectedBytes) return unexpected(std::string("the data is too large to protect"));
  auto key = user_key(true);
  if (!key) return unexpected(std::move(key).error());
  std::string blob(1 + kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  out[0] = kVersion;
  unsigned char* nonce = out + 1;
  unsigned char* cipher = nonce + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1) return unexpected(std::string("no random numbers for the nonce"));
  CipherCtx c;
  int len = 0;
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, out, 1) == 1 &&
            EVP_EncryptUpdate(c.ctx, cipher, &len, bytes(plain), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(c.ctx, cipher + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
  if (!ok) return unexpected(std::string("encryption failed"));
  return blob;
}

Expected<std::string, std::string> unprotect_bytes(std::string_view blob) {
  if (blob.size() > 1 + kNonceSize + kMaxProtectedBytes + kTagSize)
    return unexpected(std::string("the protected data is too large"));
  if (blob.size() < 1 + kNonceSize + kTagSize) return unexpected(std::string("the protected data is too short"));
  if (static_cast<unsigned char>(blob[0]) != kVersion)
    return unexpected(std::string("the protected data has an unknown format"));
  auto key = user_key(false);
  if (!key) return unexpected(std::move(key).error());
  const unsigned char* in = bytes(blob);
  const unsigned char* nonce = in + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  const std::size_t cipher_size = blob.size() - 1 - kNonceSize - kTagSize;
  std::string plain(cipher_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherCtx c;
  int len = 0;
  std::array<unsigned char, kTagSize> tag;
  std::memcpy(tag.data(), cipher + cipher_size, kTagSize);
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, in, 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, out, &len, cipher, static_cast<int>(cipher_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
  if (!ok) return unexpected(std::string("decryption failed"));
  if (EVP_DecryptFinal_ex(c.ctx, out + len, &len) != 1)
    return unexpected(std::string("the protected data is damaged or was protected for another user"));
  return plain;
}

}  // namespace qv
