/*
 * Draws a scene through a camera into an OpenGL context that the buffer owns. OpenContext builds
 * the context from the stored options; RenderFrame then attaches to the camera's scene, sets the
 * frame's GL state, clears, draws through RenderView and presents. The property setters only store
 * and signal: most values reach OpenGL with the next frame, those fixed at creation with the next
 * OpenContext. Fog settings sit in an object of their own, whose dirty flag tells ApplyFog when to
 * send them again. Camera and scene are borrowed pointers, so they have to be dropped before their
 * objects go.
 */
#include "render/scene_buffer.h"

#include "base/clock.h"
#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/gl_api.h"
#include "gl/gl_state_cache.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "texture/tex_coords.h"

#include <algorithm>

namespace vorlgl {

// --- TGLFogEnvironment -------------------------------------------------------------------------------

TGLFogEnvironment::TGLFogEnvironment(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FFogColor(std::make_unique<TGLColor>(this)) {
}

TGLFogEnvironment::~TGLFogEnvironment() = default;

// The flag is set before the notice goes on, so an owner that reacts by drawing at once already
// finds the fog marked for sending.
void TGLFogEnvironment::SignalChange(TObject* Sender) {
    FFogDirty = true;
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLFogEnvironment::SetFogColor(const TFloat4& AValue) {
    FFogColor->SetRgba(AValue); // the colour tells this object, which signals once
}

// Like the three setters below, it returns early on an equal value: neither the dirty flag nor a
// change notice is raised, and ApplyFog has nothing to send again.
void TGLFogEnvironment::SetFogStart(float AValue) {
    if (AValue == FFogStart)
        return;
    FFogStart = AValue;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogEnd(float AValue) {
    if (AValue == FFogEnd)
        return;
    FFogEnd = AValue;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogMode(TFogMode AValue) {
    if (AValue == FFogMode)
        return;
    FFogMode = AValue;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogDistance(TFogDistance AValue) {
    if (AValue == FFogDistance)
        return;
    FFogDistance = AValue;
    SignalChange(this);
}

// Copies values into this object and never takes over the source or its colour object. The fields
// are written directly rather than through the setters, so five copied values end in one signal. A
// source of another type, null included, is left to the base class.
void TGLFogEnvironment::Assign(TPersistent* ASource) {
    auto* source = dynamic_cast<TGLFogEnvironment*>(ASource);
    if (!source) {
        TGLUpdateAbleObject::Assign(ASource);
        return;
    }
    FFogColor->InitColor(source->FogColor());
    FFogStart = source->FFogStart;
    FFogEnd = source->FFogEnd;
    FFogMode = source->FFogMode;
    FFogDistance = source->FFogDistance;
    SignalChange(this);
}

// The table is built on the first call and shared by all instances. Each value read goes through
// the public setter, so loading a property marks the fog dirty and signals just as a change at run
// time does.
const TPropertyTable& TGLFogEnvironment::StaticProperties() {
    static const TPropertyTable table(
        {&TGLUpdateAbleObject::StaticProperties()},
        {Property("FogStart", TPropertyKind::Float, "10",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFogEnvironment>(AObject).SetFogStart(ReadSingle(AReader));
                  }),
         Property("FogEnd", TPropertyKind::Float, "1000",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFogEnvironment>(AObject).SetFogEnd(ReadSingle(AReader));
                  }),
         Property("FogMode", TPropertyKind::Enum, "fmLinear",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFogEnvironment>(AObject).SetFogMode(
                          ReadEnum<TFogMode>(AReader, {{"fmLinear", TFogMode::fmLinear},
                                                       {"fmExp", TFogMode::fmExp},
                                                       {"fmExp2", TFogMode::fmExp2}}));
                  }),
         Property("FogDistance", TPropertyKind::Enum, "fdDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFogEnvironment>(AObject).SetFogDistance(
                          ReadEnum<TFogDistance>(AReader, {{"fdDefault", TFogDistance::fdDefault},
                                                           {"fdEyeRadial", TFogDistance::fdEyeRadial},
                                                           {"fdEyePlane", TFogDistance::fdEyePlane}}));
                  }),
         ObjectProperty("FogColor", [](TPersistent& AObject) -> TPersistent* {
             // Hands out the existing colour object so that its own properties are read into it;
             // the unique_ptr keeps ownership.
             return As<TGLFogEnvironment>(AObject).FFogColor.get();
         })});
    return table;
}

// --- TGLSceneBuffer ----------------------------------------------------------------------------------

TGLSceneBuffer::TGLSceneBuffer(TComponent* AOwner) : TGLAbstractSceneBuffer(AOwner) {
    FFogEnvironment = std::make_unique<TGLFogEnvironment>(this);
    // The counters start from zero here, so the first rate appears after the second frame.
    ResetFrameRate();
}

// The scene is told first, while this object is still whole. DetachFromScene is called directly
// because DiscardContext returns early when there is no context and would then leave the scene
// holding a pointer to this buffer.
TGLSceneBuffer::~TGLSceneBuffer() {
    DetachFromScene();
    FCamera = nullptr;
    DiscardContext();
}

// Used to hold back the BeforeRender, PostRender and AfterRender events while the owning component
// is being designed. An owner that is missing or no component counts as not designing.
bool TGLSceneBuffer::OwnerDesigning() const {
    auto* owner = dynamic_cast<TComponent*>(Owner());
    return owner && owner->ComponentState().Contains(TComponentStateItem::csDesigning);
}

void TGLSceneBuffer::SignalChange(TObject* Sender) {
    (void)Sender;
    if (OnChange)
        OnChange(this);
}

void TGLSceneBuffer::SignalStructuralChange() {
    if (OnStructuralChange)
        OnStructuralChange(this);
}

// Exactly one of the two events fires: a structural change does not also raise OnChange, so a
// listener that must hear of both has to set both handlers.
void TGLSceneBuffer::Changed(bool AStructural) {
    if (AStructural)
        SignalStructuralChange();
    else
        SignalChange(this);
}

// The buffer keeps its own fog object for life; AValue stays with the caller. Null changes no
// setting and only signals.
void TGLSceneBuffer::SetFogEnvironment(TGLFogEnvironment* AValue) {
    // Copying the values in signals through the fog environment, once.
    if (AValue)
        FFogEnvironment->Assign(AValue);
    else
        SignalChange(this);
}

// Makes a setter that ignores an equal value and otherwise stores it before signalling, so the
// handler already reads the new one. Structural has to be true for a field that OpenContext reads
// to create the context, since an existing context does not pick up its new value.
#define VORLGL_BUFFER_SETTER(Name, Type, Field, Structural)                                                  \
    void TGLSceneBuffer::Set##Name(Type AValue) {                                                            \
        if (AValue == Field)                                                                                 \
            return;                                                                                          \
        Field = AValue;                                                                                      \
        Changed(Structural);                                                                                 \
    }
