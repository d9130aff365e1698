// A textured material on a real Mesa context: a picture (BMP or JPEG, as stored in the scene description)
// drawn with GL_REPLACE over the whole viewport shows upright and not mirrored.
#include <gtest/gtest.h>

#include "display/frame_readback.h"
#include "gl/gl_state.h"
#include "gl/render_context_info.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/x11/connection.h"
#include "platform/x11/glx_context.h"
#include "support/picture_fixtures.h"
#include "texture/material.h"

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// Side of the form, the viewport and the frame read back, in pixels; the probe positions are
// derived from it.
constexpr int Size = 64;

/// A control whose window is made by its GLX context with the visual the context chose.
class TTextureProbeControl : public TWinControl {
public:
    explicit TTextureProbeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    std::unique_ptr<TGLXContext> Context;
    TGLXDevice Device;

protected:
    // A window's visual is fixed when it is created and must suit the GLX context. So the context
    // gets its settings first, and the window is made in the callback, from the visual passed to
    // it.
    void CreateWnd() override {
        if (Parent())
            Parent()->HandleNeeded();
        Context.reset(static_cast<TGLXContext*>(GLContextManager()->NewContext()));
        Context->SetColorBitCount(24);
        Context->SetFlags({TContextFlag::cfDoubleBuffer});
        Device.XDisplay = XDisplay();
        Device.Screen = XScreen();
        // The callback captures this and is kept in Device, so it must not be called once the
        // control is gone.
        Device.CreateWindow = [this](XVisualInfo* AVisual) {
            TCreateParams params;
            params.Visual = AVisual->visual;
            params.Depth = AVisual->depth;
            CreateWindowHandle(params);
            return Handle();
        };
        Context->CreateOnDevice(&Device);
    }
};

struct PictureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* Name;
    // A function rather than bytes, so a picture is built only when its test asks for it.
    std::function<std::vector<uint8_t>()> Data; // the stored "Picture.Data"
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const PictureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TexturedQuad : public ::testing::TestWithParam<PictureCase> {
protected:
    // A failed assertion leaves the rest undone, yet TearDown still runs; this is why it checks
    // Control and Context before using them.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, Size, Size);
        Control = new TTextureProbeControl(Form.get());
        Control->SetParent(Form.get());
        Control->SetAlign(TAlign::alClient);
        // Context stays null until CreateWnd has run, so the window is forced into being here.
        Control->HandleNeeded();
        ASSERT_TRUE(Control->Context && Control->Context->HasContext());
        // OpenGL calls need a current context, so this comes before the capabilities are read.
        Control->Context->ActivateContext();
        ReadGLCapabilities();
        ResetTextureBindings();
    }
    void TearDown() override {
        Material.reset(); // releases the texture object in its context
        if (Control && Control->Context && Control->Context->IsActive())
            Control->Context->DeactivateContext();
        Form.reset();
        MapTexCoordsOff();
    }

    std::unique_ptr<TForm> Form;
    // Created with Form as its owner and not deleted here; not to be used once TearDown has reset
    // Form.
    TTextureProbeControl* Control = nullptr;
    std::unique_ptr<TGLMaterial> Material;
};

