// The Data View lock password. The operator keeps only a salted one-way
// digest of it (libsodium's Argon2id password hash, stored in its own
// "$argon2id$..." text form), never the text. The default password of new
// operators is a setting of the configuration file ([Miscellaneous]
// DefaultDataViewPassword, "Copper Lanternfly" when absent). A password that
// a scene of an earlier version stored as plain text is compared as text
// until the password is next set, which replaces it by its digest.
//
// PasswordEntry is the buffer a password prompt types into: every prompt
// owns a new one that starts empty, and the text is wiped when the prompt is
// done with it, so no prompt ever shows or keeps what was typed before.
#pragma once

#include <cstddef>
#include <string>

namespace RADudeda {

// The configuration file of the module in the host's plug-in configuration folder.
std::string ConfigurationFilePath();

// The configured default password ("Copper Lanternfly" without a setting).
std::string DefaultDataViewPassword();
// The digest of the configured default password, made once per text.
const std::string& DefaultDataViewPasswordDigest();

// A new salted digest of the text; empty when hashing failed.
std::string MakePasswordDigest(const char* password);
// Whether a stored value is a digest made by MakePasswordDigest.
bool IsPasswordDigest(const char* stored);
// Whether the entered text matches the stored value (a digest, or an older
// plain text). A null or empty stored value matches nothing.
bool PasswordMatches(const char* stored, const char* entered);

class PasswordEntry {
public:
    static constexpr std::size_t kCapacity = 256;
    PasswordEntry();
    ~PasswordEntry();
    PasswordEntry(const PasswordEntry&) = delete;
    PasswordEntry& operator=(const PasswordEntry&) = delete;

    char* Buffer() { return text; }
    std::size_t Capacity() const { return kCapacity; }
    // Wipes the text (every byte set to zero).
    void Clear();

private:
    char text[kCapacity];
};

// Dialog 101 "Enter Password" over the host's main window, typed into a
// fresh entry; false on Cancel.
bool AskDataViewPassword(PasswordEntry& entry);

}  // namespace RADudeda