// The split follows where a field is read: ContextOptions, AntiAliasing, DepthPrecision and
// ColorDepth shape the context itself, while the others are read again by RenderFrame and its
// helpers on each frame.
VORLGL_BUFFER_SETTER(BackgroundColor, TColor, FBackgroundColor, false)
VORLGL_BUFFER_SETTER(ContextOptions, TContextOptions, FContextOptions, true)
VORLGL_BUFFER_SETTER(DepthTest, bool, FDepthTest, false)
VORLGL_BUFFER_SETTER(FaceCulling, bool, FFaceCulling, false)
VORLGL_BUFFER_SETTER(FogEnable, bool, FFogEnable, false)
VORLGL_BUFFER_SETTER(Lighting, bool, FLighting, false)
VORLGL_BUFFER_SETTER(AntiAliasing, TGLAntiAliasing, FAntiAliasing, true)
VORLGL_BUFFER_SETTER(DepthPrecision, TGLDepthPrecision, FDepthPrecision, true)
VORLGL_BUFFER_SETTER(ColorDepth, TGLColorDepth, FColorDepth, true)
VORLGL_BUFFER_SETTER(ShadeModel, TGLShadeModel, FShadeModel, false)
#undef VORLGL_BUFFER_SETTER

void TGLSceneBuffer::OpenContext(TGLDevice* ADevice, bool AOffscreen) {
    (void)AOffscreen; // off-screen contexts are not offered
    DiscardContext();
    // Raised during opening so that a RenderFrame arriving in the middle returns at once instead
    // of drawing with a half-built context. The guard lowers it on every way out, exceptions
    // included.
    FIsRendering = true;
    struct TRenderingGuard {
        bool& Flag;
        ~TRenderingGuard() { Flag = false; }
    } guard{FIsRendering};

    TContextFlags flags;
    if (FContextOptions.Contains(TContextOption::roDoubleBuffer))
        flags.Include(TContextFlag::cfDoubleBuffer);
    if (FContextOptions.Contains(TContextOption::roStereo))
        flags.Include(TContextFlag::cfStereo);
    // roNoColorBuffer wins over the colour depth and asks for 0 bits; cdDefault and cd24bits both
    // end at 24.
    int32_t colorBits = 24;
    if (FContextOptions.Contains(TContextOption::roNoColorBuffer))
        colorBits = 0;
    else if (FColorDepth == TGLColorDepth::cd8bits)
        colorBits = 8;
    else if (FColorDepth == TGLColorDepth::cd16bits)
        colorBits = 16;
    // dpDefault and dp24bits both keep 24.
    int32_t depthBits = 24;
    if (FDepthPrecision == TGLDepthPrecision::dp16bits)
        depthBits = 16;
    else if (FDepthPrecision == TGLDepthPrecision::dp32bits)
        depthBits = 32;

    TGLContextManager* manager = GLContextManager();
    FContext.reset(manager ? manager->NewContext() : nullptr);
    if (!FContext)
        throw Exception("Failed to create RenderingContext.");
    // The bit counts and flags are set before CreateOnDevice, which needs them to choose a format.
    // If a step throws, the context is dropped, so FContext is null again and RenderFrame and
    // SetViewportSize do nothing.
    try {
        FContext->SetFlags(flags);
        FContext->SetColorBitCount(colorBits);
        FContext->SetDepthBitCount(depthBits);
        FContext->SetStencilBitCount(FContextOptions.Contains(TContextOption::roStencilBuffer) ? 8 : 0);
        FContext->SetAlphaBitCount(FContextOptions.Contains(TContextOption::roDestinationAlpha) ? 8 : 0);
        FContext->SetAccumBitCount(0);
        FContext->SetAuxBufferCount(0);
        FContext->SetAntiAliasingMode(FAntiAliasing);
        FContext->CreateOnDevice(ADevice);
    } catch (...) {
        FContext.reset();
        throw;
    }
    // A new context starts from OpenGL's own fog (exponential, density 1), not from these settings.
    FFogEnvironment->SetFogDirty(true);
    // The GL calls below act on the current context, so it is activated around them, and the catch
    // block pairs the activation with a deactivation before the exception goes on.
    FContext->ActivateContext();
    try {
        if (!GL_VERSION_1_1)
            throw EOpenGLError("Need at least OpenGL version 1.1");
        // Applies the size stored by SetViewportSize, which may have been called before there was
        // a context.
        glViewport(0, 0, FViewport.Width, FViewport.Height);
        ApplyFrameDefaults();
        const TFloat4 color = ColorFromWinColor(FBackgroundColor, 1);
        glClearColor(color.X, color.Y, color.Z, 1);
    } catch (...) {
        FContext->DeactivateContext();
        throw;
    }
    FContext->DeactivateContext();
}

