#include "verify/check/judge_verdict.h"

#include "verify/check/anonymity_grade.h"
#include "verify/check/judge_reply.h"

namespace {

JudgeFailure failureOf(JudgeReplyProblem problem)
{
    switch (problem) {
    case JudgeReplyProblem::None:
        return JudgeFailure::None;
    case JudgeReplyProblem::TooLarge:
        return JudgeFailure::ReplyTooLarge;
    case JudgeReplyProblem::NotAnEcho:
        return JudgeFailure::NotAnEcho;
    case JudgeReplyProblem::AddressUnreadable:
        return JudgeFailure::AddressUnreadable;
    case JudgeReplyProblem::ConflictingAddress:
        return JudgeFailure::ConflictingAddress;
    }
    return JudgeFailure::NotAnEcho;
}

} // namespace

JudgeVerdict JudgeFetched(const HttpOutcome& outcome, std::string_view body,
                          const std::optional<IpAddress>& ownAddress)
{
    JudgeVerdict verdict;
    verdict.request = outcome;
    // A reply cut short (a cap, a timeout) is no whole echo, whatever part of it came.
    if (outcome.kind != HttpOutcomeKind::Replied) {
        verdict.failure = outcome.kind == HttpOutcomeKind::SizeCapReached
                              ? JudgeFailure::ReplyTooLarge
                              : JudgeFailure::RequestFailed;
        return verdict;
    }
    const JudgeReading reading = ReadJudgeReply(body);
    verdict.failure = failureOf(reading.problem);
    if (verdict.failure != JudgeFailure::None)
        return verdict;
    verdict.exitAddress = reading.reply.clientAddress;
    if (!ownAddress) {
        verdict.failure = JudgeFailure::OwnAddressUnknown;
        return verdict;
    }
    verdict.anonymity = GradeAnonymity(reading.reply, *ownAddress);
    return verdict;
}
