#pragma once
// The privilege step of start-up and the Windows version classification that gates it.
//
// The classification is a pure function of what the process environment of a Windows system
// shows; a system that is not Windows shows nothing, so its class is 0 and the step is skipped.
// No Qt; any thread may call these.

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

inline constexpr const char* DEFAULT_PRIVILEGE_NAME = "SeDebugPrivilege";
// Classes 4 to 9 are the NT versions up to 6.1, the only ones on which the step runs.
inline constexpr int32_t FIRST_CLASS_WITH_PRIVILEGE_STEP = 4;

// What a Windows process reads about its system.
struct WindowsVersionFacts {
    // The process environment block lies in the upper half of the address space: the 9x family.
    bool nineXFamily = false;
    // The 32-bit words at byte offsets 0x58, 0x54 and 0x7C of the thread environment block (9x).
    uint32_t threadBlockWord58 = 0;
    uint32_t threadBlockWord54 = 0;
    uint32_t threadBlockWord7C = 0;
    // The operating system's major and minor version (NT family).
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
};

// 1 to 3 for the 9x family, 4 to 9 for NT up to 6.1, 0 for everything else.
[[nodiscard]] int32_t ClassifyWindowsVersion(const WindowsVersionFacts& facts);

// The facts of this system; none when it is not Windows.
[[nodiscard]] std::optional<WindowsVersionFacts> ReadWindowsVersionFacts();

// The class of this system: ClassifyWindowsVersion of its facts, 0 without any.
[[nodiscard]] int32_t WindowsVersionClass();

// Enables `privilege` (default DEFAULT_PRIVILEGE_NAME) in the access token of `process` (default:
// this process). True only when the token reported success; false at once on a system whose class
// is below FIRST_CLASS_WITH_PRIVILEGE_STEP, which is every system without Windows access tokens.
bool EnablePrivilege(std::optional<pid_t> process = std::nullopt,
                     const std::optional<std::string>& privilege = std::nullopt);
