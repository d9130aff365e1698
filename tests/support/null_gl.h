#pragma once
// The null OpenGL table: while a TNullGL lives, every entry of the table points at a function that does
// nothing and returns zero, so that benchmarks time the engine's own work and not a driver's. The few
// answers the engine needs to go on are given: version and extension strings, GL_MAX_TEXTURE_SIZE,
// identity matrices, fresh display-list and texture names, a non-null GLU object and GL_NO_ERROR.

#include <cstdint>

namespace vorlgl {

/// Installs the null table and the capability flags of a plain 1.1 driver; the destructor restores the
/// table and the flags it replaced. Not nestable with the recording table.
class TNullGL {
public:
    TNullGL();
    ~TNullGL();
    TNullGL(const TNullGL&) = delete;
    TNullGL& operator=(const TNullGL&) = delete;

    /// Calls made through the null table so far, by any TNullGL.
    static uint64_t Calls();

private:
    struct TSaved;
    TSaved* FSaved;
};

} // namespace vorlgl
