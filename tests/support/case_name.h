#pragma once
// Names a parameterised test's cases after the `name` member of their parameter, so failures
// read "Cases/…/RefusedProxy" instead of "…/3".

#include <gtest/gtest.h>

#include <string>

namespace testbed {

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& testInfo) const
    {
        return std::string(testInfo.param.name);
    }
};

} // namespace testbed
