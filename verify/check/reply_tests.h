#pragma once
// The tests a probe's reply must pass for its proxy to count as working: the marker text (the
// verdict as it always was), and, when the probe has them, an RE2 expression it must also match
// and a text it must not hold (a captive portal's words, an injected advert). RE2 runs in time
// linear in the reply, whatever the expression and whatever a hostile proxy sends.
//
// Compiled once per run; `test` may then be called from any thread at once.

#include <memory>
#include <string_view>

#include "verify/check/probe_settings.h"

namespace re2 {
class RE2;
}

enum class ReplyVerdict {
    Works,
    NoMarker,       // the marker text is not there
    PatternMissing, // the marker is, but the reply does not match the expression
    ForbiddenFound, // the reply holds the forbidden text, whatever else it holds
};

class ReplyTests {
  public:
    ReplyTests(); // the built-in probe's: the marker alone
    // An expression that does not compile (ProbeSettingsProblem refuses it) matches nothing.
    explicit ReplyTests(const ProbeSettings& probe);
    ~ReplyTests();
    ReplyTests(ReplyTests&&) noexcept;
    ReplyTests& operator=(ReplyTests&&) noexcept;

    // `body` as it came (UTF-8, the probe page's encoding).
    [[nodiscard]] ReplyVerdict test(std::string_view body) const;

  private:
    std::string m_marker; // code page 936
    std::unique_ptr<re2::RE2> m_pattern;
    std::unique_ptr<re2::RE2> m_forbidden;
};
