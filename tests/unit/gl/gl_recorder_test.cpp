// The recording table is what every call-sequence test stands on, so its lines and answers are tested here.
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using TLines = std::vector<std::string>;

// Sends floats through a recorded call, reads the printed text back and expects the same value.
// The text must also match what Call() builds, since other tests compare logs with it.
TEST(GLRecorder, FloatsPrintShortestAndReadBackExactly) {
    TGLRecorder gl;
    // Covers a short decimal, a fraction without an exact form, many digits, a small exponent, a
    // negative number, 2 to the power 24 and negative zero.
    const float values[] = {0.1f, 1.0f / 3.0f, 123456.789f, 1e-8f, -2.5f, 16777216.0f, -0.0f};
    for (float v : values)
        glTranslatef(v, 0, 1);
    ASSERT_EQ(gl.Calls().size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string& text = gl.Calls()[i].Text;
        // Cuts out the first argument. In "glTranslatef(0.1, 0, 1)" the bracket is at 12 and the
        // comma at 16, so three characters from 13 on give "0.1".
        const std::string first = text.substr(text.find('(') + 1, text.find(',') - text.find('(') - 1);
        // Negative zero passes although it prints as 0, because the two zeros compare equal.
        EXPECT_EQ(std::strtof(first.c_str(), nullptr), values[i]) << text;
        EXPECT_EQ(text, Call("glTranslatef", values[i], 0, 1));
    }
    EXPECT_EQ(gl.Calls()[0].Text, "glTranslatef(0.1, 0, 1)");
    EXPECT_EQ(gl.Calls()[6].Text, "glTranslatef(0, 0, 1)") << "negative zero prints as 0";
    // A double given to Call() for a float parameter is narrowed as the call would narrow it.
    EXPECT_EQ(Call("glTranslatef", 1.0 / 3.0, 0, 1), gl.Calls()[1].Text);
}

TEST(GLRecorder, DoublesPrintShortestAndReadBackExactly) {
    TGLRecorder gl;
    const float eye = 0.1f; // a float widened to double keeps its float digits
    gluLookAt(eye, 0, 80, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(gl.Log(), (TLines{"gluLookAt(0.10000000149011612, 0, 80, 0, 0, 0, 0, 1, 0)"}));
    EXPECT_EQ(gl.Log()[0], Call("gluLookAt", eye, 0, 80, 0, 0, 0, 0, 1, 0));
    // The literal 0.1 is a different double from the widened float. A test that expects a value
    // computed in float must hand Call() the float, or the texts differ.
    EXPECT_NE(gl.Log()[0], Call("gluLookAt", 0.1, 0, 80, 0, 0, 0, 0, 1, 0));
}

// The same number prints differently depending on the function and parameter: 0 appears here as
// GL_POINTS, GL_ZERO and GL_FALSE. The numeric value alone is not enough to choose a name.
TEST(GLRecorder, EnumsModesBitsAndBooleansPrintByName) {
    TGLRecorder gl;
    glBegin(GL_TRIANGLE_STRIP);
    glBegin(GL_POINTS);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    // Bits print from the lowest up, whatever order they are written in: the depth bit is 0x100
    // and the colour bit 0x4000, so depth comes first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDepthMask(GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The parameter is an integer, not a GLboolean, so GL_TRUE is logged as 1.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glNewList(3, GL_COMPILE);
    glCallList(3);
    // A value without a known name falls back to hexadecimal.
    glEnable(0x7FFF);
    EXPECT_EQ(gl.Log(), (TLines{
                            "glBegin(GL_TRIANGLE_STRIP)",
                            "glBegin(GL_POINTS)",
                            "glBlendFunc(GL_SRC_ALPHA, GL_ONE)",
                            "glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR)",
                            "glClear(GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT)",
                            "glPushAttrib(GL_ALL_ATTRIB_BITS)",
                            "glDepthMask(GL_FALSE)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1)",
                            "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                            "glFogi(GL_FOG_MODE, GL_LINEAR)",
                            "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
                            "glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST)",
                            "glEnable(GL_TEXTURE_CUBE_MAP)",
                            "glNewList(3, GL_COMPILE)",
                            "glCallList(3)",
                            "glEnable(0x7FFF)",
                        }));
    // Call() follows the same naming rules as the recorder, so expected lines can be built from
    // constants instead of typed text.
    EXPECT_EQ(Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR),
              gl.Log()[7]);
    EXPECT_EQ(Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), gl.Log()[4]);
}

