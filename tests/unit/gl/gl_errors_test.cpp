/*
 * Tests how pending OpenGL errors are drained and turned into an exception. Errors are queued in a
 * TGLRecorder, and its log then shows how often glGetError was read and what is left.
 */
#include "gl/gl_api.h"

#include "base/exceptions.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlgl {
namespace {

// Returns the exception's text, or a fixed marker when nothing was raised, so that a missing
// exception shows up as a failed comparison.
std::string CheckGLErrorMessage() {
    try {
        CheckGLError();
    } catch (const EOpenGLError& e) {
        return e.Message();
    }
    return "(no exception)";
}

TEST(CheckGLError, NoErrorReadsOnceAndRaisesNothing) {
    TGLRecorder gl;
    EXPECT_NO_THROW(CheckGLError());
    EXPECT_EQ(gl.Log(), (std::vector<std::string>{"glGetError()"}));
}

TEST(CheckGLError, RaisesTheTextOfTheFirstErrorAfterDrainingTheRest) {
    TGLRecorder gl;
    gl.PushError(GL_INVALID_ENUM);
    gl.PushError(GL_OUT_OF_MEMORY);
    EXPECT_EQ(CheckGLErrorMessage(), "invalid enumerant");
    // Two reads return the queued errors and the third returns GL_NO_ERROR, which ends the
    // draining.
    EXPECT_EQ(gl.Count("glGetError"), 3);
    EXPECT_EQ(gl.Log("gluErrorString"), (std::vector<std::string>{"gluErrorString(GL_INVALID_ENUM)"}));
    EXPECT_EQ(gl.PendingErrors(), 0u);
}

TEST(CheckGLError, DrainsAtMostSevenFurtherErrors) {
    TGLRecorder gl;
    gl.PushError(GL_STACK_OVERFLOW);
    for (int i = 0; i < 9; ++i)
        gl.PushError(GL_INVALID_VALUE);
    EXPECT_EQ(CheckGLErrorMessage(), "stack overflow");
    // Ten errors are queued: one read for the first and seven for the rest make eight, leaving
    // two. The limit keeps the loop finite if glGetError never reports GL_NO_ERROR.
    EXPECT_EQ(gl.Count("glGetError"), 8);
    EXPECT_EQ(gl.PendingErrors(), 2u);
}

TEST(CheckGLError, ACodeWithoutTextIsNamedByItsValue) {
    TGLRecorder gl;
    gl.PushError(0x9999);
    EXPECT_EQ(CheckGLErrorMessage(), "OpenGL error 0x9999");
    gl.SetMissing("gluErrorString");
    gl.PushError(GL_INVALID_OPERATION);
    // Without gluErrorString the message falls back to the code, padded to four hexadecimal
    // digits.
    EXPECT_EQ(CheckGLErrorMessage(), "OpenGL error 0x0502");
}

TEST(ClearGLErrors, ReadsUntilNoErrorOrTheLimit) {
    struct TCase {
        int Pending;
        int MaxReads;
        int Reads;
        size_t Left;
    };
    // Two pending errors need a third read to see GL_NO_ERROR. With seven pending and a limit of
    // seven, the limit ends the loop first. A limit of 0 reads nothing.
    const TCase cases[] = {{0, 7, 1, 0}, {2, 7, 3, 0}, {7, 7, 7, 0}, {20, 17, 17, 3}, {5, 0, 0, 5}};
    for (const TCase& c : cases) {
        TGLRecorder gl;
        for (int i = 0; i < c.Pending; ++i)
            gl.PushError(GL_INVALID_VALUE);
        ClearGLErrors(c.MaxReads);
        EXPECT_EQ(gl.Count("glGetError"), c.Reads)
            << c.Pending << " pending, " << c.MaxReads << " reads at most";
        EXPECT_EQ(gl.PendingErrors(), c.Left) << c.Pending << " pending, " << c.MaxReads << " reads at most";
    }
}

} // namespace
} // namespace vorlgl
