#pragma once
// The one vocabulary of a row's status: the four states a row of the proxy list goes through,
// the text its "状态" cell shows for each, how a front end colours it and where it sorts. Every
// front end works on the enum; the texts are made here from it, for the eye, and nothing reads
// them back. Pure; any thread.

#include <cstdint>
#include <string>

enum class RowStatus : uint8_t {
    Waiting,  // imported (or a check cut off by a stop): waiting for a check
    Checking, // a check of the row is under way
    Working,  // the proxy worked in its last check
    Failed,   // the proxy failed its last check
};

inline constexpr int ROW_STATUS_COUNT = 4;

// Every status, in the order of a row's life.
inline constexpr RowStatus ALL_ROW_STATUSES[ROW_STATUS_COUNT] = {
    RowStatus::Waiting, RowStatus::Checking, RowStatus::Working, RowStatus::Failed};

// The status cell's text in code page 936: "等待操作", "正在验证", "代理可用", "代理失效".
// Made once, on first use; the reference stays valid for the life of the process.
[[nodiscard]] const std::string& StatusText(RowStatus status);

// The same text in UTF-8, for front ends that label things with it (a filter's menu).
[[nodiscard]] const char* StatusTextUtf8(RowStatus status);

// How a front end colours a status: a working and a failed proxy stand out, the rest read as
// plain text.
enum class StatusColourRole : uint8_t { Plain, Working, Failed };

[[nodiscard]] constexpr StatusColourRole ColourRoleOf(RowStatus status)
{
    switch (status) {
    case RowStatus::Working:
        return StatusColourRole::Working;
    case RowStatus::Failed:
        return StatusColourRole::Failed;
    case RowStatus::Waiting:
    case RowStatus::Checking:
        break;
    }
    return StatusColourRole::Plain;
}

// Where a status sorts: in the order of a row's life (等待操作, 正在验证, 代理可用, 代理失效).
[[nodiscard]] constexpr int SortRankOf(RowStatus status)
{
    return static_cast<int>(status);
}

// A check has ended with this status (working or failed).
[[nodiscard]] constexpr bool IsOutcome(RowStatus status)
{
    return status == RowStatus::Working || status == RowStatus::Failed;
}
