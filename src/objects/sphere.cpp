/*
 * Renders a sphere, or a band of one, in immediate mode and answers ray queries against it.
 * Setters bring their values into range and mark the geometry changed; DrawGeometry then works on
 * a unit sphere with Y as the pole axis and leaves the radius to glScalef. It derives the angular
 * steps once and hands them to DrawCap, so rims and strips are divided alike. The quadric base
 * class only configures GLU objects passed to it; the sphere emits its own vertices and takes just
 * the normal direction from that base.
 */
#include "objects/sphere.h"

#include "base/exceptions.h"
#include "gl/gl_scopes.h"
#include "gl/gl_state.h"
#include "texture/tex_coords.h"

#include <algorithm>
#include <cmath>

namespace vorlgl {

// ---- TQuadricObject ----

void TQuadricObject::SetNormals(TNormalSmoothing AValue) {
    SetGeometryValue(FNormals, AValue);
}

void TQuadricObject::SetNormalDirection(TNormalDirection AValue) {
    SetGeometryValue(FNormalDirection, AValue);
}

// Sets all four quadric modes, so a quadric used before with other settings needs no reset first.
void TQuadricObject::SetupQuadric(GLUquadric* AQuadric) const {
    gluQuadricDrawStyle(AQuadric, GLU_FILL);
    const GLenum normals = FNormals == TNormalSmoothing::nsFlat     ? GLU_FLAT
                           : FNormals == TNormalSmoothing::nsSmooth ? GLU_SMOOTH
                                                                    : GLU_NONE;
    gluQuadricNormals(AQuadric, normals);
    gluQuadricOrientation(AQuadric,
                          FNormalDirection == TNormalDirection::ndInside ? GLU_INSIDE : GLU_OUTSIDE);
    gluQuadricTexture(AQuadric, GL_TRUE);
}

// Changes the orientation alone; calling SetupQuadric again brings back the regular one.
void TQuadricObject::InvertQuadricOrientation(GLUquadric* AQuadric) const {
    gluQuadricOrientation(AQuadric,
                          FNormalDirection == TNormalDirection::ndInside ? GLU_OUTSIDE : GLU_INSIDE);
}

// The static table is built on the first call and chains to the scene object's table, so inherited
// properties are found through it.
const TPropertyTable& TQuadricObject::StaticProperties() {
    static const TPropertyTable table(
        {&TGLSceneObject::StaticProperties()},
        {Property("Normals", TPropertyKind::Enum, "nsSmooth",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TQuadricObject>(AObject).SetNormals(ReadNormalSmoothing(AReader));
                  }),
         Property("NormalDirection", TPropertyKind::Enum, "ndOutside",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TQuadricObject>(AObject).SetNormalDirection(ReadNormalDirection(AReader));
                  })});
    return table;
}

// ---- TSphere ----

namespace {

TCapType ReadCapType(TPropertyReader& AReader) {
    return ReadEnum<TCapType>(
        AReader,
        {{"ctNone", TCapType::ctNone}, {"ctCenter", TCapType::ctCenter}, {"ctFlat", TCapType::ctFlat}});
}

float F(double AValue) {
    return static_cast<float>(AValue);
}

} // namespace

void TSphere::SetRadius(float AValue) {
    SetGeometryValue(FRadius, AValue);
}

void TSphere::SetSlices(int32_t AValue) {
    if (AValue != FSlices) {
        // DrawGeometry divides the longitude span by this value, and 0 would give an infinite
        // step. The comparison above uses the raw argument, so passing 0 while 1 is stored still
        // marks the geometry changed.
        FSlices = AValue == 0 ? 1 : AValue;
        MarkGeometryChanged();
    }
}

void TSphere::SetStacks(int32_t AValue) {
    if (AValue != FStacks) {
        FStacks = AValue == 0 ? 1 : AValue;
        MarkGeometryChanged();
    }
}

// Latitudes and longitudes live in small ranged fields; values outside are brought into range rather
// than wrapped by the narrowing.
void TSphere::SetTop(int32_t AValue) {
    // Clamping must come before the narrowing: 200 becomes 90 here, while a bare cast to int8_t
    // would give -56.
    SetGeometryValue(FTop, static_cast<int8_t>(std::clamp(AValue, -90, 90)));
}

void TSphere::SetBottom(int32_t AValue) {
    SetGeometryValue(FBottom, static_cast<int8_t>(std::clamp(AValue, -90, 90)));
}

void TSphere::SetStart(int32_t AValue) {
    const uint16_t value = static_cast<uint16_t>(std::clamp(AValue, 0, 360));
    if (value != FStart) {
        // Checked before the store, so Start <= Stop holds throughout. Order matters when moving
        // both: going from 0..90 to 180..270, set Stop to 270 first, because Start 180 is above
        // the old Stop 90.
        VORLGL_ASSERT(value <= FStop);
        FStart = value;
        MarkGeometryChanged();
    }
}

