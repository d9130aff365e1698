#include "platform/frame_rate_overlay.h"

#include "base/exceptions.h"
#include "gl/context_handles.h"
#include "gl/gl_scopes.h"
#include "platform/glx_api.h"
#include "platform/scene_viewer.h"
#include "platform/x11_display.h"
#include "render/frame_rate_text.h"

namespace vorlgl {

namespace {

// One display list per printable ASCII character.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 95;
// Distance of the text from the window's edges, in pixels.
constexpr int kMargin = 6;
// A bold face reads best over a busy picture; "fixed" is built into every X server.
const char* const kFontNames[] = {"9x15bold", "fixed"};

} // namespace

TFrameRateOverlay::TFrameRateOverlay(TComponent* AOwner) : TComponent(AOwner) {
    FLists = std::make_unique<TGLVirtualHandle>();
    FLists->OnGenerateName = [this](TGLContextHandle*, uint32_t& AName) {
        const GLuint base = glGenLists(kCharCount);
        if (base) {
            // Mesa turns the empty bitmap of a blank glyph into GL_OUT_OF_MEMORY and an empty list:
            // the space is a one-pixel blank bitmap that moves the raster position by the glyph's
            // advance.
            static const GLubyte blank[4] = {0, 0, 0, 0};
            glNewList(base, GL_COMPILE);
            glBitmap(1, 1, 0, 0, static_cast<GLfloat>(FSpaceAdvance), 0, blank);
            glEndList();
            glXUseXFont(static_cast<Font>(FFont), kFirstChar + 1, kCharCount - 1, static_cast<int>(base + 1));
        }
        AName = base;
    };
    FLists->OnDeleteName = [](TGLContextHandle*, uint32_t& AName) { glDeleteLists(AName, kCharCount); };
}

TFrameRateOverlay::~TFrameRateOverlay() {
    Detach();
    try {
        FLists.reset();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
    if (FFont)
        XUnloadFont(XDisplay(), static_cast<Font>(FFont));
}

void TFrameRateOverlay::SetViewer(TGLSceneViewer* AViewer) {
    if (AViewer == FViewer)
        return;
    Detach();
    FViewer = AViewer;
    if (!FViewer)
        return;
    FreeNotification(FViewer);
    FChainedPostRender = FViewer->PostRender();
    FViewer->PostRender() = [this](TObject* Sender) {
        if (FChainedPostRender)
            FChainedPostRender(Sender);
        if (FViewer)
            Draw(FViewer->Buffer());
    };
    // The first period counts from here.
    FViewer->Buffer().ResetFrameRate();
    FPeriodStart = std::chrono::steady_clock::now();
    FSampled = false;
}

void TFrameRateOverlay::Detach() {
    if (!FViewer)
        return;
    FViewer->PostRender() = FChainedPostRender;
    FChainedPostRender = nullptr;
    RemoveFreeNotification(FViewer);
    FViewer = nullptr;
}

void TFrameRateOverlay::Notification(TComponent* AComponent, TOperation AOperation) {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == TOperation::opRemove && AComponent == FViewer) {
        // Its buffer goes with it, and the lists with the buffer's context.
        FViewer = nullptr;
        FChainedPostRender = nullptr;
    }
}

void TFrameRateOverlay::UpdateFigure(TGLSceneBuffer& ABuffer) {
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - FPeriodStart).count() >= FSamplePeriod) {
        // Restarting the count each period keeps the figure recent (an average since the start would
        // hardly move after a while).
        FShownRate = ABuffer.FrameRate();
        ABuffer.ResetFrameRate();
        FPeriodStart = now;
        FSampled = true;
    } else if (!FSampled) {
        FShownRate = ABuffer.FrameRate();
    }
    FText = FrameRateText(FShownRate);
}

bool TFrameRateOverlay::FontReady() {
    if (FFont || FFontTried)
        return FFont != 0;
    FFontTried = true;
    Display* display = XDisplay();
    for (const char* name : kFontNames)
        if (XFontStruct* info = XLoadQueryFont(display, name)) {
            FFont = info->fid;
            FDescent = info->descent;
            const unsigned space = kFirstChar;
            FSpaceAdvance =
                info->per_char && space >= info->min_char_or_byte2 && space <= info->max_char_or_byte2
                    ? info->per_char[space - info->min_char_or_byte2].width
                    : info->max_bounds.width;
            XFreeFontInfo(nullptr, info, 1); // the metrics are copied; the font itself stays loaded
            return true;
        }
    Application->HandleException(EOSError("No X font to show the frame rate with"));
    return false;
}

void TFrameRateOverlay::Draw(TGLSceneBuffer& ABuffer) {
    UpdateFigure(ABuffer);
    if (!glXUseXFont || !FontReady())
        return;
    if (!FLists->GLName())
        FLists->Allocate(); // in the buffer's context, current while it renders
    if (!FLists->GLName())
        return;
    const TRectangle& viewport = ABuffer.ViewportRect();
    // Everything the text touches comes back as it was, so the state caches stay true.
    const TGLAttribScope attribs(GL_ALL_ATTRIB_BITS);
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP,
                              GL_FOG, GL_BLEND, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST})
        glDisable(capability);
    glMatrixMode(GL_PROJECTION);
    const TGLMatrixScope projection; // popped last, back in projection mode
    glLoadIdentity();
    glOrtho(0, viewport.Width, 0, viewport.Height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    {
        const TGLMatrixScope modelView;
        glLoadIdentity();
        glListBase(FLists->GLName() - kFirstChar);
        const int x = kMargin, y = kMargin + FDescent;
        const auto count = static_cast<GLsizei>(FText.size());
        // A dark shadow keeps the white figure readable over light parts of the picture.
        glColor3ub(0, 0, 0);
        glRasterPos2i(x + 1, y - 1);
        glCallLists(count, GL_UNSIGNED_BYTE, FText.data());
        glColor3ub(255, 255, 255);
        glRasterPos2i(x, y);
        glCallLists(count, GL_UNSIGNED_BYTE, FText.data());
    }
    glMatrixMode(GL_PROJECTION);
    ++FDrawnFrames;
}

} // namespace vorlgl