// The scene is detached only when a context existed. OpenContext starts with this call, so
// reopening also breaks the tie to the scene; the next RenderFrame attaches again.
void TGLSceneBuffer::DiscardContext() {
    if (!FContext)
        return;
    FContext.reset();
    DetachFromScene();
}

// Can be called repeatedly: once the pointer is null, further calls do nothing.
void TGLSceneBuffer::DetachFromScene() {
    // The scene kept, not asked of the camera: a camera's removal notice comes from its component
    // destructor, when it is no longer a scene object.
    if (FAttachedScene)
        FAttachedScene->DetachBuffer(this);
    FAttachedScene = nullptr;
}

// Both pointers are cleared without calling DetachBuffer, as the scene is already going away. The
// context stays open, and later frames show only the background until SetCamera supplies another
// camera.
void TGLSceneBuffer::SceneDestroyed() {
    // The camera is one of the scene's objects: it goes with the tree.
    FAttachedScene = nullptr;
    FCamera = nullptr;
}

void TGLSceneBuffer::SetViewportSize(int32_t AWidth, int32_t AHeight) {
    // Both sides are kept at 1 or more, so a collapsed 0 x 0 window is stored as 1 x 1 and the
    // camera's projection never receives an empty viewport.
    FViewport.Width = std::max(AWidth, 1);
    FViewport.Height = std::max(AHeight, 1);
    if (!FContext)
        return;
    FContext->ActivateContext();
    try {
        glViewport(0, 0, FViewport.Width, FViewport.Height);
    } catch (...) {
        FContext->DeactivateContext();
        throw;
    }
    FContext->DeactivateContext();
}

