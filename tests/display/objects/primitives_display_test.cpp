// The primitives drawn by a scene viewer on Mesa: each, lit by an omni light and seen through a camera,
// covers the pixels inside its projected outline and leaves the background outside it; the dummy cube's
// wireframe lies on its projected edges; a textured cube shows the whole picture, not mirrored, on every
// face. The outlines are projected in the test with the matrices the frame was drawn with.
#include <gtest/gtest.h>

#include "display/frame_readback.h"
#include "display/viewer_fixture.h"
#include "objects/annulus.h"
#include "objects/cube.h"
#include "objects/sphere.h"
#include "objects/sprite.h"
#include "scene/light.h"
#include "support/picture_fixtures.h"
#include "texture/color.h"
#include "texture/material.h"
#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl {
namespace {

using testing::TFrame;
using testing::TPixel;

constexpr int kSize = 128;
constexpr TColor kBackground = 0xFF00FF; // magenta: neither lit grey nor a colour of the test picture
constexpr double kPi = 3.14159265358979323846;
// Pixels this close to a projected outline are left to the rasteriser.
constexpr double kMargin = 2.5;

struct TPoint2 {
    double X;
    double Y;
};

bool IsBackground(const TPixel& APixel) {
    return APixel[0] >= 247 && APixel[1] <= 8 && APixel[2] >= 247;
}

std::string Describe(const TPixel& APixel) {
    std::ostringstream out;
    out << "(" << APixel[0] << ", " << APixel[1] << ", " << APixel[2] << ")";
    return out.str();
}

double Cross(const TPoint2& O, const TPoint2& A, const TPoint2& B) {
    return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X);
}

/// Counter-clockwise convex hull (monotone chain).
std::vector<TPoint2> ConvexHull(std::vector<TPoint2> APoints) {
    std::sort(APoints.begin(), APoints.end(),
              [](const TPoint2& A, const TPoint2& B) { return A.X < B.X || (A.X == B.X && A.Y < B.Y); });
    std::vector<TPoint2> hull(2 * APoints.size());
    size_t k = 0;
    for (size_t i = 0; i < APoints.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], APoints[i]) <= 0)
            --k;
        hull[k++] = APoints[i];
    }
    for (size_t i = APoints.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], APoints[i]) <= 0)
            --k;
        hull[k++] = APoints[i];
    }
    hull.resize(k - 1);
    return hull;
}

/// Distance from AP to the border of a counter-clockwise convex polygon: positive inside; outside,
/// a negative value no larger in size than the true distance.
double SignedDistance(const std::vector<TPoint2>& AHull, const TPoint2& AP) {
    double result = 1e9;
    for (size_t i = 0; i < AHull.size(); ++i) {
        const TPoint2& a = AHull[i];
        const TPoint2& b = AHull[(i + 1) % AHull.size()];
        result = std::min(result, Cross(a, b, AP) / std::hypot(b.X - a.X, b.Y - a.Y));
    }
    return result;
}

