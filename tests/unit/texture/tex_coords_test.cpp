/*
 * Checks that texture coordinate calls go nowhere while the dispatch is off and reach the matching
 * OpenGL functions once it is mapped to main, using the recorder's log as evidence.
 */
#include "support/gl_recorder.h"
#include "texture/tex_coords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

TEST(TexCoordDispatchTest, OffDropsAndMainForwards) {
    TGLRecorder gl;
    ASSERT_FALSE(TexCoordsMapped());
    const GLfloat st[] = {0.25f, 0.75f};
    EmitTexCoord2f(1, 2);
    EmitTexCoord2fv(st);
    TexCoordDispatch().Enable(GL_TEXTURE_GEN_S);
    EXPECT_TRUE(gl.Log().empty());

    MapTexCoordsMain();
    // Mapping twice must have the same effect as mapping once: each call below is logged a single
    // time.
    MapTexCoordsMain();
    EXPECT_TRUE(TexCoordsMapped());
    EmitTexCoord2f(1, 2);
    EmitTexCoord2fv(st);
    TexCoordDispatch().TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(gl.Log(), (std::vector<std::string>{
                            Call("glTexCoord2f", 1, 2),
                            Call("glTexCoord2fv", Values{0.25, 0.75}),
                            Call("glTexGeni", GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP),
                        }));

    MapTexCoordsOff();
    EXPECT_FALSE(TexCoordsMapped());
    gl.ClearLog();
    EmitTexCoord2f(1, 2);
    EXPECT_TRUE(gl.Log().empty());
}

} // namespace
} // namespace vorlgl
