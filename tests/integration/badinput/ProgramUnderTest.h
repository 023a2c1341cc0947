// The program and plug-in folder the bad-input tests run. By default they
// are this build's; ZAVA_BADINPUT_PROGRAM and ZAVA_BADINPUT_PLUGINS run
// another build's program against the same damaged files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace badinput {

inline std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

inline const std::string kPlugins =
    EnvOr("ZAVA_BADINPUT_PLUGINS", (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string());
inline const std::string kProgram = EnvOr("ZAVA_BADINPUT_PROGRAM", ZAVA_PROGRAM);

}  // namespace badinput
