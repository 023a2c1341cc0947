// Password digests with libsodium, the default-password setting and the
// prompt buffer (see the header).
#include "dataoperator/operator/DataViewPassword.h"

#include <sodium.h>

#include <cstring>
#include <filesystem>

#include "host/base/Profile.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

constexpr const char* kConfigFileName = "CorvaneKestrum.ini";
constexpr const char* kMiscellaneous = "Miscellaneous";
constexpr const char* kDefaultPasswordKey = "DefaultDataViewPassword";
constexpr const char* kBuiltInDefault = "Copper Lanternfly";
// Has to match the start of what crypto_pwhash_str produces. If the two differed, PasswordMatches
// would compare new digests as plain text and refuse the right password.
constexpr const char* kDigestPrefix = "$argon2id$";

bool SodiumReady() {
    // The static runs sodium_init once and keeps its answer. The test is >= 0 because the library
    // returns 1, not 0, when it was already initialised.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string ConfigurationFilePath() {
    Interface* ip = GetCOREInterface();
    const char* dir = ip ? ip->GetDir(APP_PLUGCFG_DIR) : "";
    return (std::filesystem::path(dir ? dir : "") / kConfigFileName).string();
}

std::string DefaultDataViewPassword() {
    char value[256] = {};
    GetPrivateProfileString(kMiscellaneous, kDefaultPasswordKey, kBuiltInDefault, value, sizeof value,
                            ConfigurationFilePath().c_str());
    return value;
}

// The reference is to the cached string, which changes when the setting does, so a caller that
// keeps the digest needs a copy.
const std::string& DefaultDataViewPasswordDigest() {
    // Hashing is slow on purpose; new operators share one digest per default text.
    static std::string text;
    static std::string digest;
    std::string current = DefaultDataViewPassword();
    // A failed hash leaves the digest empty, so the next call tries again even though the text is
    // unchanged.
    if (digest.empty() || current != text) {
        digest = MakePasswordDigest(current.c_str());
        text = current;
    }
    return digest;
}

std::string MakePasswordDigest(const char* password) {
    if (!password || !SodiumReady()) return {};
    char out[crypto_pwhash_STRBYTES];
    // Each call draws a new salt, so two digests of one password differ and cannot be compared
    // with each other. The limits are stored in the digest, so changing them here leaves existing
    // digests verifiable.
    if (crypto_pwhash_str(out, password, std::strlen(password), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool IsPasswordDigest(const char* stored) {
    return stored && std::strncmp(stored, kDigestPrefix, std::strlen(kDigestPrefix)) == 0;
}

bool PasswordMatches(const char* stored, const char* entered) {
    if (!stored || !*stored || !entered) return false;
    if (IsPasswordDigest(stored)) {
        // A text this long does not fit libsodium's digest buffer, terminator included, so it
        // cannot be one of its digests.
        if (!SodiumReady() || std::strlen(stored) >= crypto_pwhash_STRBYTES) return false;
        return crypto_pwhash_str_verify(stored, entered, std::strlen(entered)) == 0;
    }
    std::size_t n = std::strlen(stored);
    // The length test comes first because sodium_memcmp reads n bytes from both texts and would
    // run past a shorter entry. Its time does not depend on where the texts differ.
    return n == std::strlen(entered) && sodium_memcmp(stored, entered, n) == 0;
}

PasswordEntry::PasswordEntry() { std::memset(text, 0, sizeof text); }

PasswordEntry::~PasswordEntry() { Clear(); }

void PasswordEntry::Clear() {
    // The compiler may not drop sodium_memzero, even when the destructor calls it on a buffer that
    // is not read again.
    if (SodiumReady())
        sodium_memzero(text, sizeof text);
    else
        std::memset(text, 0, sizeof text);
}

}  // namespace RADudeda
