// The OpenGL error helpers shared by the context, frame and texture code.
#include "gl/gl_api.h"

#include "base/exceptions.h"

namespace vorlgl {

void CheckGLError() {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR)
        return;
    // Drain what else is pending, bounded: a lost context may report errors for ever.
    for (int reads = 0; reads < 7; ++reads)
        if (glGetError() == GL_NO_ERROR)
            break;
    const GLubyte* text = gluErrorString ? gluErrorString(first) : nullptr;
    if (text)
        throw EOpenGLError(reinterpret_cast<const char*>(text));
    // GLU has no text for codes it does not know; the code itself is the best message then.
    throw EOpenGLError(Format("OpenGL error 0x%.4X", first));
}

void ClearGLErrors(int AMaxReads) {
    for (int reads = 0; reads < AMaxReads; ++reads)
        if (glGetError() == GL_NO_ERROR)
            break;
}

} // namespace vorlgl
