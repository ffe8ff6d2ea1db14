#pragma once

// Runs one test of this binary in a child process, with an environment variable that tells the
// body it is the child, and expects it to have run and passed: for checks that need a process of
// their own (a first start, a module unloaded after the framework's caches are gone).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace trovanello::test
{
inline void runChildTestBody (const char* variable, const char* value, const char* testName)
{
    ::setenv (variable, value, 1);

    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        juce::String ("--gtest_filter=") + testName });

    ::unsetenv (variable);
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));

    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;
    EXPECT_FALSE (output.contains ("SKIPPED")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
}
} // namespace trovanello::test
