#include "app/program/privilege.h"

namespace {

// The word that marks the matching 9x release at its offset of the thread environment block.
constexpr uint32_t NINE_X_MARKER = 0x00530000;

int32_t classifyNineX(const WindowsVersionFacts& facts)
{
    if (facts.threadBlockWord58 == NINE_X_MARKER) {
        return 1;
    }
    if (facts.threadBlockWord54 == NINE_X_MARKER) {
        return 2;
    }
    if (facts.threadBlockWord7C == NINE_X_MARKER) {
        return 3;
    }
    return 0;
}

int32_t classifyNt(uint32_t major, uint32_t minor)
{
    if (major <= 4) {
        return 4;
    }
    if (major == 5 && minor <= 2) {
        return static_cast<int32_t>(5 + minor);
    }
    if (major == 6 && minor <= 1) {
        return static_cast<int32_t>(8 + minor);
    }
    // Every later version shares class 0 with the unknown ones, so the step is skipped there.
    return 0;
}

} // namespace

int32_t ClassifyWindowsVersion(const WindowsVersionFacts& facts)
{
    if (facts.nineXFamily) {
        return classifyNineX(facts);
    }
    return classifyNt(facts.majorVersion, facts.minorVersion);
}

std::optional<WindowsVersionFacts> ReadWindowsVersionFacts()
{
    // There is no process or thread environment block to read here.
    return std::nullopt;
}

int32_t WindowsVersionClass()
{
    const std::optional<WindowsVersionFacts> facts = ReadWindowsVersionFacts();
    return facts ? ClassifyWindowsVersion(*facts) : 0;
}

bool EnablePrivilege([[maybe_unused]] std::optional<pid_t> process,
                     [[maybe_unused]] const std::optional<std::string>& privilege)
{
    if (WindowsVersionClass() < FIRST_CLASS_WITH_PRIVILEGE_STEP) {
        return false;
    }
    // Only a Windows system reaches a qualifying class, and this build has no access token to
    // adjust there: the privilege is reported as not enabled.
    return false;
}
