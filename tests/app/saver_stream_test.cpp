// The saver's own scene drawn frame by frame into the recording table: every OpenGL call of its first
// frames (after the context is made), with a digest of each uploaded image, against a stored copy. The
// body of a display list being compiled (the sphere's alone is a quarter of a million calls) is stored as
// its call count and digest; a failure writes the whole stream out.
// Reorganising the engine must not change one call. A change that means to alter the stream rewrites the
// copy with VORLGL_UPDATE_STREAM=1, and the copy's diff shows in review what the change did.

#include "base/vector_geometry.h"
#include "render/scene_buffer.h"
#include "support/bench_scene.h"
#include "support/gl_recorder.h"
#include "timing/cadencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

constexpr int cFrames = 4;

// 64-bit FNV-1a: enough to tell two uploads apart.
uint64_t Digest(const void* AData, size_t ASize) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < ASize; ++i)
        hash = (hash ^ static_cast<const uint8_t*>(AData)[i]) * 1099511628211ull;
    return hash;
}

std::string Line(const TGLCall& ACall) {
    std::string line = ACall.Text;
    if (!ACall.Pixels.empty()) {
        char digest[64];
        std::snprintf(digest, sizeof digest, " pixels %zu fnv %016llx", ACall.Pixels.size(),
                      static_cast<unsigned long long>(Digest(ACall.Pixels.data(), ACall.Pixels.size())));
        line += digest;
    }
    return line;
}

// The stream, one line per call; with ACollapseLists each list body becomes one summary line.
std::string RecordSaverStream(bool ACollapseLists) {
    SetEngineRandomSeed(0);
    TBenchScene scene(320, 256);
    TGLRecorder gl;
    std::ostringstream out;
    for (int frame = 0; frame < cFrames; ++frame) {
        if (frame > 0) {
            // One tick message: 20 ms of real time, the second cadencer's step, then the first's.
            scene.Step(0.02);
            scene.Cadencer2().Advance();
            scene.Cadencer1().Advance();
        }
        gl.ClearLog();
        scene.Buffer().RenderFrame();
        out << "# frame " << frame << '\n';
        bool inList = false;
        size_t listCalls = 0;
        uint64_t listDigest = 0;
        for (const TGLCall& call : gl.Calls()) {
            const std::string line = Line(call);
            if (inList && call.Name != "glEndList") {
                ++listCalls;
                listDigest = (listDigest ^ Digest(line.data(), line.size())) * 1099511628211ull;
                continue;
            }
            if (inList) {
                char summary[80];
                std::snprintf(summary, sizeof summary, "  (list body: %zu calls, fnv %016llx)\n", listCalls,
                              static_cast<unsigned long long>(listDigest));
                out << summary;
                inList = false;
            }
            out << line << '\n';
            if (ACollapseLists && call.Name == "glNewList") {
                inList = true;
                listCalls = 0;
                listDigest = 14695981039346656037ull;
            }
        }
    }
    return out.str();
}

std::vector<std::string> Lines(const std::string& AText) {
    std::vector<std::string> lines;
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SaverStream, FirstFramesMatchTheStoredStream) {
    const std::string actual = RecordSaverStream(true);

    const char* update = std::getenv("VORLGL_UPDATE_STREAM");
    if (update && std::string(update) == "1") {
        std::ofstream(VORLGL_STREAM_FILE, std::ios::binary) << actual;
        GTEST_SKIP() << "rewrote " << VORLGL_STREAM_FILE;
    }

    std::ifstream stored(VORLGL_STREAM_FILE, std::ios::binary);
    ASSERT_TRUE(stored) << "no stored stream at " << VORLGL_STREAM_FILE;
    std::stringstream expected;
    expected << stored.rdbuf();
    if (actual == expected.str())
        return;

    const std::string actualPath = "saver_stream.actual.txt";
    std::ofstream(actualPath, std::ios::binary) << RecordSaverStream(false);
    const std::vector<std::string> want = Lines(expected.str());
    const std::vector<std::string> got = Lines(actual);
    size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    ADD_FAILURE() << "the OpenGL call stream differs from " << VORLGL_STREAM_FILE << " at line " << line + 1
                  << "\n  stored: " << (line < want.size() ? want[line] : "(end)")
                  << "\n  now:    " << (line < got.size() ? got[line] : "(end)") << "\n(" << want.size()
                  << " lines stored, " << got.size() << " now; the whole stream, list bodies included, is in"
                  << " build/tests/" << actualPath << ")";
}

} // namespace
} // namespace vorlgl
