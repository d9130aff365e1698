#!/usr/bin/env python3
"""Regenerates the OpenGL entry-point list and the recorder's enum-name list.

Reads the system's <GL/gl.h> and <GL/glu.h> (Mesa) and writes:
  src/gl/gl_entry_points.h          the X-macro list of every entry point of the table
  tests/support/gl_enum_names.inc   the GLenum names the recorder prints symbolically

Each entry is X(Group, Name, Kinds). Kinds holds one letter per parameter, which the recorder uses to
print arguments; the recorder checks every letter against the C++ parameter type at compile time.
  e GLenum   m primitive mode   a blend factor or stencil operation   b GLbitfield   x bitfield in hex
  o GLboolean   i signed integer   u unsigned integer   f float   d double   S string
  F D I U  pointer to float, double, signed or unsigned integers (values printed when the count is known)
  P  any other pointer (printed as ptr or null)
Usage: scripts/gen_gl_lists.py [repo root]
"""
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
GL_H = Path("/usr/include/GL/gl.h").read_text()
GLU_H = Path("/usr/include/GL/glu.h").read_text()

PROTO = re.compile(r"GLAPI\s+(.+?)\s*GLAPIENTRY\s+(\w+)\s*\((.*?)\)\s*;", re.S)

# Extension entry points whose prototypes gl.h (without glext.h) does not declare.
OWN_EXTENSIONS = """
void glLoadTransposeMatrixfARB(const GLfloat *m);
void glLoadTransposeMatrixdARB(const GLdouble *m);
void glMultTransposeMatrixfARB(const GLfloat *m);
void glMultTransposeMatrixdARB(const GLdouble *m);
void glCompressedTexImage3DARB(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, const void *data);
void glCompressedTexImage2DARB(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data);
void glCompressedTexImage1DARB(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize, const void *data);
void glCompressedTexSubImage3DARB(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize, const void *data);
void glCompressedTexSubImage2DARB(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void *data);
void glCompressedTexSubImage1DARB(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize, const void *data);
void glGetCompressedTexImageARB(GLenum target, GLint level, void *img);
void glSampleCoverageARB(GLfloat value, GLboolean invert);
void glLockArraysEXT(GLint first, GLsizei count);
void glUnlockArraysEXT(void);
void glBlendColorEXT(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glBlendEquationEXT(GLenum mode);
void glPolygonOffsetEXT(GLfloat factor, GLfloat bias);
void glPointParameterfEXT(GLenum pname, GLfloat param);
void glPointParameterfvEXT(GLenum pname, const GLfloat *params);
void glPointParameterfARB(GLenum pname, GLfloat param);
void glPointParameterfvARB(GLenum pname, const GLfloat *params);
void glSecondaryColor3fEXT(GLfloat red, GLfloat green, GLfloat blue);
void glSecondaryColor3fvEXT(const GLfloat *v);
void glSecondaryColor3ubEXT(GLubyte red, GLubyte green, GLubyte blue);
void glSecondaryColor3ubvEXT(const GLubyte *v);
void glSecondaryColorPointerEXT(GLint size, GLenum type, GLsizei stride, const void *pointer);
void glFogCoordfEXT(GLfloat coord);
void glFogCoordfvEXT(const GLfloat *coord);
void glFogCoorddEXT(GLdouble coord);
void glFogCoorddvEXT(const GLdouble *coord);
void glFogCoordPointerEXT(GLenum type, GLsizei stride, const void *pointer);
void glTexImage3DEXT(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels);
void glTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels);
void glDrawRangeElementsEXT(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices);
void glMultiDrawArraysEXT(GLenum mode, const GLint *first, const GLsizei *count, GLsizei primcount);
void glAddSwapHintRectWIN(GLint x, GLint y, GLsizei width, GLsizei height);
"""

# Core entries that no header may declare for the engine: the lookup libGL exports for extensions.
OWN_CORE = """
TGLProcAddress glXGetProcAddressARB(const GLubyte *procName);
"""

