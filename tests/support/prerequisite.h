#pragma once
// Skipping a test whose prerequisite is missing here. In CI, where scripts/deps.sh installs every
// prerequisite and the run is root's, the same test fails instead: a skip there would test nothing.

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlgl::test {

inline bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

} // namespace vorlgl::test

/// Ends the test as skipped for AReason, or as failed in CI.
#define VORLGL_SKIP_WITHOUT_PREREQUISITE(AReason)                                                            \
    do {                                                                                                     \
        if (::vorlgl::test::InContinuousIntegration())                                                       \
            FAIL() << AReason << " (in CI this test must run)";                                              \
        else                                                                                                 \
            GTEST_SKIP() << AReason;                                                                         \
    } while (false)