// Switches a capability and records it in one step, so the set matches what OpenGL was told.
// AFeature is a bit index: 3 sets or clears the bit 0x8. A context must be current, or the calls
// and the record have no proper target.
void TGLSceneBuffer::SetFeature(int AFeature, GLenum ACap, bool AOn) {
    // The set describes the context the calls go to, so it lives in that context's cache.
    GLFeatureSet& features = CurrentGLStateCache().Features();
    if (AOn) {
        glEnable(ACap);
        features.Bits |= 1u << AFeature;
    } else {
        glDisable(ACap);
        features.Bits &= ~(1u << AFeature);
    }
}

// Reads the cache of this buffer's own context, which need not be the current one; without a
// context the set is empty.
GLFeatureSet TGLSceneBuffer::EnabledFeatures() const {
    return FContext ? FContext->StateCache().Features() : GLFeatureSet{};
}

// Runs at opening and again at the start of each frame, so state changed by the previous frame's
// drawing does not carry over and settings changed in between take effect. Needs a current
// context.
void TGLSceneBuffer::ApplyFrameDefaults() {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE,
                  FContextOptions.Contains(TContextOption::roTwoSideLighting) ? 1 : 0);
    // Scaled models would otherwise hand stretched normals to the lighting.
    SetFeature(gfNormalize, GL_NORMALIZE, true);
    SetFeature(gfDepthTest, GL_DEPTH_TEST, FDepthTest);
    SetFeature(gfCullFace, GL_CULL_FACE, FFaceCulling);
    SetFeature(gfLighting, GL_LIGHTING, FLighting);
    SetFeature(gfFog, GL_FOG, FFogEnable);
    GLint redBits = 0;
    glGetIntegerv(GL_RED_BITS, &redBits);
    // Dithering is on only for coarse colour: 5 red bits, as in common 16-bit formats, turn it on
    // and 8 turn it off. A query that yields nothing leaves redBits at 0 and dithering on.
    SetFeature(gfDither, GL_DITHER, redBits < 8);
    // Fragments at equal depth pass, so geometry drawn a second time at the same place is not
    // rejected by its first pass.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(FShadeModel == TGLShadeModel::smFlat ? GL_FLAT : GL_SMOOTH);
}

// Values below 1 count as 96, so passing 0 while 96 is stored changes nothing and sends no signal.
void TGLSceneBuffer::SetDisplayDpi(int32_t ADpi) {
    const int32_t dpi = ADpi >= 1 ? ADpi : 96;
    if (dpi == FDisplayDpi)
        return;
    FDisplayDpi = dpi;
    Changed(false);
}

// Draws one whole frame. A call made from inside a running frame, for instance by a BeforeRender
// handler, returns at once, as does a call without a context. A missing camera does not stop the
// frame: the background is still cleared, presented and counted.
void TGLSceneBuffer::RenderFrame() {
    if (FIsRendering || !FContext)
        return;
    if (FCamera && FCamera->Scene()) {
        FCamera->WorldMatrix();
        // The camera may have moved to another scene since the last frame; the old one has to be
        // told before its pointer is overwritten, or it would keep this buffer in its list.
        if (FAttachedScene != FCamera->Scene())
            DetachFromScene();
        FAttachedScene = FCamera->Scene();
        FAttachedScene->AttachBuffer(this);
    }
    FContext->ActivateContext();
    FIsRendering = true;
    try {
        // One copy is taken for the whole frame, so a handler that calls SetDisplayDpi during
        // drawing affects the next frame, not the rest of this one.
        FRenderDpi = FDisplayDpi;
        // Errors left over from earlier calls are removed first, so that the checks below speak
        // about this frame.
        ClearGLErrors(17);
        ApplyFrameDefaults();
        const TFloat4 color = ColorFromWinColor(FBackgroundColor, 1);
        glClearColor(color.X, color.Y, color.Z, 1);
        CheckGLError();
        GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        // The stencil buffer is cleared only when the options asked for one.
        if (FContextOptions.Contains(TContextOption::roStencilBuffer))
            mask |= GL_STENCIL_BUFFER_BIT;
        glClear(mask);
        CheckGLError();
        RenderView(FViewport, FRenderDpi);
        CheckGLError();
        glFlush();
        FContext->Present();
        // The tick is taken after Present, so the interval between two ticks covers a whole frame;
        // a frame that throws before this point is not counted.
        CountFrame();
        CheckGLError();
    } catch (...) {
        // Without this reset, one failed frame would make every later call return at the top.
        FIsRendering = false;
        FContext->DeactivateContext();
        throw;
    }
    FIsRendering = false;
    FContext->DeactivateContext();
    // Runs with the flag lowered and the activation released, so the handler may itself call
    // RenderFrame or reopen the context.
    if (AfterRender && !OwnerDesigning())
        AfterRender(this);
}

