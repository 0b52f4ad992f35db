/*
 * Checks that a message box call prints its title and text to standard error and returns the
 * number set in an environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/PAL_MessageBox.h"

namespace {

TEST(MessageBox, AnswersFromTheEnvironmentWithoutShowingAnything)
{
    testing::internal::CaptureStderr();
    const int answer = ShowMessageBox("Script Error", "line 3: oops", 3, 72);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The variable must be set before the test runs, since atoi cannot take the null getenv would
    // return.
    EXPECT_EQ(answer, std::atoi(std::getenv("ENGINE_MESSAGEBOX_ANSWER")));
    EXPECT_NE(printed.find("Script Error"), std::string::npos);
    EXPECT_NE(printed.find("line 3: oops"), std::string::npos);
}

} // namespace
