// The state the recorder tracks besides the matrices: capabilities, the queries answered from them,
// and the names (lists, textures, GLU objects) handed out.
#include "gl_recorder.h"
#include "gl_recorder_entries.h"
#include "gl_recorder_matrices.h"

#include <cmath>

namespace vorlgl {

namespace {

// Separates capabilities that are known to be off from names the recorder knows nothing about.
// QueryValues answers 0 or 1 for the former and fails for the latter.
bool IsTrackedCapability(GLenum APname) {
    switch (APname) {
    case GL_ALPHA_TEST:
    case GL_AUTO_NORMAL:
    case GL_BLEND:
    case GL_COLOR_MATERIAL:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_FOG:
    case GL_LIGHTING:
    case GL_LINE_SMOOTH:
    case GL_LINE_STIPPLE:
    case GL_COLOR_LOGIC_OP:
    case GL_INDEX_LOGIC_OP:
    case GL_NORMALIZE:
    case GL_POINT_SMOOTH:
    case GL_POLYGON_SMOOTH:
    case GL_POLYGON_STIPPLE:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q:
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_TEXTURE_COORD_ARRAY:
    case GL_MULTISAMPLE_ARB:
        return true;
    default:
        // OpenGL numbers lights and clip planes consecutively, so a range check covers them.
        return (APname >= GL_LIGHT0 && APname <= GL_LIGHT7) ||
               (APname >= GL_CLIP_PLANE0 && APname <= GL_CLIP_PLANE5);
    }
}

} // namespace

using namespace recording;

GLuint TGLRecorder::BoundTexture(GLenum ATarget) const {
    auto it = FBindings.find(ATarget);
    // Texture 0 is OpenGL's default binding, so a target that was never bound reports 0.
    return it == FBindings.end() ? 0 : it->second;
}

bool TGLRecorder::QueryValues(GLenum APname, std::vector<double>& AValues) const {
    // Configured values come first and so override the tracked state: a test that sets GL_VIEWPORT
    // in FValues gets that back even after a glViewport call.
    auto it = FValues.find(APname);
    if (it != FValues.end()) {
        AValues = it->second;
        return true;
    }
    // Copies the top matrix as 16 values in column-major order; it returns true so that the cases
    // below can pass its result straight on.
    auto matrix = [&](GLenum AMode) {
        const TMatrix m = Matrix(AMode);
        AValues.assign(m.begin(), m.end());
        return true;
    };
    switch (APname) {
    case GL_MODELVIEW_MATRIX:
        return matrix(GL_MODELVIEW);
    case GL_PROJECTION_MATRIX:
        return matrix(GL_PROJECTION);
    case GL_TEXTURE_MATRIX:
        return matrix(GL_TEXTURE);
    case GL_MODELVIEW_STACK_DEPTH:
        // A mode that was never used still has depth 1, since a stack always holds at least one
        // matrix.
        AValues = {double(MatrixDepth(GL_MODELVIEW))};
        return true;
    case GL_PROJECTION_STACK_DEPTH:
        AValues = {double(MatrixDepth(GL_PROJECTION))};
        return true;
    case GL_TEXTURE_STACK_DEPTH:
        AValues = {double(MatrixDepth(GL_TEXTURE))};
        return true;
    case GL_MATRIX_MODE:
        AValues = {double(FMatrixMode)};
        return true;
    case GL_VIEWPORT:
        AValues.assign(FViewport.begin(), FViewport.end());
        return true;
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        AValues = {double(Alignment(APname))};
        return true;
    case GL_TEXTURE_BINDING_1D:
        AValues = {double(BoundTexture(GL_TEXTURE_1D))};
        return true;
    case GL_TEXTURE_BINDING_2D:
        AValues = {double(BoundTexture(GL_TEXTURE_2D))};
        return true;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARB:
        AValues = {double(BoundTexture(GL_TEXTURE_CUBE_MAP))};
        return true;
    default:
        if (IsTrackedCapability(APname)) {
            AValues = {IsEnabled(APname) ? 1.0 : 0.0};
            return true;
        }
        // AValues is left untouched here, so the caller has to supply its own fallback.
        return false;
    }
}

// Capabilities and the glGet*v queries, answered from the configured values or the tracked state.
bool TGLRecorder::HandleCapability(int AEntry, TGLCall& ACall, TResult& AResult) {
    std::vector<TGLArg>& args = ACall.Args;
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    auto out = [&](size_t i) { return const_cast<void*>(args[i].Pointer); };
    switch (AEntry) {
    case id_glEnable:
    // Server capabilities and client arrays share the one set FEnabled; their enum values differ,
    // so they don't collide.
    case id_glEnableClientState:
        FEnabled.insert(uns(0));
        break;
    case id_glDisable:
    case id_glDisableClientState:
        FEnabled.erase(uns(0));
        break;
    case id_glIsEnabled:
        AResult.Number = IsEnabled(uns(0)) ? GL_TRUE : GL_FALSE;
        break;

    case id_glGetBooleanv:
    case id_glGetIntegerv:
    case id_glGetFloatv:
    case id_glGetDoublev: {
        std::vector<double> values;
        if (!QueryValues(uns(0), values))
            values = {0}; // unknown to the recorder: one zero, never more than the caller may hold
        void* target = out(1);
        // Without a destination there is nothing to write, and the query has no effect.
        if (!target)
            break;
        // The caller's buffer must have room for all the values of the name it asks for, such as
        // 16 for a matrix or 4 for the viewport. Integer queries round to the nearest whole
        // number, so 2.6 becomes 3 rather than 2, and boolean queries turn whatever isn't zero
        // into GL_TRUE.
        for (size_t i = 0; i < values.size(); ++i) {
            if (AEntry == id_glGetBooleanv)
                static_cast<GLboolean*>(target)[i] = values[i] != 0 ? GL_TRUE : GL_FALSE;
            else if (AEntry == id_glGetIntegerv)
                static_cast<GLint*>(target)[i] = static_cast<GLint>(std::llround(values[i]));
            else if (AEntry == id_glGetFloatv)
                static_cast<GLfloat*>(target)[i] = static_cast<GLfloat>(values[i]);
            else
                static_cast<GLdouble*>(target)[i] = values[i];
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// Display lists, texture names and GLU objects handed out and taken back.
bool TGLRecorder::HandleName(int AEntry, TGLCall& ACall, TResult& AResult) {
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    auto out = [&](size_t i) { return const_cast<void*>(args[i].Pointer); };
    switch (AEntry) {
    case id_glGenLists: {
        const long range = static_cast<long>(num(0));
        // For a range of zero or less no names are reserved and AResult is left as it came in.
        if (range > 0) {
            // The first name must be taken before the loop advances FNextList. With FNextList at 5
            // and a range of 3, the call returns 5, registers 5, 6 and 7, and leaves 8 for the
            // next call.
            AResult.Number = FNextList;
            for (long i = 0; i < range; ++i)
                FLists.insert(FNextList++);
        }
        break;
    }
    case id_glDeleteLists:
        // The arguments are the first name and a count; erasing a name that isn't in the set does
        // nothing.
        for (long i = 0; i < static_cast<long>(num(1)); ++i)
            FLists.erase(static_cast<GLuint>(num(0) + i));
        break;
    case id_glIsList:
        AResult.Number = FLists.count(uns(0)) ? GL_TRUE : GL_FALSE;
        break;
    case id_glGenTextures: {
        auto* names = static_cast<GLuint*>(out(1));
        const long n = static_cast<long>(num(0));
        // A null names array ends the loop at once and uses up no names. Otherwise a name counts
        // as a texture as soon as it is generated, before its first bind.
        for (long i = 0; names && i < n; ++i) {
            names[i] = FNextTexture++;
            FTextures.insert(names[i]);
            // The names are outputs, so they are added to the recorded argument here, once they
            // are known.
            args[1].Values.push_back(names[i]);
        }
        args[1].HasValues = names != nullptr;
        break;
    }
    case id_glDeleteTextures:
        // Reads the names from the values recorded for the call rather than from the caller's
        // pointer.
        for (double name : args[1].Values) {
            FTextures.erase(static_cast<GLuint>(name));
            // As in OpenGL, deleting a bound texture puts its targets back to texture 0. Otherwise
            // BoundTexture would keep reporting a deleted name.
            for (auto& binding : FBindings)
                if (binding.second == name)
                    binding.second = 0;
        }
        break;
    case id_glIsTexture:
        AResult.Number = FTextures.count(uns(0)) ? GL_TRUE : GL_FALSE;
        break;
    case id_glBindTexture:
        FBindings[uns(0)] = uns(1);
        // Binding 0 only unbinds, so 0 never becomes a texture name. Another name is registered
        // even if glGenTextures didn't hand it out, because binding creates the texture.
        if (uns(1) != 0)
            FTextures.insert(uns(1));
        break;
    case id_glAreTexturesResident:
        // All textures are reported as resident, both in the optional array and in the return
        // value.
        if (auto* residences = static_cast<GLboolean*>(out(2)))
            for (long i = 0; i < static_cast<long>(num(0)); ++i)
                residences[i] = GL_TRUE;
        AResult.Number = GL_TRUE;
        break;
    case id_gluNewQuadric:
    case id_gluNewTess:
    case id_gluNewNurbsRenderer: {
        // The object is just storage that gives the caller a distinct non-null pointer.
        // FGluObjectStore owns it, while FGluObjects lists the pointers still in use.
        FGluObjectStore.emplace_back();
        void* object = FGluObjectStore.back().data();
        FGluObjects.insert(object);
        AResult.Pointer = object;
        break;
    }
    case id_gluDeleteQuadric:
    case id_gluDeleteTess:
    case id_gluDeleteNurbsRenderer:
        // Only the entry in the set of live objects goes away; the storage stays in
        // FGluObjectStore.
        FGluObjects.erase(args[0].Pointer);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace vorlgl