// Draws the camera's view into the current context. The order matters: matrices first, then
// BeforeRender, lights, fog and the objects, with PostRender last, so handlers on either side find
// the camera's matrices already loaded.
void TGLSceneBuffer::RenderView(const TRectangle& AViewport, int32_t ADpi) {
    if (!FCamera || !FCamera->Scene())
        return;
    SetupMatrices(AViewport, ADpi);
    // The previous frame's last material may have left texture coordinates off.
    MapTexCoordsOff();
    MapTexCoordsMain();
    if (BeforeRender && !OwnerDesigning())
        BeforeRender(this);
    TGLScene* scene = FCamera->Scene();
    // Sent after the view matrix is loaded, because OpenGL transforms a light's position by the
    // modelview matrix current at the time of the call.
    scene->SendLights(QueryLimit(TGLLimitType::limLights));
    if (FFogEnable) {
        glEnable(GL_FOG);
        ApplyFog();
    } else {
        glDisable(GL_FOG);
    }
    scene->DrawScene(this, AViewport.Width, AViewport.Height, 0);
    if (PostRender && !OwnerDesigning())
        PostRender(this);
}

// The caller has checked the camera. Each matrix starts from identity so that nothing of the
// previous frame accumulates, and the modelview mode is left selected for the drawing that
// follows.
void TGLSceneBuffer::SetupMatrices(const TRectangle& AViewport, int32_t ADpi) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    FCamera->ApplyProjection(AViewport, AViewport.Width, AViewport.Height, ADpi);
    // Reads the result back from OpenGL instead of computing it again, so the copy is what the
    // frame really uses. glGetFloatv writes 16 floats in a row from M[0][0].
    glGetFloatv(GL_PROJECTION_MATRIX, &FProjectionMatrixCopy.M[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    FCamera->ApplyView();
    glGetFloatv(GL_MODELVIEW_MATRIX, &FModelViewMatrixCopy.M[0][0]);
    FEyePosition = FCamera->WorldPosition();
}

// Sends the fog settings only after a change or on a new context. It is called only while fog is
// enabled, so changes made with fog off stay marked and go out when it is switched on.
void TGLSceneBuffer::ApplyFog() {
    if (!FFogEnvironment->FogDirty() || !FContext)
        return;
    FContext->ActivateContext();
    try {
        const TGLFogEnvironment& fog = *FFogEnvironment;
        switch (fog.FogMode()) {
        case TFogMode::fmLinear:
            glFogi(GL_FOG_MODE, GL_LINEAR);
            break;
        case TFogMode::fmExp:
            glFogi(GL_FOG_MODE, GL_EXP);
            // The fog colour's alpha serves as the density in both exponential modes: an alpha of
            // 0.1 means density 0.1. Linear mode works from start and end instead.
            glFogf(GL_FOG_DENSITY, fog.FogColor().W);
            break;
        case TFogMode::fmExp2:
            glFogi(GL_FOG_MODE, GL_EXP2);
            glFogf(GL_FOG_DENSITY, fog.FogColor().W);
            break;
        }
        const TFloat4 color = fog.FogColor();
        const GLfloat colorv[4] = {color.X, color.Y, color.Z, color.W};
        glFogfv(GL_FOG_COLOR, colorv);
        // Start and end are sent in every mode, although OpenGL uses them only for linear fog.
        glFogf(GL_FOG_START, fog.FogStart());
        glFogf(GL_FOG_END, fog.FogEnd());
        // The distance mode exists only with this extension; elsewhere the setting has no effect.
        if (GL_NV_fog_distance) {
            switch (fog.FogDistance()) {
            case TFogDistance::fdEyeRadial:
                glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
                break;
            case TFogDistance::fdEyePlane:
                glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE_ABSOLUTE_NV);
                break;
            case TFogDistance::fdDefault:
                if (!FFogDistanceRead) {
                    glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, &FDefaultFogDistance);
                    FFogDistanceRead = true;
                }
                glFogi(GL_FOG_DISTANCE_MODE_NV, FDefaultFogDistance);
                break;
            }
        }
    } catch (...) {
        FContext->DeactivateContext();
        throw;
    }
    FContext->DeactivateContext();
    // Cleared last: if a call above throws, the flag stays set and the next frame tries again.
    FFogEnvironment->SetFogDirty(false);
}