// The log holds the values a pointer refers to, not its address. How many are read depends on the
// function and the parameter name: four for GL_POSITION, three for GL_SPOT_DIRECTION, one for
// GL_SPOT_EXPONENT.
TEST(GLRecorder, RecordsTheValuesBehindPointers) {
    TGLRecorder gl;
    const GLfloat position[4] = {0, 0, 1, 0};
    const GLfloat direction[4] = {0, -1, 0, 99}; // three of them count
    const GLfloat exponent = 12;
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    // The pointer leads to a single float, so reading more than one value here would run past the
    // variable.
    glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent);
    glMaterialfv(GL_FRONT, GL_SHININESS, &exponent);
    glFogfv(GL_FOG_COLOR, position);
    const GLfloat uv[2] = {0.25f, 0.75f};
    glTexCoord2fv(uv);
    glNormal3fv(direction);
    glColor4fv(position);
    glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, uv);
    const GLuint names[2] = {4, 9};
    // Here the count comes from the call's own first argument.
    glDeleteTextures(2, names);
    // A null pointer is recorded as null and must not be read.
    glLightfv(GL_LIGHT1, GL_AMBIENT, nullptr);
    EXPECT_EQ(gl.Log(), (TLines{
                            "glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, 1, 0])",
                            "glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, [0, -1, 0])",
                            "glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, [12])",
                            "glMaterialfv(GL_FRONT, GL_SHININESS, [12])",
                            "glFogfv(GL_FOG_COLOR, [0, 0, 1, 0])",
                            "glTexCoord2fv([0.25, 0.75])",
                            "glNormal3fv([0, -1, 0])",
                            "glColor4fv([0, 0, 1, 0])",
                            "glMultiTexCoord2fvARB(GL_TEXTURE1, [0.25, 0.75])",
                            "glDeleteTextures(2, [4, 9])",
                            "glLightfv(GL_LIGHT1, GL_AMBIENT, null)",
                        }));
    EXPECT_EQ(Call("glLightfv", GL_LIGHT0, GL_POSITION, Values{0, 0, 1, 0}), gl.Log()[0]);
    EXPECT_EQ(Call("glLightfv", GL_LIGHT1, GL_AMBIENT, nullptr), gl.Log()[10]);
    // The recorded arguments are also kept as numbers. Index 2 is the pointer argument, and its
    // three values are stored as doubles.
    EXPECT_EQ(gl.CallsOf("glLightfv")[1]->Args[2].Values, (std::vector<double>{0, -1, 0}));
}

TEST(GLRecorder, MatrixLoadsRecordSixteenValues) {
    TGLRecorder gl;
    TFloat4x4 m{};
    // Element i holds i / 4. Quarters are exact in float and double, so the lists below can be
    // compared without a tolerance.
    for (int i = 0; i < 16; ++i)
        m.Data()[i] = static_cast<float>(i) / 4;
    glLoadMatrixf(m.Data());
    std::vector<double> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(i / 4.0);
    EXPECT_EQ(gl.Log()[0], Call("glLoadMatrixf", Values(expected)));
    EXPECT_EQ(gl.Calls()[0].Args[0].Values, expected);
    // Row 3, column 2 is element 3 * 4 + 2 = 14, and 14 / 4 is 3.5. No matrix mode was set, so the
    // load went to the recorder's initial one, modelview.
    EXPECT_EQ(gl.MatrixAsFloat4x4(GL_MODELVIEW).M[3][2], 3.5f);
}

TEST(GLRecorder, UnknownCountsAndStringsPrintPlainly) {
    TGLRecorder gl;
    const GLubyte pixels[4] = {1, 2, 3, 4};
    // The size of pixel data does not follow from one argument, so the log says just "ptr". An
    // address would change from run to run and could not be compared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glLockArraysEXT"));
    EXPECT_EQ(gl.Log(),
              (TLines{
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)",
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, null)",
                  "glXGetProcAddressARB(\"glLockArraysEXT\")",
              }));
    // Ptr stands for a non-null pointer whose contents are not printed.
    EXPECT_EQ(Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Ptr),
              gl.Log()[0]);
    EXPECT_EQ(Call("glXGetProcAddressARB", "glLockArraysEXT"), gl.Log()[2]);
}