double SegmentDistance(const TPoint2& AP, const TPoint2& A, const TPoint2& B) {
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double t = std::clamp(((AP.X - A.X) * dx + (AP.Y - A.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(AP.X - (A.X + t * dx), AP.Y - (A.Y + t * dy));
}

/// Where a shape must show, in eye space: inside the convex hull of Solid, except where a pixel sees
/// through the hull of every point set of Holes (the hollow of a ring, open at both ends).
struct TOutline {
    std::vector<TFloat4> Solid;
    std::vector<std::vector<TFloat4>> Holes;
};

/// A camera at the given place looking at one primitive alone, with an omni light beside it; every
/// rendered frame is read back with the projection and view it was drawn with.
class PrimitiveScene : public testing::ViewerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeForm(kSize, kSize));
        MakeViewer(kBackground);
        MakeScene();
        Light = new TGLLightSource(nullptr);
        Light->SetLightStyle(TLightStyle::lsOmni);
        Scene->ObjectRoot()->AppendChild(Light);
        Viewer->PostRender() = [this](TObject*) {
            Frame = testing::ReadBackBuffer(Viewer->Width(), Viewer->Height());
            Projection = Viewer->Buffer().ProjectionMatrixCopy();
            View = *Viewer->Buffer().ModelViewMatrixCopy();
            ++Frames;
        };
        ASSERT_NO_FATAL_FAILURE(ShowUntil([this] { return Frames > 0; }));
        ASSERT_EQ(Frame.Width, kSize);
        ASSERT_EQ(Frame.Height, kSize);
    }

    template <class T>
    T* Add(T* ANode) {
        Scene->ObjectRoot()->AppendChild(ANode);
        Camera->SetTargetObject(ANode);
        Node = ANode;
        return ANode;
    }

    /// Draws one frame with the camera at ACamera looking at the node, the light a little above it.
    void Render(const TFloat3& ACamera) {
        Camera->Position()->SetPoint3(ACamera.X, ACamera.Y, ACamera.Z);
        Light->Position()->SetPoint3(ACamera.X + 0.5f, ACamera.Y + 1.5f, ACamera.Z);
        const int before = Frames;
        Viewer->Buffer().RenderFrame();
        ASSERT_EQ(Frames, before + 1);
    }

    /// A point of the node's own frame in eye space.
    TFloat4 ToEye(float AX, float AY, float AZ) {
        return Float4Transform(Float4Transform(TFloat4{AX, AY, AZ, 1}, Node->WorldMatrix()), View);
    }
    TFloat4 DirectionToEye(float AX, float AY, float AZ) {
        return Float4Transform(Float4Transform(TFloat4{AX, AY, AZ, 0}, Node->WorldMatrix()), View);
    }
    /// Window coordinates (pixel centres at half units) of an eye-space point.
    TPoint2 ToWindow(const TFloat4& AEye) const {
        const TFloat4 clip = Float4Transform(AEye, Projection);
        return {(clip.X / clip.W + 1) * kSize / 2, (clip.Y / clip.W + 1) * kSize / 2};
    }
    std::vector<TPoint2> ProjectedHull(const std::vector<TFloat4>& APoints) const {
        std::vector<TPoint2> projected;
        for (const TFloat4& p : APoints)
            projected.push_back(ToWindow(p));
        return ConvexHull(projected);
    }

    TGLLightSource* Light = nullptr;
    TGLBaseSceneObject* Node = nullptr;
    int Frames = 0;
    TFrame Frame;
    TFloat4x4 Projection{};
    TFloat4x4 View{};
};

/// A point of the node's own frame to eye space.
using TToEye = std::function<TFloat4(float, float, float)>;

struct PrimitiveCase {
    const char* Name;
    std::function<TGLBaseSceneObject*()> Make;
    TFloat3 Camera;
    std::function<TOutline(const TToEye& AToEye)> Outline;
    bool Lit; // lit grey by the light; false when the primitive sends no normal of its own
};