# Window-system extension slots, filled by the platform layer (GLX) or by the recorder.
OWN_WINDOW_SYSTEM = """
const char *wglGetExtensionsStringARB(void);
int wglSwapIntervalEXT(int interval);
int wglGetSwapIntervalEXT(void);
"""

# Parameters whose letter is not the one their type gives.
OVERRIDES = {
    ("glBegin", "mode"): "m",
    ("glDrawArrays", "mode"): "m",
    ("glDrawElements", "mode"): "m",
    ("glDrawRangeElements", "mode"): "m",
    ("glDrawRangeElementsEXT", "mode"): "m",
    ("glMultiDrawArraysEXT", "mode"): "m",
    ("glBlendFunc", "sfactor"): "a",
    ("glBlendFunc", "dfactor"): "a",
    ("glStencilOp", "fail"): "a",
    ("glStencilOp", "zfail"): "a",
    ("glStencilOp", "zpass"): "a",
    ("glPushClientAttrib", "mask"): "x",
    ("gluPickMatrix", "viewport"): "I",
    ("gluTessVertex", "location"): "D",
    ("gluCheckExtension", "extName"): "S",
    ("gluCheckExtension", "extString"): "S",
    ("glXGetProcAddressARB", "procName"): "S",
}

SCALARS = {
    "GLenum": "e", "GLbitfield": "b", "GLboolean": "o",
    "GLint": "i", "GLsizei": "i", "GLshort": "i", "GLbyte": "i", "int": "i",
    "GLuint": "u", "GLushort": "u", "GLubyte": "u",
    "GLfloat": "f", "GLclampf": "f", "GLdouble": "d", "GLclampd": "d",
}
POINTEES = {
    "GLfloat": "F", "GLclampf": "F", "GLdouble": "D", "GLclampd": "D",
    "GLint": "I", "GLsizei": "I", "GLshort": "I", "GLbyte": "I",
    "GLuint": "U", "GLushort": "U", "GLubyte": "U", "GLboolean": "U",
}


def kinds(name, params):
    params = " ".join(params.split())
    if params in ("", "void"):
        return ""
    out = []
    for p in params.split(","):
        p = p.strip()
        m = re.match(r"(.*?)(\w+)\s*(\[\d*\])?$", p)
        ptype, pname = m.group(1).strip(), m.group(2)
        if m.group(3):
            ptype += "*"
        key = (name, pname)
        if key in OVERRIDES:
            out.append(OVERRIDES[key])
            continue
        if "*" in ptype or ptype == "_GLUfuncptr":
            const = ptype.startswith("const")
            base = ptype.replace("const", "").replace("*", "").strip()
            out.append(POINTEES.get(base, "P") if const else "P")
        else:
            if ptype not in SCALARS:
                sys.exit(f"{name}: unknown parameter type {ptype!r}")
            out.append(SCALARS[ptype])
    return "".join(out)


def protos(text):
    return [(m.group(2), " ".join(m.group(3).split())) for m in PROTO.finditer(text)]


def own_protos(text):
    rx = re.compile(r"^(.+?[\s*])(\w+)\((.*)\);$")
    res = []
    for line in text.strip().splitlines():
        m = rx.match(line.strip())
        res.append((m.group(1).strip(), m.group(2), m.group(3)))
    return res


start = GL_H.index(" * Miscellaneous")
end = GL_H.index(" * OpenGL 1.2")
core = protos(GL_H[start:end])
multitex_start = GL_H.index("#define GL_ARB_multitexture 1")
multitex_end = GL_H.index("#endif /* GL_ARB_multitexture */")
multitex = protos(GL_H[multitex_start:multitex_end])
glu = protos(GLU_H)

lines = []
def emit(group, name, params):
    lines.append(f"    X({group}, {name}, \"{kinds(name, params)}\")")

for name, params in core:
    emit("GL", name, params)
for ret, name, params in own_protos(OWN_CORE):
    emit("GLS", name, params)