TEST(GLRecorder, CapturesUploadedPixelsWithTheRowAlignment) {
    TGLRecorder gl;
    // Two RGB rows of one pixel: rows padded to four bytes at the default alignment.
    const GLubyte padded[7] = {1, 2, 3, 0, 4, 5, 6};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, padded);
    // With alignment 1 the rows follow each other directly, so the same image takes 2 * 3 = 6
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLubyte tight[6] = {1, 2, 3, 4, 5, 6};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, tight);
    const auto uploads = gl.CallsOf("glTexImage2D");
    // Stops the test before the indexing below if an upload was not recorded.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0]->Pixels, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6}));
    EXPECT_EQ(uploads[1]->Pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(GLRecorder, ScaleImageWritesANearestNeighbourCopy) {
    TGLRecorder gl;
    // The unpack alignment governs how the source is read and the pack alignment how the result is
    // written, so both are set to 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Two one-byte pixels, 10 and 20, scaled to four.
    const GLubyte in[2] = {10, 20};
    GLubyte out[4] = {};
    EXPECT_EQ(gluScaleImage(GL_LUMINANCE, 2, 1, GL_UNSIGNED_BYTE, in, 4, 1, GL_UNSIGNED_BYTE, out), 0);
    // Output pixel x takes input pixel x * 2 / 4 in whole numbers: 0, 0, 1, 1, hence 10, 10, 20,
    // 20.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{10, 10, 20, 20}));
    EXPECT_EQ(
        gl.Log("gluScaleImage"),
        (TLines{"gluScaleImage(GL_LUMINANCE, 2, 1, GL_UNSIGNED_BYTE, ptr, 4, 1, GL_UNSIGNED_BYTE, ptr)"}));
    // The captured pixels are the source image, not the scaled result.
    EXPECT_EQ(gl.CallsOf("gluScaleImage")[0]->Pixels, (std::vector<uint8_t>{10, 20}));
}

// Queries are answered from defaults, from values the test sets, and from state that earlier calls
// changed.
TEST(GLRecorder, AnswersQueries) {
    TGLRecorder gl;
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "1.4.0 Recorder");
    gl.SetString(GL_VENDOR, "Someone");
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Someone");
    gl.RemoveString(GL_RENDERER);
    EXPECT_EQ(glGetString(GL_RENDERER), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(gluGetString(GLU_VERSION)), "1.3");
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_INVALID_VALUE)), "invalid value");

    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(size, 2048);
    // A value set by the test replaces the default of 2048 for later queries.
    gl.SetValue(GL_MAX_TEXTURE_SIZE, {256});
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(size, 256);
    // Filled with -1 so that an element the query fails to write would show.
    GLfloat viewport[4] = {-1, -1, -1, -1};
    glViewport(0, 0, 640, 480);
    // The viewport was given as integers and is read as floats, so the query has to convert the
    // tracked state.
    glGetFloatv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<float>(viewport, viewport + 4), (std::vector<float>{0, 0, 640, 480}));
    // Starts as true, so that false below proves the query wrote it.
    GLboolean depthTest = GL_TRUE;
    glGetBooleanv(GL_DEPTH_TEST, &depthTest);
    EXPECT_EQ(depthTest, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DITHER), GL_TRUE) << "dithering starts on";

    EXPECT_EQ(glRenderMode(GL_RENDER), 0);
    // Sets the return value of a call that otherwise answers 0 here.
    gl.SetResult("glRenderMode", 5);
    EXPECT_EQ(glRenderMode(GL_RENDER), 5);
}