void TSphere::SetStop(int32_t AValue) {
    const uint16_t value = static_cast<uint16_t>(std::clamp(AValue, 0, 360));
    if (value != FStop) {
        VORLGL_ASSERT(value >= FStart);
        FStop = value;
        MarkGeometryChanged();
    }
}

void TSphere::SetTopCap(TCapType AValue) {
    SetGeometryValue(FTopCap, AValue);
}

void TSphere::SetBottomCap(TCapType AValue) {
    SetGeometryValue(FBottomCap, AValue);
}

// Draws one cap as a fan on the unit sphere; angles are in radians. The sign of AStep sets the
// winding: a positive step faces up, a negative one down. The fan's hub is the sphere's centre for
// ctCenter and the middle of the rim's plane for ctFlat.
void TSphere::DrawCap(bool ATop, bool AInward, double ALatitude, double AFirst, double AStep) {
    const TCapType cap = ATop ? FTopCap : FBottomCap;
    // The cap faces up at the top and down at the bottom; inward turns both around.
    const float facing = (ATop != AInward) ? 1.0f : -1.0f;
    const TSineCosine lat = SineCosine(ALatitude);
    glBegin(GL_TRIANGLE_FAN);
    EmitTexCoord2f(0.5f, 0.5f);
    glNormal3f(0, facing, 0);
    if (cap == TCapType::ctCenter)
        glVertex3f(0, 0, 0);
    else
        glVertex3f(0, F(lat.Sin), 0);
    const TFloat3 pole{0, ATop ? 1.0f : -1.0f, 0};
    double theta = AFirst;
    for (int32_t i = 0; i <= FSlices; ++i) {
        const TSineCosine lon = SineCosine(theta);
        const TFloat3 v{F(lat.Cos * lon.Sin), F(lat.Sin), F(lat.Cos * lon.Cos)};
        TFloat3 normal{0, facing, 0};
        // A cap to the centre is a cone, so its normal changes around the rim and is worked out
        // from the pole and the rim point; a flat cap keeps the constant one.
        if (cap == TCapType::ctCenter) {
            normal = Float3RemoveAlong(pole, v);
            if (AInward)
                Float3Negate(&normal);
        }
        // Maps the rim to a circle inscribed in the texture: longitude 0 gives (0.5, 1), 90
        // degrees gives (1, 0.5).
        EmitTexCoord2f(F(0.5 + lon.Sin * 0.5), F(0.5 + lon.Cos * 0.5));
        glNormal3fv(&normal.X);
        glVertex3fv(&v.X);
        theta += AStep;
    }
    glEnd();
}

void TSphere::DrawGeometry(TRenderContextInfo& rci) {
    (void)rci;
    const double top = DegreesToRadians32(FTop);
    const double bottom = DegreesToRadians32(FBottom);
    const double start = DegreesToRadians32(FStart);
    const double stop = DegreesToRadians32(FStop);
    // With the defaults a slice spans 360 / 16 = 22.5 degrees and a stack 180 / 16 = 11.25.
    const double dTheta = (stop - start) / FSlices;
    const double dPhi = (top - bottom) / FStacks;
    const bool inward = NormalDirection() == TNormalDirection::ndInside;

    const TGLAttribScope polygon(GL_POLYGON_BIT);
    // The strips keep their winding; an inward sphere turns the front-face convention instead.
    if (inward)
        InvertFrontFace();
    const TGLMatrixScope matrix;
    glScalef(FRadius, FRadius, FRadius);

    // At latitude 90 the rim shrinks to the pole and leaves no opening to close.
    if (FTop < 90 && FTopCap != TCapType::ctNone)
        DrawCap(true, inward, top, start, dTheta);

    double phi = top;
    double phi2 = top - dPhi;
    const float su = F(1.0 / FSlices);
    const float sv = F(1.0 / FStacks);
    for (int32_t j = 0; j < FStacks; ++j) {
        const TSineCosine upper = SineCosine(phi);
        const TSineCosine lower = SineCosine(phi2);
        // Texture coordinates span the drawn band, not the full sphere: t falls from 1 at Top to 0
        // at Bottom, so with 16 stacks the first strip runs from 1 to 0.9375.
        const float t1 = 1.0f - static_cast<float>(j) * sv;
        const float t2 = 1.0f - static_cast<float>(j + 1) * sv;
        // One strip per stack, alternating upper and lower vertices. With Top above Bottom and
        // longitude increasing, this order is counter-clockwise seen from outside.
        glBegin(GL_TRIANGLE_STRIP);
        double theta = start;
        // Runs to FSlices inclusive, because n slices have n + 1 edges; the last column repeats
        // the seam with s = 1.
        for (int32_t i = 0; i <= FSlices; ++i) {
            const TSineCosine lon = SineCosine(theta);
            TFloat3 p1{F(upper.Cos * lon.Sin), F(upper.Sin), F(upper.Cos * lon.Cos)};
            TFloat3 p2{F(lower.Cos * lon.Sin), F(lower.Sin), F(lower.Cos * lon.Cos)};
            const float s = static_cast<float>(i) * su;
            EmitTexCoord2f(s, t1);
            if (inward) {
                const TFloat3 n1{-p1.X, -p1.Y, -p1.Z};
                glNormal3fv(&n1.X);
            } else {
                glNormal3fv(&p1.X);
            }
            glVertex3fv(&p1.X);
            EmitTexCoord2f(s, t2);
            if (inward) {
                const TFloat3 n2{-p2.X, -p2.Y, -p2.Z};
                glNormal3fv(&n2.X);
            } else {
                glNormal3fv(&p2.X);
            }
            glVertex3fv(&p2.X);
            theta += dTheta;
        }
        glEnd();
        // Reuses the very value of the lower edge, so neighbouring strips meet without a crack.
        phi = phi2;
        phi2 -= dPhi;
    }

    // Walks the rim backwards from Stop, which turns the fan's winding downward.
    if (FBottom > -90 && FBottomCap != TCapType::ctNone)
        DrawCap(false, inward, bottom, stop, -dTheta);

    if (inward)
        InvertFrontFace();
}