int32_t TGLSceneBuffer::QueryLimit(TGLLimitType AKind) {
    GLenum name = GL_MAX_LIGHTS;
    switch (AKind) {
    case TGLLimitType::limLights:
        name = GL_MAX_LIGHTS;
        break;
    case TGLLimitType::limClipPlanes:
        name = GL_MAX_CLIP_PLANES;
        break;
    case TGLLimitType::limModelViewStack:
        name = GL_MAX_MODELVIEW_STACK_DEPTH;
        break;
    case TGLLimitType::limProjectionStack:
        name = GL_MAX_PROJECTION_STACK_DEPTH;
        break;
    case TGLLimitType::limTextureSize:
        name = GL_MAX_TEXTURE_SIZE;
        break;
    }
    // Stays 0 when OpenGL refuses the query, so callers then see a limit of none. The value is not
    // cached; each call asks the current context.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A camera that belongs to no scene is not kept: FCamera ends up null, as if null had been passed.
// The old scene is released before the new camera is stored, and the change is signalled either
// way.
void TGLSceneBuffer::SetCamera(TGLCamera* ACamera) {
    if (ACamera == FCamera)
        return;
    DetachFromScene();
    FCamera = nullptr;
    if (ACamera && ACamera->Scene()) {
        FCamera = ACamera;
        FCamera->MarkTransformChanged();
    }
    SignalChange(this);
}

// Does nothing unless both contexts exist, so it has to be called after OpenContext to have an
// effect.
void TGLSceneBuffer::ShareContextLists(TGLContext* ASharedContext) {
    if (ASharedContext && FContext)
        ASharedContext->ShareListsWith(FContext.get());
}

TFloat4 TGLSceneBuffer::CameraViewDirection() const {
    // Without a camera the view runs along negative Z, OpenGL's own default; W is 0 because this
    // is a direction, not a point.
    return FCamera ? FCamera->ViewDirection() : TFloat4{0, 0, -1, 0};
}

float TGLSceneBuffer::CameraViewConeRadius() const {
    return FCamera ? FCamera->ViewConeRadius() : 0.0f;
}

float TGLSceneBuffer::CameraNearDistance() const {
    return FCamera ? FCamera->NearDistance() : 0.0f;
}

float TGLSceneBuffer::CameraDepthOfView() const {
    return FCamera ? FCamera->DepthOfView() : 0.0f;
}

void TGLSceneBuffer::DrawDeferredEffects(TRenderContextInfo& rci) {
    (void)rci; // nothing in this system defers an effect
    FDeferredEffects.clear();
}

// FLastTick may keep its old value: the first frame after a reset overwrites it before the second
// one computes a difference.
void TGLSceneBuffer::ResetFrameRate() {
    FFrameCount = 0;
    FTickSum = 0;
    FFrameRate = 0;
}

// Keeps an average over all frames since ResetFrameRate, not a momentary rate. The first frame
// only stores its tick. A clock that stands still or runs backwards adds 0.
void TGLSceneBuffer::CountFrame() {
    ++FFrameCount;
    const int64_t previous = FLastTick;
    const TCadencerClock& clock = CadencerClock();
    FLastTick = clock.Counter();
    if (FFrameCount >= 2) {
        // The whole difference: a pause of more than 2^32 ticks (4.3 s of a nanosecond counter) must
        // not wrap into a false rate.
        const uint64_t delta = FLastTick > previous ? static_cast<uint64_t>(FLastTick - previous) : 0;
        FTickSum += delta;
        // The first frame has no start time: the second frame's interval stands in for it.
        if (FFrameCount == 2)
            FTickSum += delta;
    }
    // With a nanosecond counter and frames 20 ms apart, the second frame has a sum of 40 ms and
    // gives 2 / 0.04 = 50; the third has 60 ms and again gives 50. The test avoids dividing by
    // zero after a single frame.
    if (FTickSum > 0)
        FFrameRate = static_cast<float>(static_cast<double>(FFrameCount) *
                                        static_cast<double>(clock.Frequency) / static_cast<double>(FTickSum));
}

// Built once and shared, on top of the base class's table. Values go through the setters, so
// reading one that differs from the current field signals, and for the context options and the
// three buffer formats that signal is the structural one.
const TPropertyTable& TGLSceneBuffer::StaticProperties() {
    static const TPropertyTable table(
        {&TGLAbstractSceneBuffer::StaticProperties()},
        {Property("BackgroundColor", TPropertyKind::Color, "clBtnFace",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetBackgroundColor(ReadColorValue(AReader));
                  }),
         Property("ContextOptions", TPropertyKind::Set, "[roDoubleBuffer, roRenderToWindow]",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetContextOptions(ReadEnumSet<TContextOption>(
                          AReader, {{"roDoubleBuffer", TContextOption::roDoubleBuffer},
                                    {"roStencilBuffer", TContextOption::roStencilBuffer},
                                    {"roRenderToWindow", TContextOption::roRenderToWindow},
                                    {"roTwoSideLighting", TContextOption::roTwoSideLighting},
                                    {"roStereo", TContextOption::roStereo},
                                    {"roDestinationAlpha", TContextOption::roDestinationAlpha},
                                    {"roNoColorBuffer", TContextOption::roNoColorBuffer}}));
                  }),
         Property("DepthTest", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetDepthTest(AReader.ReadBoolean());
                  }),
         Property("FaceCulling", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetFaceCulling(AReader.ReadBoolean());
                  }),
         Property("FogEnable", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetFogEnable(AReader.ReadBoolean());
                  }),
         Property("Lighting", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetLighting(AReader.ReadBoolean());
                  }),
         Property("AntiAliasing", TPropertyKind::Enum, "aaDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetAntiAliasing(
                          ReadEnum<TGLAntiAliasing>(AReader, {{"aaDefault", TGLAntiAliasing::aaDefault},
                                                              {"aaNone", TGLAntiAliasing::aaNone},
                                                              {"aa2x", TGLAntiAliasing::aa2x},
                                                              {"aa2xHQ", TGLAntiAliasing::aa2xHQ},
                                                              {"aa4x", TGLAntiAliasing::aa4x},
                                                              {"aa4xHQ", TGLAntiAliasing::aa4xHQ}}));
                  }),
         Property("DepthPrecision", TPropertyKind::Enum, "dpDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetDepthPrecision(
                          ReadEnum<TGLDepthPrecision>(AReader, {{"dpDefault", TGLDepthPrecision::dpDefault},
                                                                {"dp16bits", TGLDepthPrecision::dp16bits},
                                                                {"dp24bits", TGLDepthPrecision::dp24bits},
                                                                {"dp32bits", TGLDepthPrecision::dp32bits}}));
                  }),
         Property("ColorDepth", TPropertyKind::Enum, "cdDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetColorDepth(
                          ReadEnum<TGLColorDepth>(AReader, {{"cdDefault", TGLColorDepth::cdDefault},
                                                            {"cd8bits", TGLColorDepth::cd8bits},
                                                            {"cd16bits", TGLColorDepth::cd16bits},
                                                            {"cd24bits", TGLColorDepth::cd24bits}}));
                  }),
         Property("ShadeModel", TPropertyKind::Enum, "smDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneBuffer>(AObject).SetShadeModel(
                          ReadEnum<TGLShadeModel>(AReader, {{"smDefault", TGLShadeModel::smDefault},
                                                            {"smSmooth", TGLShadeModel::smSmooth},
                                                            {"smFlat", TGLShadeModel::smFlat}}));
                  }),
         ObjectProperty("FogEnvironment", [](TPersistent& AObject) -> TPersistent* {
             // The buffer's own fog object is filled in place, so its owner link and dirty flag
             // keep working while its properties are read.
             return As<TGLSceneBuffer>(AObject).FFogEnvironment.get();
         })});
    return table;
}

} // namespace vorlgl