TEST(GLRecorder, ErrorsComeFromAQueue) {
    TGLRecorder gl;
    gl.PushError(GL_INVALID_ENUM);
    gl.PushError(GL_OUT_OF_MEMORY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    // Errors come out in the order they were pushed, and the empty queue answers GL_NO_ERROR, as a
    // draining loop needs.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLRecorder, HandsOutIncreasingNamesAndTracksThem) {
    TGLRecorder gl;
    // The result is the first name of a block: this call takes 1 to 3, so the next one starts at
    // 4.
    EXPECT_EQ(glGenLists(3), 1u);
    EXPECT_EQ(glGenLists(1), 4u);
    // An empty request returns 0, which is never a valid list name.
    EXPECT_EQ(glGenLists(0), 0u);
    // Deletes two names from 1 on, so 3 and 4 stay alive.
    glDeleteLists(1, 2);
    EXPECT_EQ(gl.LiveLists(), (std::set<GLuint>{3, 4}));
    EXPECT_EQ(glIsList(3), GL_TRUE);

    GLuint textures[2] = {};
    // Textures are numbered apart from lists and start at 1 again.
    glGenTextures(2, textures);
    GLuint third = 0;
    glGenTextures(1, &third);
    EXPECT_EQ(textures[0], 1u);
    EXPECT_EQ(textures[1], 2u);
    EXPECT_EQ(third, 3u);
    // The names are an output of the call, so the recorder must log the array after filling it.
    EXPECT_EQ(gl.CallsOf("glGenTextures")[0]->Args[1].Values, (std::vector<double>{1, 2}));
    glBindTexture(GL_TEXTURE_2D, 2);
    EXPECT_EQ(gl.BoundTexture(GL_TEXTURE_2D), 2u);
    glDeleteTextures(2, textures);
    EXPECT_EQ(gl.LiveTextures(), (std::set<GLuint>{3}));
    EXPECT_EQ(gl.BoundTexture(GL_TEXTURE_2D), 0u) << "deleting a bound texture unbinds it";

    // GLU objects need distinct addresses, so that deleting one leaves the other counted as alive.
    GLUquadric* a = gluNewQuadric();
    GLUquadric* b = gluNewQuadric();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(gl.LiveGluObjects(), 2u);
    gluDeleteQuadric(a);
    EXPECT_EQ(gl.LiveGluObjects(), 1u);
}

// Compares sixteen elements in column order. The small tolerance absorbs rounding, since the
// cosine of 90 degrees does not come out as exactly 0.
void ExpectMatrix(const std::array<double, 16>& AActual, const std::array<double, 16>& AExpected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(AActual[i], AExpected[i], 1e-12) << "element " << i;
}

TEST(GLRecorder, TracksTheMatrixStacks) {
    TGLRecorder gl;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glPushMatrix();
    glRotatef(90, 0, 0, 1);
    glScalef(2, 2, 2);
    // Rotation by 90 degrees about z after the translation: x goes to y, y to -x.
    ExpectMatrix(gl.Matrix(GL_MODELVIEW), {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
    // The matrix can also be read through the GL query. Element 12 is the x translation and
    // element 4 the top of the second column, where the rotation and scale put -2.
    GLfloat read[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, read);
    EXPECT_FLOAT_EQ(read[12], 1);
    EXPECT_FLOAT_EQ(read[4], -2);
    // The stack starts with one matrix, so a single push makes the depth 2.
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), 2);
    // Drops the rotation and the scale, which came after the push, and keeps the translation made
    // before it.
    glPopMatrix();
    ExpectMatrix(gl.Matrix(GL_MODELVIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // One matrix is left and must not be removed, so this pop queues an error instead.
    glPopMatrix();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));

    glLoadIdentity();
    // An eye at z = 80 looking at the origin along the default axes moves the scene by -80 in z
    // and turns nothing.
    gluLookAt(0, 0, 80, 0, 0, 0, 0, 1, 0);
    ExpectMatrix(gl.Matrix(GL_MODELVIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -80, 1});

    glMatrixMode(GL_PROJECTION);
    // Half of 90 degrees has tangent 1, so at near distance 1 the view reaches from -1 to 1 both
    // ways. That is the frustum built below.
    gluPerspective(90, 1, 1, 100);
    const auto perspective = gl.Matrix(GL_PROJECTION);
    // glFrustum multiplies the current matrix, so the perspective has to be cleared first.
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    ExpectMatrix(gl.Matrix(GL_PROJECTION), perspective);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
}

// A filter may be a function name, a prefix ending in an asterisk, a set of names or a complete
// call text. Matching lines keep the order of the calls.
TEST(GLRecorder, FiltersCountsAndText) {
    TGLRecorder gl;
    glEnable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
    glEnable(GL_FOG);
    EXPECT_EQ(gl.Log("glEnable"), (TLines{"glEnable(GL_BLEND)", "glEnable(GL_FOG)"}));
    EXPECT_EQ(gl.Log("glTex*"), (TLines{"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)"}));
    EXPECT_EQ(gl.Log({"glEnable", "glDisable"}),
              (TLines{"glEnable(GL_BLEND)", "glDisable(GL_BLEND)", "glEnable(GL_FOG)"}));
    EXPECT_EQ(gl.Count("glEnable(GL_FOG)"), 1);
    EXPECT_EQ(gl.Count("gl*"), 4);
    EXPECT_EQ(gl.Text(), "glEnable(GL_BLEND)\nglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)\n"
                         "glDisable(GL_BLEND)\nglEnable(GL_FOG)\n");
    gl.ClearLog();
    EXPECT_TRUE(gl.Log().empty());
    EXPECT_TRUE(gl.IsEnabled(GL_FOG)) << "clearing the log keeps the state";
}

// Call() throws on an expected line that could never appear in a log, so a misspelt name or a
// wrong argument count fails with its cause instead of as an odd mismatch.
TEST(GLRecorder, CallRefusesWhatNoCallCouldBe) {
    EXPECT_THROW(Call("glNoSuchFunction", 1), std::invalid_argument);
    EXPECT_THROW(Call("glEnable"), std::invalid_argument);
    EXPECT_THROW(Call("glEnable", GL_BLEND, 1), std::invalid_argument);
    // An integer parameter takes no fraction, while 2.0 further down is a whole number and is
    // accepted.
    EXPECT_THROW(Call("glCallList", 1.5), std::invalid_argument);
    // The parameter is a pointer, so a plain number is refused.
    EXPECT_THROW(Call("glLoadMatrixf", 3), std::invalid_argument);
    EXPECT_EQ(Call("glCallList", 2.0), "glCallList(2)");
    EXPECT_EQ(Call("glGetError"), "glGetError()");
}

TEST(GLRecorder, NestsAndRestoresTheTable) {
    // Kept to prove that the outermost recorder puts back the very pointer it found.
    const auto before = glEnable;
    {
        TGLRecorder outer;
        const auto outerFake = glEnable;
        EXPECT_NE(outerFake, before);
        {
            TGLRecorder inner;
            EXPECT_EQ(TGLRecorder::Current(), &inner);
            // Empties the slot for the inner recorder; the outer fake must return when that
            // recorder ends.
            inner.SetMissing("glEnable");
            EXPECT_EQ(glEnable, nullptr);
            glDisable(GL_FOG);
            EXPECT_EQ(inner.Count("glDisable"), 1);
        }
        EXPECT_EQ(TGLRecorder::Current(), &outer);
        EXPECT_EQ(glEnable, outerFake);
        glEnable(GL_FOG);
        EXPECT_EQ(outer.Log(), (TLines{"glEnable(GL_FOG)"})) << "the inner recorder's calls are its own";
    }
    EXPECT_EQ(glEnable, before);
    EXPECT_EQ(TGLRecorder::Current(), nullptr);
}

TEST(GLRecorder, TheExtensionLookupAnswersWithFakes) {
    TGLRecorder gl;
    auto proc = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glLockArraysEXT"));
    ASSERT_NE(proc, nullptr);
    // The lookup returns a generic function pointer, which must be cast to the real type before
    // the call. The logged line proves it leads to the recorder's fake.
    reinterpret_cast<decltype(glLockArraysEXT)>(proc)(0, 12);
    EXPECT_EQ(gl.Log("glLockArraysEXT"), (TLines{"glLockArraysEXT(0, 12)"}));
    // An unknown name gives null, not a fake that could be called by mistake.
    EXPECT_EQ(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glNoSuchExtensionEXT")), nullptr);
}

TEST(GLRecorder, WindowSystemSlots) {
    TGLRecorder gl;
    EXPECT_EQ(wglGetSwapIntervalEXT(), 1);
    // The result 1 means success and is not the interval; the next query shows that the interval
    // went from 1 to 0.
    EXPECT_EQ(wglSwapIntervalEXT(0), 1);
    EXPECT_EQ(wglGetSwapIntervalEXT(), 0);
    EXPECT_EQ(gl.SwapInterval(), 0);
    gl.SetWindowSystemExtensions("WGL_EXT_swap_control");
    EXPECT_STREQ(wglGetExtensionsStringARB(), "WGL_EXT_swap_control");
    // Setting the extension string is not a recorded call, so the log holds just the four calls
    // made through the slots.
    EXPECT_EQ(gl.Log(), (TLines{"wglGetSwapIntervalEXT()", "wglSwapIntervalEXT(0)", "wglGetSwapIntervalEXT()",
                                "wglGetExtensionsStringARB()"}));
}

} // namespace
} // namespace vorlgl
