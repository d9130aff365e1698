/*
 * Simulates a lightning bolt as a jagged line of points and draws it with a solid core line and
 * camera-facing glows. On a cadencer tick the manager, unless paused, builds a fresh bolt along +Z
 * by random midpoint displacement, turns it towards the target, and then notifies the nodes
 * carrying its effects. Those effects read the manager's point array and point count when their
 * node is rendered, so the count must not exceed the slots that hold placed points. The property
 * table connects the same settings to the stored form, reading values through the setters so that
 * their limits apply to loaded data too.
 */
#include "effects/thor_fx.h"

#include "base/coordinates.h"
#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/tagged_values.h"
#include "base/vector_lists.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"
#include "gl/render_context_info.h"
#include "scene/scene_object.h"
#include "texture/color.h"

#include <algorithm>

namespace vorlgl {

namespace {

// Serves both as the initial target and as the value that the storage test compares with. The two
// uses must agree, or a changed target equal to the other value would be left out of the stored
// form.
constexpr TFloat4 kDefaultTarget{0, 1, 0, 0};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Manager

TGLThorFXManager::TGLThorFXManager(TComponent* AOwner)
    : TGLFXManager(AOwner),
      FTarget(std::make_unique<TGLCoordinates>(this, TCoordinatesKind::ckFree, kDefaultTarget)),
      FInnerColor(std::make_unique<TGLColor>(this)), FOuterColor(std::make_unique<TGLColor>(this)),
      FCoreColor(std::make_unique<TGLColor>(this)) {
    FInnerColor->InitColor(ColorWhite);
    // Alpha 0 at the rim means that additive blending weighted by source alpha adds nothing there,
    // so a glow fades out from its centre.
    FOuterColor->InitColor(TFloat4{0, 0, 1, 0});
    FCoreColor->InitColor(ColorWhite);
    ResizePoints();
}

void TGLThorFXManager::SetTarget(const TGLCoordinates* AValue) {
    // Null or the manager's own object leaves the target unchanged, but the points are resized in
    // either case.
    if (AValue && AValue != FTarget.get())
        FTarget->Assign(const_cast<TGLCoordinates*>(AValue));
    ResizePoints();
}

void TGLThorFXManager::SetMaxpoints(int32_t AValue) {
    // The bolt needs a point to start from.
    const int32_t value = std::max(AValue, 1);
    if (value == FMaxpoints)
        return;
    FMaxpoints = value;
    ResizePoints();
    // Shrinking must also cut the count, since drawing reads that many points: going from 64 to 16
    // turns a count of 64 into 16. After growth the count stays, and the next rebuild brings in
    // the new slots.
    FPointCount = std::min(FPointCount, FMaxpoints);
}

void TGLThorFXManager::SetInnerColor(const TGLColor* AValue) {
    // Null and self-assignment are ignored; otherwise the RGBA value is copied, so the caller
    // keeps its own object.
    if (AValue && AValue != FInnerColor.get()) {
        FInnerColor->InitColor(AValue->RgbaRef());
        ResizePoints();
    }
}

void TGLThorFXManager::SetOuterColor(const TGLColor* AValue) {
    if (AValue && AValue != FOuterColor.get()) {
        FOuterColor->InitColor(AValue->RgbaRef());
        ResizePoints();
    }
}

void TGLThorFXManager::SetCoreColor(const TGLColor* AValue) {
    if (AValue && AValue != FCoreColor.get()) {
        FCoreColor->InitColor(AValue->RgbaRef());
        ResizePoints();
    }
}

// The elapsed time plays no part: each unpaused tick replaces the whole bolt. Carriers are told
// even while paused, so the frozen bolt is still redrawn.
void TGLThorFXManager::Tick(const TTickTimes& ATimes) {
    (void)ATimes;
    if (!FPaused)
        RebuildBolt();
    NotifyCarriers();
}

// Fills one component of the points strictly between ALo and AHi by midpoint displacement: it
// offsets the average of the two end values at random, then treats each half the same way. The end
// values travel as arguments instead of being read from the array, which keeps the jitter of one
// point out of its neighbours.
void TGLThorFXManager::SubdivideBolt(int32_t ALo, int32_t AHi, float AValueLo, float AValueHi,
                                     int AComponent) {
    const int32_t mid = (ALo + AHi) / 2;
    const bool odd = (ALo + AHi) % 2 != 0;
    // The share of the bolt that this span covers scales the displacement, so long spans give
    // large bends and short ones fine detail. With 64 points, Wildness 1 and the span 0 to 63,
    // wild is about 0.984; a random value of 0.75 then moves the midpoint by about +0.246.
    const auto span = static_cast<float>(static_cast<double>(AHi - ALo) / FMaxpoints);
    const double wild = static_cast<double>(span) * FWildness;
    const double r1 = EngineRandom();
    const auto valueMid =
        static_cast<float>(r1 * wild + (static_cast<double>(AValueLo) + AValueHi) / 2 - wild / 2);
    const double r2 = EngineRandom();
    // The jitter stays in this point; the halves start from the undisturbed midpoint.
    FPoints[static_cast<size_t>(mid)][AComponent] =
        static_cast<float>(r2 * FVibrate - static_cast<double>(FVibrate) / 2 + valueMid);
    // With just two points, mid equals ALo, and this copy puts the jittered start back on the end
    // point's value of 0. In longer odd spans the recursion into the upper half writes this slot
    // again.
    if (odd)
        FPoints[static_cast<size_t>(AHi - 1)][AComponent] = FPoints[static_cast<size_t>(AHi)][AComponent];
    // A half shorter than 2 has no slot between its ends, which ends the recursion.
    if (mid - ALo >= 2)
        SubdivideBolt(ALo, mid, AValueLo, valueMid, AComponent);
    if (AHi - mid >= 2)
        SubdivideBolt(mid, AHi, valueMid, AValueHi, AComponent);
}

// Builds the bolt in its own frame, with sideways offsets in X and Y and its length along Z, then
// rotates every point towards the target. The result starts at the node's origin and is expressed
// in the node's frame.
void TGLThorFXManager::RebuildBolt() {
    const int32_t n = FMaxpoints;
    ResizePoints();
    // With three or more points the subdivision never writes the two ends, so they stay on the
    // axis unless a handler moves them.
    FPoints[0] = TFloat4{0, 0, 0, 0};
    FPoints[static_cast<size_t>(n - 1)] = TFloat4{0, 0, 0, 0};
    // X and Y get separate random passes, so the bolt bends in both directions; Z is set in the
    // loop below.
    SubdivideBolt(0, n - 1, 0, 0, 0);
    SubdivideBolt(0, n - 1, 0, 0, 1);

    TFloat4 direction = MakeFloat4(FTarget->X(), FTarget->Y(), FTarget->Z(), 0);
    const float length = Float4Length(direction);
    // A zero-length target has no direction: keep the bolt along +Z instead of filling it with NaN.
    direction = length > 0 ? Float4Normalize(direction) : MakeFloat4(0, 0, 1, 0);
    // The tilt away from +Z comes first and the turn about Z second. In reverse order the turn
    // would leave the axis where it is, and the tilt could reach only the YZ plane. The default
    // target (0, 1, 0) gives a tilt of 90 degrees and a turn of 0.
    const float a1 = ArcCosine(direction.Z);
    const float a2 = ArcTangent2(direction.X, direction.Y);
    const TFloat4 axisX{1, 0, 0, 0};
    const TFloat4 axisZ{0, 0, 1, 0};
    // A handler may change Maxpoints and so resize the array under the loop: the bolt keeps the
    // spacing it started with and ends where the array ends now.
    for (int32_t i = 0; i < n && i < FMaxpoints; ++i) {
        // Working on a copy matters because a handler that resizes the array could invalidate a
        // reference into it.
        TFloat4 p = FPoints[static_cast<size_t>(i)];
        // Points are spaced length / n apart: with 64 points and length 1, point 32 lies at 0.5
        // and point 63 at 63/64.
        p.Z = static_cast<float>(static_cast<double>(i) / n * length);
        if (OnCalcPoint) {
            // The handler runs before the rotations, so it gets coordinates in the bolt's own
            // frame, where Z runs along the bolt.
            OnCalcPoint(this, i, p.X, p.Y, p.Z);
            // The handler may have shrunk the array below this index, and the write at the end of
            // the loop would then fall outside it.
            if (i >= FMaxpoints)
                break;
        }
        RotateAboutAxis(&p, axisX, a1);
        RotateAboutAxis(&p, axisZ, a2);
        FPoints[static_cast<size_t>(i)] = p;
    }
    // If a handler enlarged the array, the slots from n on were not placed by this pass and must
    // stay out of the count.
    FPointCount = std::min(n, FMaxpoints);
}

// ---------------------------------------------------------------------------------------------------
// Published properties

const TPropertyTable& TGLThorFXManager::StaticProperties() {
    // In published order, with the storage rules of the stored form. Two comparison values differ
    // from the constructor's: Maxpoints against 256 and GlowSize against 1, so their defaults are
    // written; the outer colour is compared with the blue it is created with, before its alpha is
    // cleared, so its default is written too.
    static const TPropertyTable table(
        {&TGLFXManager::StaticProperties()},
        {ObjectProperty(
             "Target",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLThorFXManager>(AObject).FTarget.get(); })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLThorFXManager>(AObject).FTarget->Value(), kDefaultTarget);
             }),
         Property("Cadencer", TPropertyKind::Reference, nullptr, &ReadCadencer)
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLThorFXManager>(AObject).Cadencer() != nullptr;
             }),
         Property("Maxpoints", TPropertyKind::Integer, "64",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Reading through the setter raises a stored value below 1 to 1 and resizes
                      // the points.
                      As<TGLThorFXManager>(AObject).SetMaxpoints(ReadInt32(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLThorFXManager>(AObject).FMaxpoints != 256; }),
         Property("GlowSize", TPropertyKind::Float, "0.2",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetGlowSize(ReadSingle(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLThorFXManager>(AObject).FGlowSize != 1.0f &&
                        As<TGLThorFXManager>(AObject).FGlowSize != 0;
             }),
         Property("Vibrate", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetVibrate(ReadSingle(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLThorFXManager>(AObject).FVibrate != 1.0f &&
                        As<TGLThorFXManager>(AObject).FVibrate != 0;
             }),
         ObjectProperty("InnerColor",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLThorFXManager>(AObject).FInnerColor.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLThorFXManager>(AObject).FInnerColor->RgbaRef(), ColorWhite);
             }),
         ObjectProperty("OuterColor",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLThorFXManager>(AObject).FOuterColor.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLThorFXManager>(AObject).FOuterColor->RgbaRef(), ColorBlue);
             }),
         ObjectProperty("CoreColor",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLThorFXManager>(AObject).FCoreColor.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLThorFXManager>(AObject).FCoreColor->RgbaRef(), ColorWhite);
             }),
         Property("Disabled", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetDisabled(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("Paused", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetPaused(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("Core", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetCore(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("Glow", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetGlow(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("Wildness", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).SetWildness(ReadSingle(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLThorFXManager>(AObject).FWildness != 0; }),
         Property("OnCalcPoint", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLThorFXManager>(AObject).OnCalcPoint = ReadEvent<TCalcPointEvent>(AReader);
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return static_cast<bool>(As<TGLThorFXManager>(AObject).OnCalcPoint);
             })});
    return table;
}

// On a new manager the list already includes Wildness, because its default of 1 is tested against
// 0.
std::vector<std::string> TGLThorFXManager::StoredProperties() const {
    return StoredPropertyNames(const_cast<TGLThorFXManager&>(*this));
}

// ---------------------------------------------------------------------------------------------------
// Effect

const TXCollectionItemClass& TGLBThorFX::StaticItemClass() {
    // Built on the first call, which also makes sure that the parent's item class exists before
    // its address is taken.
    static const TXCollectionItemClass itemClass{
        "TGLBThorFX", &TGLObjectPostEffect::StaticItemClass(), "ThorFX", "Thor FX", "",
        false,        &CreateXCollectionItem<TGLBThorFX>};
    return itemClass;
}

// Draws the manager's current bolt with the model-view matrix in force: first the core as one line
// through the points, then an additive glow on each point. An unbound effect, or a bolt of fewer
// than two points, draws nothing.
void TGLBThorFX::DrawEffect(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
    (void)ABuffer;
    if (!Manager())
        return;
    const TGLThorFXManager& m = *Manager();

    const TGLAttribScope attribs(GL_ALL_ATTRIB_BITS);
    const TGLMatrixScope matrix;
    // The glow fans below run clockwise as seen by the camera, so culling back faces under
    // OpenGL's default winding would drop them.
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);

    const int32_t n = m.PointCount();
    if (n > 1) {
        const TFloat4* points = m.Points();
        TSingleList keys;
        keys.SetCapacity(n);
        std::vector<const TFloat4*> sorted;
        sorted.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            keys.Add(Float4Dot(rci.EyeDirection, points[i]));
            // Pointers are sorted instead of the points themselves, because the core line needs
            // the array in its order along the bolt.
            sorted.push_back(&points[i]);
        }
        SortByKeys(0, n - 1, keys, sorted);

        TFloat4x4 mv;
        glGetFloatv(GL_MODELVIEW_MATRIX, mv.Data());
        const float size = m.GlowSize();
        // The first two rows of the model-view rotation are the camera's right and up axes in the
        // node's frame, so offsets along them face the viewer. With an identity matrix and
        // GlowSize 0.2 they are (0.2, 0, 0) and (0, 0.2, 0).
        const TFloat3 right{mv.M[0][0] * size, mv.M[1][0] * size, mv.M[2][0] * size};
        const TFloat3 up{mv.M[0][1] * size, mv.M[1][1] * size, mv.M[2][1] * size};

        const TGLMatrixScope boltMatrix;
        const TGLAttribScope boltAttribs(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT |
                                         GL_COLOR_BUFFER_BIT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_BLEND);
        glEnable(GL_LINE_SMOOTH);
        glDisable(GL_LIGHTING);
        // Glow fragments at the same depth as the core line must pass the depth test; GL_LESS
        // would reject them.
        glDepthFunc(GL_LEQUAL);
        glLineWidth(3.0f);

        if (m.Core()) {
            // The core overwrites what is behind it, so its alpha does not thin it. Blending has
            // to be enabled again for the glows.
            glDisable(GL_BLEND);
            glColor4fv(m.CoreColor()->RgbaRef().Data());
            glBegin(GL_LINE_STRIP);
            for (int32_t i = 0; i < n; ++i)
                glVertex3f(points[i].X, points[i].Y, points[i].Z);
            glEnd();
        }

        if (m.Glow()) {
            glEnable(GL_BLEND);
            const auto vertex = [&](const TFloat4& AV, float ARight, float AUp) {
                glVertex3f(AV.X + ARight * right.X + AUp * up.X, AV.Y + ARight * right.Y + AUp * up.Y,
                           AV.Z + ARight * right.Z + AUp * up.Z);
            };
            // The order matters where depth writes are on: a near glow drawn first would make the
            // depth test reject a farther one behind it.
            for (int32_t i = n - 1; i >= 0; --i) {
                const TFloat4& v = *sorted[static_cast<size_t>(i)];
                // The fan is an octagon around the point: 1.4 is close to the corner distance of
                // about 1.414, so the rim is nearly round. The first rim vertex is repeated at the
                // end to close it, and the colour blends from inner at the centre to outer at the
                // rim.
                glBegin(GL_TRIANGLE_FAN);
                glColor4fv(m.InnerColor()->RgbaRef().Data());
                vertex(v, 0, 0);
                glColor4fv(m.OuterColor()->RgbaRef().Data());
                vertex(v, 1, 1);
                vertex(v, 1.4f, 0);
                vertex(v, 1, -1);
                vertex(v, 0, -1.4f);
                vertex(v, -1, -1);
                vertex(v, -1.4f, 0);
                vertex(v, -1, 1);
                vertex(v, 0, 1.4f);
                vertex(v, 1, 1);
                glEnd();
            }
        }
    }
}

} // namespace vorlgl