// Covers the whole sphere even when only a band is drawn; fabs keeps the extents from flipping
// sign with a negative radius.
TFloat4 TSphere::AxisAlignedHalfExtents() {
    return Float4Scale(Scale()->Value(), std::fabs(FRadius));
}

bool TSphere::RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                           TFloat4* AIntersectNormal) {
    // The ray is taken into local space, where the sphere is centred on the origin. The w of 1
    // lets translation move the start point, and the w of 0 keeps it out of the direction.
    const TFloat4x4& inverse = InverseWorldMatrix();
    const TFloat4 o = Float4Transform(TFloat4{ARayStart.X, ARayStart.Y, ARayStart.Z, 1}, inverse);
    const TFloat4 d = Float4Transform(TFloat4{ARayVector.X, ARayVector.Y, ARayVector.Z, 0}, inverse);
    // Coefficients of a*t*t + b*t + c = 0. Start (0, 0, 2), direction (0, 0, -1) and radius 0.5
    // give a = 1, b = -4, c = 3.75, so the discriminant is 1 and the near root 1.5, a hit at z =
    // 0.5.
    const double a = double(d.X) * d.X + double(d.Y) * d.Y + double(d.Z) * d.Z;
    const double b = 2 * (double(o.X) * d.X + double(o.Y) * d.Y + double(o.Z) * d.Z);
    const double c = double(o.X) * o.X + double(o.Y) * o.Y + double(o.Z) * o.Z - double(FRadius) * FRadius;
    // A direction of zero length would divide by zero below.
    if (a == 0)
        return false;
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return false;
    const double root = std::sqrt(disc);
    double t = (-b - root) / (2 * a);
    // The near root lies behind the start when the ray begins inside the sphere; the far root is
    // then the exit point. If both are negative, the sphere is behind the ray.
    if (t < 0)
        t = (-b + root) / (2 * a);
    if (t < 0)
        return false;
    const TFloat4 local{F(o.X + t * d.X), F(o.Y + t * d.Y), F(o.Z + t * d.Z), 1};
    const TFloat4x4& world = WorldMatrix();
    if (AIntersectPoint)
        *AIntersectPoint = Float4Transform(local, world);
    // About the origin, the hit point itself is the outward direction. Both output pointers may be
    // null, and a miss leaves them untouched.
    if (AIntersectNormal)
        *AIntersectNormal = Float4Normalize(Float4Transform(TFloat4{local.X, local.Y, local.Z, 0}, world));
    return true;
}

const TPropertyTable& TSphere::StaticProperties() {
    // The default texts repeat the initial values of the members in the class, so the two have to
    // change together.
    static const TPropertyTable table(
        {&TQuadricObject::StaticProperties()},
        {Property("Radius", TPropertyKind::Float, "0.5",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetRadius(F(AReader.ReadFloat()));
                  }),
         Property("Slices", TPropertyKind::Integer, "16",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetSlices(ReadInt32(AReader));
                  }),
         Property("Stacks", TPropertyKind::Integer, "16",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetStacks(ReadInt32(AReader));
                  }),
         Property("Top", TPropertyKind::Integer, "90",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetTop(ReadInt32In(AReader, -90, 90));
                  }),
         Property("Bottom", TPropertyKind::Integer, "-90",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetBottom(ReadInt32In(AReader, -90, 90));
                  }),
         Property("Start", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetStart(ReadInt32In(AReader, 0, 360));
                  }),
         Property("Stop", TPropertyKind::Integer, "360",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetStop(ReadInt32In(AReader, 0, 360));
                  }),
         Property("TopCap", TPropertyKind::Enum, "ctNone",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetTopCap(ReadCapType(AReader));
                  }),
         Property("BottomCap", TPropertyKind::Enum, "ctNone",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TSphere>(AObject).SetBottomCap(ReadCapType(AReader));
                  })});
    return table;
}

} // namespace vorlgl
