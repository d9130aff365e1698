#!/usr/bin/env python3
"""Compares two call streams written by wayland_stream_test.sh, call by call.

Lines must be equal, with two exceptions, both set by the clock rather than by the platform:
  - a glMultMatrixf whose matrices differ only in their rotation (both a proper rotation with the
    same translation): an object the clock spins, caught at another moment;
  - the fire's particle drawing (the modelview read, then a client-state push to its pop) present on
    one side only: the fire draws nothing until its first particle is born.
Usage: wayland_stream_compare.py X11_STREAM WAYLAND_STREAM   (exit 0: the same; 1: a difference, named)
"""

import re
import sys

FIRE_START = "glPushClientAttrib(mask = GL_CLIENT_VERTEX_ARRAY_BIT)"
FIRE_END = "glPopClientAttrib()"


def matrix(line):
    found = re.fullmatch(r"glMultMatrixf\(m = \{([^}]*)\}\)", line)
    if not found:
        return None
    values = [float(v) for v in found.group(1).split(",")]
    return values if len(values) == 16 else None


def is_rotation(m):
    # Column-major: columns 0-2 hold the rotation, column 3 the translation.
    cols = [m[0:3], m[4:7], m[8:11]]
    for a in range(3):
        for b in range(3):
            dot = sum(cols[a][k] * cols[b][k] for k in range(3))
            if abs(dot - (1.0 if a == b else 0.0)) > 1e-4:
                return False
    det = (cols[0][0] * (cols[1][1] * cols[2][2] - cols[2][1] * cols[1][2]) -
           cols[1][0] * (cols[0][1] * cols[2][2] - cols[2][1] * cols[0][2]) +
           cols[2][0] * (cols[0][1] * cols[1][2] - cols[1][1] * cols[0][2]))
    return abs(det - 1.0) < 1e-4 and m[3] == m[7] == m[11] == 0.0 and m[15] == 1.0


def spun_alike(a, b):
    ma, mb = matrix(a), matrix(b)
    return (ma is not None and mb is not None and ma[12:15] == mb[12:15] and is_rotation(ma) and
            is_rotation(mb))


def fire_ends(lines, at):
    """Where the fire's particle drawing starting at `at` ends (one past its pop), or None."""
    if not (at + 1 < len(lines) and lines[at].startswith("glGetFloatv(pname = GL_MODELVIEW_MATRIX,") and
            lines[at + 1] == FIRE_START):
        return None
    end = lines.index(FIRE_END, at + 2) if FIRE_END in lines[at + 2:] else len(lines) - 1
    return end + 1


def frame_of(lines, at):
    return sum(1 for line in lines[:at] if line.startswith("# end of frame"))


def main():
    x11 = open(sys.argv[1]).read().splitlines()
    wayland = open(sys.argv[2]).read().splitlines()
    i = j = spun = fire = 0
    while i < len(x11) and j < len(wayland):
        if x11[i] == wayland[j]:
            i, j = i + 1, j + 1
        elif spun_alike(x11[i], wayland[j]):
            i, j, spun = i + 1, j + 1, spun + 1
        elif fire_ends(x11, i) and not fire_ends(wayland, j):
            i, fire = fire_ends(x11, i), fire + 1
        elif fire_ends(wayland, j) and not fire_ends(x11, i):
            j, fire = fire_ends(wayland, j), fire + 1
        else:
            break
    if i == len(x11) and j == len(wayland):
        calls = sum(1 for line in x11 if not line.startswith("#"))
        print(f"PASS: {calls} OpenGL calls, the same on both ({spun} matrices spun by the clock to another "
              f"angle, {fire} fire drawings on one side only)")
        return 0
    print(f"FAIL: the streams differ at X11 line {i + 1}, Wayland line {j + 1} (frame {frame_of(x11, i)})")
    for name, lines, at in (("X11:    ", x11, i), ("Wayland:", wayland, j)):
        print(f"  {name} {lines[at][:300] if at < len(lines) else '(end of the stream)'}")
        if at > 0:
            print(f"    (after {lines[at - 1][:120]})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
