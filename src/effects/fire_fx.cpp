/*
 * Simulates a flame as a pool of particles and draws them as additively blended hexagons that face
 * the viewer. The manager owns the pool, whose first FParticleCount entries are the live ones.
 * Each tick ages and moves those, then spawns new ones, and finally tells the carriers. The effect
 * item changes none of this: at draw time it reads the manager's pool, colours and sizes, sorts
 * the particles by depth and sends them in one indexed draw. A property table connects the stored
 * form to the manager's setters and decides which values are worth storing.
 */
#include "effects/fire_fx.h"

#include "base/coordinates.h"
#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/tagged_values.h"
#include "base/vector_lists.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"
#include "gl/render_context_info.h"
#include "scene/abstract_scene_buffer.h"
#include "scene/scene_object.h"
#include "texture/color.h"

#include <algorithm>
#include <cmath>

namespace vorlgl {

namespace {

static_assert(sizeof(GLuint) == sizeof(uint32_t), "glow indices are handed over as GL_UNSIGNED_INT");

// Used by the constructor and by the storage tests in StaticProperties. Both must see the same
// values, or a direction left out of the stored form would load back as a different one.
constexpr TFloat4 kDefaultFireDir{0, 0.5f, 0, 0};
constexpr TFloat4 kDefaultInitialDir{0, 1, 0, 0};
constexpr double kPi = 3.14159265358979323846;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Manager

TGLFireFXManager::TGLFireFXManager(TComponent* AOwner)
    : TGLFXManager(AOwner),
      FFireDir(std::make_unique<TGLCoordinates>(this, TCoordinatesKind::ckFree, kDefaultFireDir)),
      FInitialDir(std::make_unique<TGLCoordinates>(this, TCoordinatesKind::ckFree, kDefaultInitialDir)),
      FInnerColor(std::make_unique<TGLColor>(this)), FOuterColor(std::make_unique<TGLColor>(this)) {
    FInnerColor->InitColor(ColorYellow);
    FOuterColor->InitColor(ColorOrange);
    // Sizes the pool to FMaxParticles, which AdvanceParticles relies on when it indexes new
    // entries.
    ResetParticles();
}

// The manager keeps its own coordinates object and takes over the values, so the caller still owns
// AValue; null and the manager's own object are ignored. AdvanceParticles reads the value afresh
// on each call, so particles already in flight feel the change too.
void TGLFireFXManager::SetFireDir(const TGLCoordinates* AValue) {
    if (AValue && AValue != FFireDir.get())
        FFireDir->Assign(const_cast<TGLCoordinates*>(AValue));
}

// Same rules as SetFireDir, but the value is copied into a particle at birth, so a change leaves
// the live ones on their course.
void TGLFireFXManager::SetInitialDir(const TGLCoordinates* AValue) {
    if (AValue && AValue != FInitialDir.get())
        FInitialDir->Assign(const_cast<TGLCoordinates*>(AValue));
}

void TGLFireFXManager::SetMaxParticles(int32_t AValue) {
    if (AValue == FMaxParticles)
        return;
    // A negative maximum becomes 0, which leaves an empty pool and stops the spawn loop from
    // running.
    FMaxParticles = std::max(AValue, 0);
    FParticles.resize(static_cast<size_t>(FMaxParticles));
    // Must follow every shrink, because the loops trust FParticleCount to stay within the pool.
    // With 200 live particles, a new maximum of 100 keeps entries 0 to 99 and drops the rest; a
    // larger maximum keeps them all.
    FParticleCount = std::min(FParticleCount, FMaxParticles);
}

void TGLFireFXManager::SetInnerColor(const TGLColor* AValue) {
    if (AValue && AValue != FInnerColor.get()) {
        FInnerColor->InitColor(AValue->RgbaRef());
        // Restarts the flame from nothing, even when the new colour equals the old one.
        ResetParticles();
    }
}

void TGLFireFXManager::SetOuterColor(const TGLColor* AValue) {
    if (AValue && AValue != FOuterColor.get()) {
        FOuterColor->InitColor(AValue->RgbaRef());
        ResetParticles();
    }
}

void TGLFireFXManager::SetReference(TGLBaseSceneObject* AValue) {
    if (AValue == FReference)
        return;
    // Told of the node's removal even when it is not owned next to the manager.
    if (FReferenceComponent)
        RemoveFreeNotification(FReferenceComponent);
    FReference = AValue;
    // The same node held as a plain component, so that Notification can compare addresses without
    // converting an object whose derived part may already be gone.
    FReferenceComponent = AValue;
    if (FReferenceComponent)
        FreeNotification(FReferenceComponent);
}

void TGLFireFXManager::Notification(TComponent* AComponent, TOperation AOperation) {
    // The removed node may be half destroyed: it is compared as a plain component and only forgotten.
    if (AOperation == TOperation::opRemove && AComponent && AComponent == FReferenceComponent) {
        // From now on new particles start around the origin, and DrawEffect stops loading the
        // camera's matrix, so the stored locations are read in whatever frame is current.
        FReference = nullptr;
        FReferenceComponent = nullptr;
    }
    TGLFXManager::Notification(AComponent, AOperation);
}

void TGLFireFXManager::ResetParticles() {
    FBirthAccumulator = 0;
    // The zero count is what empties the pool. Old entries stay in memory until spawning
    // overwrites them.
    FParticleCount = 0;
    FParticles.resize(static_cast<size_t>(FMaxParticles));
}

void TGLFireFXManager::Tick(const TTickTimes& ATimes) {
    // The burst speeds up the whole simulation, whatever its sign: 0 gives normal speed, while 2
    // or -2 turns a step of 0.02 s into 0.06 s. The interval must be above 0 because
    // AdvanceParticles divides by it.
    if (!FPaused && FParticleInterval > 0)
        AdvanceParticles((std::fabs(FFireBurst) + 1.0) * ATimes.deltaTime, FParticleInterval,
                         static_cast<float>(FParticleLife), FFireDensity);
    // Carriers are told even while the fire is paused.
    NotifyCarriers();
}

// Updates the live particles first and spawns afterwards, so a newborn stays at its birth place
// until the next call.
void TGLFireFXManager::AdvanceParticles(double ADeltaTime, float AInterval, float ALife, float ADensity) {
    const auto dt = static_cast<float>(ADeltaTime);
    const TFloat4 fireDir = FFireDir->Value();

    // Age and move; a dead particle is replaced by the last live one, which is aged in turn.
    int32_t i = 0;
    while (i < FParticleCount) {
        TFlameParticle& p = FParticles[static_cast<size_t>(i)];
        p.TimeLeft = static_cast<float>(p.TimeLeft - ADeltaTime);
        // Written as a negated test so that a NaN time also counts as dead. With three live
        // particles and the first one dead, the count drops to 2, entry 2 is copied into entry 0,
        // and i stays at 0 so that the moved particle gets its own update. The changed order does
        // no harm, since drawing sorts by depth.
        if (!(p.TimeLeft > 0)) {
            --FParticleCount;
            p = FParticles[static_cast<size_t>(FParticleCount)];
            continue;
        }
        // The velocity is updated before the location uses it. With velocity Y 1, fire direction Y
        // 0.5 and a step of 0.1, the velocity becomes 1.05 and the particle rises by 0.105.
        p.Velocity = Float4Combine(p.Velocity, fireDir, 1, dt);
        p.Location = Float4Combine(p.Location, p.Velocity, 1, dt);
        ++i;
    }

    // Disabling stops births only; the particles updated above go on until their time runs out.
    if (FDisabled)
        return;
    const TFloat4 centre = FReference ? FReference->WorldPosition() : OriginPoint4;
    // Counts elapsed intervals, not seconds. With an interval of 0.1 and steps of 0.04 it goes
    // 0.4, 0.8, 1.2, and the third call spawns a particle. Without FUseInterval the threshold is
    // skipped and the loop below fills the pool in one call.
    FBirthAccumulator = static_cast<float>(FBirthAccumulator + ADeltaTime / AInterval);
    if (FUseInterval && !(FBirthAccumulator > 1))
        return;
    const float fraction = FractionOf(FBirthAccumulator);
    const TFloat4 initialDir = FInitialDir->Value();
    while (FParticleCount < FMaxParticles) {
        // Drawn in separate statements because C++ does not fix the order in which function
        // arguments are evaluated. This way a given random sequence always yields the same
        // particle.
        const double r1 = EngineRandom();
        const double r2 = EngineRandom();
        const double r3 = EngineRandom();
        const double r4 = EngineRandom();
        const double r5 = EngineRandom();
        // A random point in a box of half-width FFireRadius, shifted along Z by the crown and then
        // turned about Y by a random angle, which spreads the shift into a ring. With draws
        // between 0 and 1, radius 1 and crown 3, Z lies between 2 and 4 before the turn.
        TFloat4 offset = MakeFloat4(static_cast<float>((2 * r1 - 1) * FFireRadius),
                                    static_cast<float>((2 * r2 - 1) * FFireRadius),
                                    static_cast<float>((2 * r3 - 1) * FFireRadius + FFireCrown), 0);
        RotateAboutY(&offset, r4 * 2 * kPi);
        TFlameParticle& p = FParticles[static_cast<size_t>(FParticleCount)];
        p.Location = Float4Add(offset, centre);
        p.Velocity = initialDir;
        // Between half and all of ALife, so particles born together do not vanish together: a life
        // of 3 gives 1.5 to 3.
        p.TimeLeft = static_cast<float>((r5 * 0.5 + 0.5) * ALife);
        // Kept unchanged while TimeLeft runs down, because DrawEffect needs both for the fade.
        p.LifeSpan = p.TimeLeft;
        // Recorded per particle, so a later density change affects new particles and not the live
        // ones.
        p.BirthDensity = ADensity;
        ++FParticleCount;
        if (FUseInterval)
            break;
    }
    // Drops the whole intervals and keeps the remainder. This happens even when the pool was full,
    // so no backlog of births builds up.
    FBirthAccumulator = fraction;
}

// ---------------------------------------------------------------------------------------------------
// Published properties

const TPropertyTable& TGLFireFXManager::StaticProperties() {
    // In published order, with the storage rules of the stored form: a float is stored when it is
    // not 0, so one whose default is not 0 is not stored at 0 (it would load back as its default).
    static const TPropertyTable table(
        {&TGLFXManager::StaticProperties()},
        {ObjectProperty("FireDir",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLFireFXManager>(AObject).FFireDir.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLFireFXManager>(AObject).FFireDir->Value(), kDefaultFireDir);
             }),
         ObjectProperty("InitialDir",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLFireFXManager>(AObject).FInitialDir.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLFireFXManager>(AObject).FInitialDir->Value(), kDefaultInitialDir);
             }),
         Property("Cadencer", TPropertyKind::Reference, nullptr, &ReadCadencer)
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLFireFXManager>(AObject).Cadencer() != nullptr;
             }),
         Property("MaxParticles", TPropertyKind::Integer, "256",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Goes through the setter so that the pool is resized with the loaded value
                      // and a negative one is clamped.
                      As<TGLFireFXManager>(AObject).SetMaxParticles(ReadInt32(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 // The number has to agree with the default given as text above, since a value
                 // that is not stored is taken to be that default.
                 return As<TGLFireFXManager>(AObject).FMaxParticles != 256;
             }),
         Property("ParticleSize", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetParticleSize(ReadSingle(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLFireFXManager>(AObject).FParticleSize != 1.0f;
             }),
         ObjectProperty("InnerColor",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLFireFXManager>(AObject).FInnerColor.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLFireFXManager>(AObject).FInnerColor->RgbaRef(), ColorYellow);
             }),
         ObjectProperty("OuterColor",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLFireFXManager>(AObject).FOuterColor.get();
                        })
             .StoredWhen([](const TPersistent& AObject) {
                 return !Float4Equal(As<TGLFireFXManager>(AObject).FOuterColor->RgbaRef(), ColorOrange);
             }),
         Property("FireDensity", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetFireDensity(ReadSingle(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLFireFXManager>(AObject).FFireDensity != 0; }),
         Property("FireEvaporation", TPropertyKind::Float, "0.86",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetFireEvaporation(ReadSingle(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLFireFXManager>(AObject).FFireEvaporation != 0;
             }),
         Property("FireCrown", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetFireCrown(ReadSingle(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLFireFXManager>(AObject).FFireCrown != 0; }),
         Property("ParticleLife", TPropertyKind::Integer, "3",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetParticleLife(ReadInt32(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLFireFXManager>(AObject).FParticleLife != 3; }),
         Property("FireBurst", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetFireBurst(ReadSingle(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLFireFXManager>(AObject).FFireBurst != 0; }),
         Property("FireRadius", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetFireRadius(ReadSingle(AReader));
                  })
             .StoredWhen(
                 [](const TPersistent& AObject) { return As<TGLFireFXManager>(AObject).FFireRadius != 0; }),
         Property("Disabled", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetDisabled(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("Paused", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetPaused(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("ParticleInterval", TPropertyKind::Float, "0.1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetParticleInterval(ReadSingle(AReader));
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLFireFXManager>(AObject).FParticleInterval != 0;
             }),
         Property("UseInterval", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetUseInterval(AReader.ReadBoolean());
                  })
             .StoredWhen(&StoredAlways),
         Property("NoZWrite", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFireFXManager>(AObject).SetNoZWrite(AReader.ReadBoolean());
                  })
             .StoredWhen([](const TPersistent& AObject) { return !As<TGLFireFXManager>(AObject).FNoZWrite; }),
         Property("Reference", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // The callback below holds the manager by reference and may run after this
                      // reader has returned, so the manager must still exist by then.
                      TGLFireFXManager& self = As<TGLFireFXManager>(AObject);
                      // Resolved later, as the cadencer reference is (see ReadCadencer).
                      AReader.ReadReference([&self](TComponent* AComponent) {
                          // A null component passes and clears the reference; a component of
                          // another kind raises a read error instead of being dropped silently.
                          auto* node = dynamic_cast<TGLBaseSceneObject*>(AComponent);
                          if (AComponent && !node)
                              throw EReadError("'" + AComponent->Name() + "' is not a scene object");
                          self.SetReference(node);
                      });
                  })
             .StoredWhen([](const TPersistent& AObject) {
                 return As<TGLFireFXManager>(AObject).FReference != nullptr;
             })});
    return table;
}

std::vector<std::string> TGLFireFXManager::StoredProperties() const {
    // The const_cast is needed because StoredPropertyNames takes a mutable object.
    return StoredPropertyNames(const_cast<TGLFireFXManager&>(*this));
}

// ---------------------------------------------------------------------------------------------------
// Effect

const TXCollectionItemClass& TGLBFireFX::StaticItemClass() {
    // Built on first use, and the parent's class is obtained through a call, so the result does
    // not depend on the order in which source files initialise their statics.
    static const TXCollectionItemClass itemClass{
        "TGLBFireFX", &TGLObjectPostEffect::StaticItemClass(), "FireFX", "Fire FX", "",
        false,        &CreateXCollectionItem<TGLBFireFX>};
    return itemClass;
}

void TGLBFireFX::DrawEffect(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
    if (!Manager())
        return;
    const TGLFireFXManager& m = *Manager();

    // Both scopes put back the caller's state on leaving the function, so the settings and the
    // matrix loaded below do not leak into later drawing.
    const TGLAttribScope attribs(GL_ALL_ATTRIB_BITS);
    const TGLMatrixScope matrix;
    // With a reference the particles are in world coordinates: draw them in the camera's frame.
    if (m.Reference()) {
        // The buffer's matrix has priority over the context's; if neither is there, the current
        // matrix stays in use.
        const TFloat4x4* view = ABuffer ? ABuffer->ModelViewMatrixCopy() : rci.ModelViewMatrixRef;
        if (view)
            glLoadMatrixf(view->Data());
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    // Additive blending: source colour is weighted by its alpha and added to what is already
    // there. Overlapping flames therefore brighten, and a rim with alpha 0 adds nothing.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    if (m.NoZWrite())
        glDepthMask(GL_FALSE);

    const int32_t n = m.ParticleCount();
    if (n > 1) {
        // Back to front along the view direction.
        TSingleList keys;
        keys.SetCapacity(n);
        std::vector<const TFlameParticle*> sorted;
        sorted.reserve(static_cast<size_t>(n));
        const TFlameParticle* particles = m.Particles();
        for (int32_t i = 0; i < n; ++i) {
            // Depth along the view direction. The eye position is not subtracted, because it would
            // shift all keys by the same amount and leave their order unchanged.
            keys.Add(Float4Dot(rci.EyeDirection, particles[i].Location));
            // Points into the manager's pool, so the pool must not be resized or reordered before
            // the vertices are built.
            sorted.push_back(&particles[i]);
        }
        SortByKeys(0, n - 1, keys, sorted);

        TFloat4x4 mv;
        // Read after any matrix load above, so it is the matrix the hexagons will be drawn with.
        // The vectors taken from it below are the directions that map to the screen's horizontal
        // and vertical, which keeps each hexagon facing the viewer.
        glGetFloatv(GL_MODELVIEW_MATRIX, mv.Data());
        const float size = m.ParticleSize();
        const TFloat3 right{mv.M[0][0] * size, mv.M[1][0] * size, mv.M[2][0] * size};
        const TFloat3 up{mv.M[0][1] * size, mv.M[1][1] * size, mv.M[2][1] * size};
        // Scales the height of the four upper and lower rim points. At 0.86 the point (0.5, 0.86)
        // lies about 0.995 from the centre, close to a regular hexagon; smaller values flatten it.
        const float e = m.FireEvaporation();
        // The hexagon's rim, in fan order, as offsets from its centre.
        const float rimRight[cHexagonRim] = {-1, -0.5f, 0.5f, 1, 0.5f, -0.5f};
        const float rimUp[cHexagonRim] = {0, e, e, 0, -e, -e};
        TFloat3 rim[cHexagonRim];
        for (int k = 0; k < cHexagonRim; ++k)
            rim[k] = TFloat3{rimRight[k] * right.X + rimUp[k] * up.X, rimRight[k] * right.Y + rimUp[k] * up.Y,
                             rimRight[k] * right.Z + rimUp[k] * up.Z};

        // Every hexagon in one indexed draw, farthest first: each is the fan's six triangles around
        // its centre, which takes the particle's colour, while the rim takes the outer colour with
        // alpha 0. One draw instead of a matrix change, a colour and a list call per particle spares
        // the driver hundreds of state validations per frame; the triangles are the same.
        const size_t count = static_cast<size_t>(n);
        FVertices.resize(count * cHexagonVertices);
        FColors.resize(count * cHexagonVertices);
        // The indices depend on a hexagon's number alone, so the buffer grows but is never
        // rewritten, and a smaller draw uses its front part. After a draw of 10 hexagons, one of
        // 12 fills in numbers 10 and 11.
        if (FIndices.size() < count * cHexagonIndices) {
            const size_t first = FIndices.size() / cHexagonIndices;
            FIndices.resize(count * cHexagonIndices);
            for (size_t h = first; h < count; ++h)
                for (int k = 0; k < cHexagonRim; ++k) {
                    const auto centre = static_cast<uint32_t>(h * cHexagonVertices);
                    uint32_t* triangle = &FIndices[(h * cHexagonRim + static_cast<size_t>(k)) * 3];
                    triangle[0] = centre;
                    triangle[1] = centre + 1 + static_cast<uint32_t>(k);
                    // The remainder closes the fan: in the first hexagon the last triangle (k = 5)
                    // is 0, 6, 1.
                    triangle[2] = centre + 1 + static_cast<uint32_t>((k + 1) % cHexagonRim);
                }
        }
        const TFloat4& inner = m.InnerColor()->RgbaRef();
        const TFloat4& outer = m.OuterColor()->RgbaRef();
        const TFloat4 rimColor{outer.X, outer.Y, outer.Z, 0};
        for (size_t h = 0; h < count; ++h) {
            // The keys were sorted ascending, so the farthest particle is last and is read first.
            const TFlameParticle& p = *sorted[count - 1 - h];
            TFloat3* v = &FVertices[h * cHexagonVertices];
            // The centre's alpha is density times time left, divided by the life span squared.
            // With density 1 and a life span of 2 it starts at 0.5 and is 0.25 at half life; a
            // life span of 1.5 starts brighter, at about 0.67.
            TFloat4* c = &FColors[h * cHexagonVertices];
            v[0] = TFloat3{p.Location.X, p.Location.Y, p.Location.Z};
            // Not clamped: OpenGL clamps the colour itself.
            c[0] = TFloat4{inner.X, inner.Y, inner.Z,
                           static_cast<float>(static_cast<double>(p.BirthDensity) * p.TimeLeft /
                                              (static_cast<double>(p.LifeSpan) * p.LifeSpan))};
            for (int k = 0; k < cHexagonRim; ++k) {
                v[1 + k] = TFloat3{v[0].X + rim[k].X, v[0].Y + rim[k].Y, v[0].Z + rim[k].Z};
                c[1 + k] = rimColor;
            }
        }
        // Array enables and pointers are client state, which the attribute scope above does not
        // cover.
        const TGLClientAttribScope arrays(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // A stride of 0 means tightly packed, so TFloat3 and TFloat4 must hold nothing but their
        // floats. OpenGL reads the vectors during the draw call, so they must not be resized
        // before it.
        glVertexPointer(3, GL_FLOAT, 0, FVertices.data());
        glColorPointer(4, GL_FLOAT, 0, FColors.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * cHexagonIndices), GL_UNSIGNED_INT,
                       FIndices.data());
    }

    if (m.NoZWrite())
        glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

} // namespace vorlgl
