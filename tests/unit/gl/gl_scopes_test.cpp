/*
 * Checks that the scope objects push GL state when constructed and pop it when destroyed, on a
 * normal exit and on an exception. The tests compare the recorder's full log, so order and number
 * of calls both count.
 */
#include "gl/gl_scopes.h"

#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using TLines = std::vector<std::string>;

// Nested scopes as the effects use them: attributes, matrix, client arrays; then ADraw.
template <typename TDraw>
void DrawInScopes(TDraw ADraw) {
    // The objects need names: an unnamed temporary would pop at the end of its own line, before
    // ADraw runs. Being destroyed in reverse order, they pop the client arrays first and the
    // attributes last.
    const TGLAttribScope attribs(GL_ALL_ATTRIB_BITS);
    const TGLMatrixScope matrix;
    const TGLClientAttribScope arrays(GL_CLIENT_VERTEX_ARRAY_BIT);
    ADraw();
}

TEST(GLScopes, PopInReverseOrderWhenTheDrawEndsAndWhenItThrows) {
    // One list serves both exits, because the throw comes after the line width call and unwinding
    // must produce the same pops.
    const TLines expected{Call("glPushAttrib", GL_ALL_ATTRIB_BITS),
                          Call("glPushMatrix"),
                          Call("glPushClientAttrib", GL_CLIENT_VERTEX_ARRAY_BIT),
                          Call("glLineWidth", 2),
                          Call("glPopClientAttrib"),
                          Call("glPopMatrix"),
                          Call("glPopAttrib")};
    {
        TGLRecorder gl;
        DrawInScopes([] { glLineWidth(2); });
        EXPECT_EQ(gl.Log(), expected);
    }
    {
        TGLRecorder gl;
        EXPECT_THROW(DrawInScopes([] {
                         glLineWidth(2);
                         throw std::runtime_error("draw failed");
                     }),
                     std::runtime_error);
        EXPECT_EQ(gl.Log(), expected) << "a throw in the draw leaves every stack as it found it";
    }
}

TEST(GLScopes, RestoreReturnsToThePushedMatrixAndKeepsItPushed) {
    TGLRecorder gl;
    {
        TGLMatrixScope view;
        glTranslatef(1, 2, 3);
        // Pops and pushes again, so the second translation starts from the saved matrix instead of
        // adding to the first. One push stays open for the destructor's pop, which keeps the stack
        // balanced.
        view.Restore();
        glTranslatef(4, 5, 6);
    }
    EXPECT_EQ(gl.Log(), (TLines{Call("glPushMatrix"), Call("glTranslatef", 1, 2, 3), Call("glPopMatrix"),
                                Call("glPushMatrix"), Call("glTranslatef", 4, 5, 6), Call("glPopMatrix")}));
}

} // namespace
} // namespace vorlgl