void PrintTo(const PrimitiveCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

/// A circle of the node's XZ plane at height AY, around its Y axis.
std::vector<TFloat4> Circle(const TToEye& AToEye, float ARadius, float AY) {
    std::vector<TFloat4> points;
    for (int i = 0; i < 180; ++i) {
        const double a = 2 * kPi * i / 180;
        points.push_back(
            AToEye(ARadius * static_cast<float>(std::sin(a)), AY, ARadius * static_cast<float>(std::cos(a))));
    }
    return points;
}

class PrimitiveCoverage : public PrimitiveScene, public ::testing::WithParamInterface<PrimitiveCase> {};

TEST_P(PrimitiveCoverage, LitShapeCoversItsProjectedOutlineAndNothingElse) {
    const PrimitiveCase& param = GetParam();
    Add(param.Make());
    Render(param.Camera);

    const TOutline outline =
        param.Outline([this](float AX, float AY, float AZ) { return ToEye(AX, AY, AZ); });
    const std::vector<TPoint2> solid = ProjectedHull(outline.Solid);
    std::vector<std::vector<TPoint2>> holes;
    for (const auto& hole : outline.Holes)
        holes.push_back(ProjectedHull(hole));

    int inside = 0, outside = 0, lit = 0, holePixels = 0;
    std::vector<std::string> faults;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const TPoint2 centre{x + 0.5, y + 0.5};
            double d = SignedDistance(solid, centre);
            if (!holes.empty()) {
                double throughHole = 1e9;
                for (const auto& hole : holes)
                    throughHole = std::min(throughHole, SignedDistance(hole, centre));
                holePixels += throughHole > kMargin && d > kMargin;
                d = std::min(d, -throughHole);
            }
            const TPixel p = Frame.At(x, y);
            if (d > kMargin) {
                ++inside;
                lit += p[0] + p[1] + p[2] > 3 * 50;
                if (IsBackground(p) && faults.size() < 5)
                    faults.push_back("uncovered " + std::to_string(x) + "," + std::to_string(y));
            } else if (d < -kMargin) {
                ++outside;
                if (!IsBackground(p) && faults.size() < 5)
                    faults.push_back("drawn outside " + std::to_string(x) + "," + std::to_string(y) + " " +
                                     Describe(p));
            }
        }
    // The cases are placed so that the shape fills a good part of the frame and leaves room around it.
    ASSERT_GT(inside, 800);
    ASSERT_GT(outside, 3000);
    if (!outline.Holes.empty()) {
        EXPECT_GT(holePixels, 100) << "the camera sees through the ring";
    }
    std::string all;
    for (const std::string& fault : faults)
        all += fault + "; ";
    EXPECT_TRUE(faults.empty()) << all;
    if (param.Lit) {
        EXPECT_GT(lit, inside * 9 / 10) << "the light reaches the faces the camera sees";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Objects, PrimitiveCoverage,
    ::testing::Values(
        PrimitiveCase{"Cube",
                      [] {
                          auto* cube = new TCube(nullptr);
                          cube->SetCubeWidth(1.2f);
                          cube->SetCubeHeight(2);
                          cube->SetCubeDepth(0.8f);
                          cube->SetTurnAngle(20);
                          return cube;
                      },
                      {7, 5, 12},
                      [](const TToEye& AToEye) {
                          TOutline outline;
                          for (float x : {-0.6f, 0.6f})
                              for (float y : {-1.0f, 1.0f})
                                  for (float z : {-0.4f, 0.4f})
                                      outline.Solid.push_back(AToEye(x, y, z));
                          return outline;
                      },
                      true},
        PrimitiveCase{"Sphere",
                      [] {
                          auto* sphere = new TSphere(nullptr);
                          sphere->SetRadius(1.3f);
                          sphere->SetSlices(24);
                          sphere->SetStacks(24);
                          return sphere;
                      },
                      {2.5f, 5, 12},
                      [](const TToEye& AToEye) {
                          TOutline outline;
                          for (int latitude = -90; latitude <= 90; latitude += 5) {
                              const double phi = latitude * kPi / 180;
                              const std::vector<TFloat4> ring =
                                  Circle(AToEye, 1.3f * static_cast<float>(std::cos(phi)),
                                         1.3f * static_cast<float>(std::sin(phi)));
                              outline.Solid.insert(outline.Solid.end(), ring.begin(), ring.end());
                          }
                          return outline;
                      },
                      true},
        PrimitiveCase{"AnnulusSeenThroughItsHollow",
                      [] {
                          auto* annulus = new TAnnulus(nullptr);
                          annulus->SetBottomRadius(1.6f);
                          annulus->SetTopRadius(1.6f);
                          annulus->SetBottomInnerRadius(1.1f);
                          annulus->SetTopInnerRadius(1.1f);
                          annulus->SetHeight(0.5f);
                          annulus->SetSlices(64);
                          annulus->SetPitchAngle(70); // its axis, the node's Y, tilted towards the camera
                          return annulus;
                      },
                      {1.2f, 2, 12},
                      [](const TToEye& AToEye) {
                          TOutline outline;
                          for (float y : {-0.25f, 0.25f}) {
                              const std::vector<TFloat4> rim = Circle(AToEye, 1.6f, y);
                              outline.Solid.insert(outline.Solid.end(), rim.begin(), rim.end());
                              outline.Holes.push_back(Circle(AToEye, 1.1f, y));
                          }
                          return outline;
                      },
                      true},
        PrimitiveCase{"SpriteFacingAnOffAxisCamera",
                      [] {
                          auto* sprite = new TSprite(nullptr);
                          sprite->SetWidth(2.6f);
                          sprite->SetHeight(1.4f);
                          sprite->Position()->SetPoint3(0.2f, -0.1f, 0);
                          return sprite;
                      },
                      {7, 6, 7},
                      [](const TToEye& AToEye) {
                          // A 2.6 x 1.4 rectangle parallel to the screen, centred on the node.
                          const TFloat4 centre = AToEye(0, 0, 0);
                          TOutline outline;
                          for (float dx : {-1.3f, 1.3f})
                              for (float dy : {-0.7f, 0.7f})
                                  outline.Solid.push_back({centre.X + dx, centre.Y + dy, centre.Z, 1});
                          return outline;
                      },
                      false}),
    [](const ::testing::TestParamInfo<PrimitiveCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(PrimitiveScene, DummyCubeWireframeLiesOnItsTwelveProjectedEdges) {
    auto* dummy = Add(new TDummyCube(nullptr));
    dummy->SetCubeSize(2);
    TGLColor red(nullptr);
    red.InitColor(TFloat4{1, 0, 0, 1});
    dummy->SetEdgeColor(&red);
    dummy->SetVisibleAtRunTime(true);
    Render({6, 4.5f, 9});

    std::vector<std::pair<TPoint2, TPoint2>> edges;
    for (int axis = 0; axis < 3; ++axis)
        for (float a : {-1.0f, 1.0f})
            for (float b : {-1.0f, 1.0f}) {
                float from[3], to[3];
                from[axis] = -1;
                to[axis] = 1;
                from[(axis + 1) % 3] = to[(axis + 1) % 3] = a;
                from[(axis + 2) % 3] = to[(axis + 2) % 3] = b;
                edges.emplace_back(ToWindow(ToEye(from[0], from[1], from[2])),
                                   ToWindow(ToEye(to[0], to[1], to[2])));
            }

    // Nothing is drawn away from the edges: the faces stay empty.
    int drawn = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const TPixel p = Frame.At(x, y);
            if (IsBackground(p))
                continue;
            ++drawn;
            double nearest = 1e9;
            for (const auto& edge : edges)
                nearest = std::min(nearest, SegmentDistance({x + 0.5, y + 0.5}, edge.first, edge.second));
            EXPECT_LT(nearest, kMargin) << x << "," << y << " " << Describe(p);
        }
    EXPECT_GT(drawn, 100);

    // Every edge shows in the edge colour along its length (the stipple leaves gaps).
    for (size_t i = 0; i < edges.size(); ++i) {
        const auto& [a, b] = edges[i];
        const int samples = static_cast<int>(std::hypot(b.X - a.X, b.Y - a.Y));
        int hits = 0, count = 0;
        for (int s = samples / 8; s <= samples - samples / 8; ++s, ++count) {
            const double t = static_cast<double>(s) / samples;
            const int cx = static_cast<int>(a.X + t * (b.X - a.X)),
                      cy = static_cast<int>(a.Y + t * (b.Y - a.Y));
            bool hit = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (Frame.Contains(cx + dx, cy + dy)) {
                        const TPixel p = Frame.At(cx + dx, cy + dy);
                        hit = hit || (p[0] > 128 && p[1] < 64);
                    }
            hits += hit;
        }
        EXPECT_GT(hits * 10, count * 4) << "edge " << i << ": " << hits << " of " << count;
    }
}

// The picture's quadrants in counter-clockwise order on the screen, starting top left.
constexpr uint32_t kQuadrantCycle[4] = {0xFF0000, 0x0000FF, 0xFFFF00, 0x00FF00};

int QuadrantOf(const TPixel& APixel) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = kQuadrantCycle[i];
        const int expected[3] = {int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)};
        if (std::abs(APixel[0] - expected[0]) <= 40 && std::abs(APixel[1] - expected[1]) <= 40 &&
            std::abs(APixel[2] - expected[2]) <= 40)
            return i;
    }
    return -1;
}

