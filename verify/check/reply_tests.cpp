#include "verify/check/reply_tests.h"

#include <re2/re2.h>

#include "verify/check/marker_search.h"

namespace {

std::unique_ptr<re2::RE2> compiled(const std::string& text, bool literal)
{
    if (text.empty())
        return nullptr;
    RE2::Options options;
    options.set_log_errors(false);
    options.set_literal(literal);
    return std::make_unique<re2::RE2>(text, options);
}

} // namespace

ReplyTests::ReplyTests() : m_marker(DefaultMarker()) {}

ReplyTests::ReplyTests(const ProbeSettings& probe)
    : m_marker(probe.marker), m_pattern(compiled(probe.markerPattern, false)),
      m_forbidden(compiled(probe.forbiddenText, true))
{
}

ReplyTests::~ReplyTests() = default;
ReplyTests::ReplyTests(ReplyTests&&) noexcept = default;
ReplyTests& ReplyTests::operator=(ReplyTests&&) noexcept = default;

ReplyVerdict ReplyTests::test(std::string_view body) const
{
    const re2::StringPiece reply(body.data(), body.size());
    if (m_forbidden && RE2::PartialMatch(reply, *m_forbidden))
        return ReplyVerdict::ForbiddenFound;
    if (!ReplyContainsMarker(body, m_marker))
        return ReplyVerdict::NoMarker;
    if (m_pattern && !(m_pattern->ok() && RE2::PartialMatch(reply, *m_pattern)))
        return ReplyVerdict::PatternMissing;
    return ReplyVerdict::Works;
}