TEST_P(TexturedQuad, PictureShowsUprightAndNotMirrored) {
    // The sprite's settings: no mipmaps, nearest magnification, GL_REPLACE.
    Material = std::make_unique<TGLMaterial>(nullptr);
    TGLTexture* texture = Material->Texture();
    // Relies on the texture's image being a TGLPersistentImage; with another kind the cast would
    // give null.
    dynamic_cast<TGLPersistentImage*>(texture->Image())->Picture()->ReadData(GetParam().Data());
    texture->SetMagFilter(TGLMagFilter::maNearest);
    texture->SetMinFilter(TGLMinFilter::miLinear);
    texture->SetTextureMode(TGLTextureMode::tmReplace);
    texture->SetCompression(TGLTextureCompression::tcNone);
    texture->SetDisabled(false);

    glViewport(0, 0, Size, Size);
    // With both matrices at identity, the corners at -1 and 1 fall exactly on the viewport's
    // edges.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // Expected channels are all 0 or 255, so mid grey (about 128) misses each by far more than the
    // tolerance of 16: a quad that was not drawn cannot pass.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TRenderContextInfo rci{};
    Material->ApplyMaterial(rci);
    // Were the colour multiplied in, a channel of 255 would come out near 0.2 * 255 = 51 and fail.
    glColor4f(0.2f, 0.2f, 0.2f, 1); // GL_REPLACE ignores the colour
    glBegin(GL_QUADS);
    // Texture and window corners correspond, with (0, 0) at the bottom left. A picture loaded
    // upside down would put blue where red belongs, a mirrored one green.
    EmitTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    EmitTexCoord2f(1, 0);
    glVertex2f(1, -1);
    EmitTexCoord2f(1, 1);
    glVertex2f(1, 1);
    EmitTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    Material->UnapplyMaterial(rci);
    glFinish();
    // OpenGL keeps an error until it is asked for, so this one check covers the whole drawing
    // sequence.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Read before Present(), since a buffer swap leaves the back buffer's contents undefined.
    const testing::TFrame frame = testing::ReadBackBuffer(Size, Size);
    // Probes well inside each quadrant; window row 0 is the bottom row.
    const struct {
        const char* Where;
        int X;
        int Y;
        // Colour as 0xRRGGBB. The four differ, so any flip or rotation shows up in at least one
        // probe. At 12 pixels from the edges a probe is 20 from the middle, clear of blending
        // between quadrants.
        uint32_t Expected;
    } probes[] = {{"top-left", 12, Size - 12, 0xFF0000},
                  {"top-right", Size - 12, Size - 12, 0x00FF00},
                  {"bottom-left", 12, 12, 0x0000FF},
                  {"bottom-right", Size - 12, 12, 0xFFFF00}};
    for (const auto& p : probes) {
        const testing::TPixel pixel = frame.At(p.X, p.Y);
        // 0xFFFF00 splits into 255, 255 and 0.
        const int expected[3] = {int(p.Expected >> 16), int(p.Expected >> 8 & 0xFF), int(p.Expected & 0xFF)};
        // The tolerance leaves room for JPEG loss and rounding, but not for a wrong colour.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[c], 16)
                << p.Where << " channel " << c << ": expected " << expected[c] << ", observed " << pixel[c];
    }
    Control->Context->Present();
}

INSTANTIATE_TEST_SUITE_P(
    Texture, TexturedQuad,
    ::testing::Values(
        PictureCase{"BitmapBottomUp",
                    [] {
                        // Rows of 16 * 3 = 48 bytes need no padding, which makes this the plain
                        // case.
                        return test::PictureData("TBitmap",
                                                 test::MakeBmp({16, 16, 24, false, {}, [](int x, int y) {
                                                                    return test::QuadrantPixel(x, y, 16, 16);
                                                                }}));
                    }},
        PictureCase{"BitmapTopDownOddWidth",
                    [] {
                        // Rows of 10 * 3 = 30 bytes are padded to 32 in a BMP; a reader that
                        // ignored the padding would shift each row further. Neither side is a
                        // power of two.
                        return test::PictureData("TBitmap",
                                                 test::MakeBmp({10, 6, 24, true, {}, [](int x, int y) {
                                                                    return test::QuadrantPixel(x, y, 10, 6);
                                                                }}));
                    }},
        PictureCase{"Jpeg",
                    [] {
                        // JPEG blurs hard edges within its blocks. The vertical edge at x = 20
                        // lies in the block from 16 to 23, while the left probes fall near picture
                        // column 12 * 40 / 64 = 7.5, outside it.
                        return test::PictureData(
                            "TJPEGImage", test::EncodeJpeg({40, 30, false, false, [](int x, int y) {
                                                                return test::QuadrantPixel(x, y, 40, 30);
                                                            }}));
                    }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace vorlgl