TEST_F(PrimitiveScene, TexturedCubeShowsThePictureUnmirroredOnEveryFace) {
    auto* cube = Add(new TCube(nullptr));
    const float half[3] = {0.7f, 0.9f, 0.6f};
    cube->SetCubeWidth(2 * half[0]);
    cube->SetCubeHeight(2 * half[1]);
    cube->SetCubeDepth(2 * half[2]);
    TGLTexture* texture = cube->Material()->Texture();
    dynamic_cast<TGLPersistentImage*>(texture->Image())
        ->Picture()
        ->ReadData(test::PictureData("TBitmap", test::MakeBmp({16, 16, 24, false, {}, [](int x, int y) {
                                                                   return test::QuadrantPixel(x, y, 16, 16);
                                                               }})));
    texture->SetMagFilter(TGLMagFilter::maNearest);
    texture->SetMinFilter(TGLMinFilter::miLinear);
    texture->SetTextureMode(TGLTextureMode::tmReplace);
    texture->SetDisabled(false);

    // Two opposite views between them see all six faces, three each.
    const char* const names[6] = {"right", "left", "top", "bottom", "front", "back"};
    bool seen[6] = {};
    for (const TFloat3& eye : {TFloat3{7, 6, 8}, TFloat3{-7, -6, -8}}) {
        SCOPED_TRACE(::testing::Message() << "camera at " << eye.X << ", " << eye.Y << ", " << eye.Z);
        Render(eye);
        int visible = 0;
        for (int face = 0; face < 6; ++face) {
            // Face of outward normal sign * axis; u, v span it with u x v = axis.
            const int axis = face / 2;
            const float sign = face % 2 ? -1.0f : 1.0f;
            float normal[3] = {0, 0, 0};
            normal[axis] = sign;
            float centre[3] = {0, 0, 0};
            centre[axis] = sign * half[axis];
            const TFloat4 centreEye = ToEye(centre[0], centre[1], centre[2]);
            const TFloat4 normalEye = DirectionToEye(normal[0], normal[1], normal[2]);
            const double facing =
                -(normalEye.X * centreEye.X + normalEye.Y * centreEye.Y + normalEye.Z * centreEye.Z) /
                std::sqrt(centreEye.X * centreEye.X + centreEye.Y * centreEye.Y + centreEye.Z * centreEye.Z);
            if (facing < 0.3)
                continue;
            ++visible;
            seen[face] = true;
            // Points 70% of the way from the face centre to its corners, counter-clockwise seen from
            // outside: each lies deep in the quadrant of the picture its corner carries.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const float steps[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
            int quadrants[4];
            std::string colours;
            for (int k = 0; k < 4; ++k) {
                const int corner = sign > 0 ? k : 3 - k;
                float p[3];
                p[axis] = centre[axis];
                p[u] = 0.7f * steps[corner][0] * half[u];
                p[w] = 0.7f * steps[corner][1] * half[w];
                const TPoint2 at = ToWindow(ToEye(p[0], p[1], p[2]));
                const TPixel pixel = Frame.At(static_cast<int>(at.X), static_cast<int>(at.Y));
                quadrants[k] = QuadrantOf(pixel);
                colours += Describe(pixel) + " ";
            }
            SCOPED_TRACE(::testing::Message() << names[face] << " face: " << colours);
            for (int k = 0; k < 4; ++k)
                ASSERT_GE(quadrants[k], 0) << "a colour of the picture";
            // Counter-clockwise on the face is counter-clockwise in the picture unless it is mirrored.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(quadrants[(k + 1) % 4], (quadrants[k] + 1) % 4);
        }
        EXPECT_EQ(visible, 3);
    }
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(seen[face]) << names[face];
}

} // namespace
} // namespace vorlgl