for name, params in glu:
    emit("GLU", name, params)
for name, params in multitex:
    emit("EXT", name, params)
for ret, name, params in own_protos(OWN_EXTENSIONS):
    emit("EXTS", name, params)
for ret, name, params in own_protos(OWN_WINDOW_SYSTEM):
    emit("WSI", name, params)

names = [l.split(",")[1].strip() for l in lines]
assert len(names) == len(set(names)), "duplicate entry"

sigs = []
for ret, name, params in own_protos(OWN_CORE) + own_protos(OWN_EXTENSIONS) + own_protos(OWN_WINDOW_SYSTEM):
    sig = f"{ret} {name}({params});".replace(" *", "* ").replace("*  ", "* ").replace("* (", "*(").replace("(void)", "()")
    sigs.append(sig)

NL = chr(10)
sigs_text = NL.join(sigs)
lines_text = (" \\" + NL).join(lines)
header = f"""#pragma once
// clang-format off
// Every entry point of the OpenGL table, as one X-macro list. Generated by scripts/gen_gl_lists.py from the
// system's gl.h and glu.h; edit the script's lists, not this file.
//
// X(Group, Name, Kinds): Group says where the pointer is read from and where its type comes from
// (GL and GLU: the library's own export, typed by the header's prototype; GLS: an OpenGL-library export
// typed below; EXT: an extension function read through glXGetProcAddressARB, typed by gl.h; EXTS: the
// same, typed below; WSI: a window-system slot that the platform layer fills). Kinds has one letter per
// parameter, used by the recording table to print arguments (see the script).
// {len(core)} OpenGL 1.0/1.1 functions, {len(glu)} GLU functions, {len(multitex) + len(own_protos(OWN_EXTENSIONS))} extension functions, {len(own_protos(OWN_WINDOW_SYSTEM))} window-system slots.

// Prototypes that only serve to type the pointers of the GLS, EXTS and WSI groups; never defined.
namespace vorlgl {{
/// Address returned by the extension lookup.
using TGLProcAddress = void (*)();
namespace glsig {{
{sigs_text}
}} // namespace glsig
}} // namespace vorlgl

#define VORLGL_GL_ENTRY_POINTS(X) \\
{lines_text}
// clang-format on
"""
(ROOT / "src/gl/gl_entry_points.h").write_text(header)

# Enum names: every GLenum value of gl.h and of our own extension constants, one name per value.
DEFINE = re.compile(r"^#define\s+(GL_\w+)\s+(0x[0-9A-Fa-f]+|\d+)\s*$", re.M)
own = (ROOT / "src/gl/gl_api.h").read_text()
candidates = []
for order, (name, value) in enumerate(DEFINE.findall(GL_H) + DEFINE.findall(own)):
    v = int(value, 0)
    if v < 0x100 or v > 0xFFFF or name.endswith("_BIT") or name.endswith("_BITS") and "ATTRIB" in name:
        continue
    if name.startswith("GL_VERSION_"):
        continue
    suffixed = bool(re.search(r"_(ARB|EXT|NV|SGIS|SGIX|MESA|ATI|OES|IBM|HP|WIN)$", name))
    candidates.append((v, suffixed, order, name))
PREFERRED = {"GL_LOGIC_OP", "GL_TEXTURE_INTERNAL_FORMAT", "GL_TEXTURE_CUBE_MAP"}
chosen = {}
for v, suffixed, order, name in sorted(candidates, key=lambda c: (c[0], c[3] not in PREFERRED, c[1], c[2])):
    chosen.setdefault(v, name)
enum_lines = [f"E({name})" for v, name in sorted(chosen.items())]
(ROOT / "tests/support/gl_enum_names.inc").write_text(
    "// GLenum names the recording table prints, one per value. Generated by scripts/gen_gl_lists.py.\n"
    "// clang-format off\n" + "\n".join(enum_lines) + "\n// clang-format on\n")
print(f"{len(lines)} entry points, {len(enum_lines)} enum names")
