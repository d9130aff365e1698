#pragma once
// A snapshot of the OpenGL entry-point table, for the tables that replace it for a while (the recording
// table of the tests, the null table of the benchmarks).

#include <memory>

namespace vorlgl {

/// Saves every entry of the table, the capability flags and the last pixel format and vendor; the
/// destructor puts them back. The window-system binding is left to the owner, which orders its restore.
class TGLTableSnapshot {
public:
    TGLTableSnapshot();
    ~TGLTableSnapshot();
    TGLTableSnapshot(const TGLTableSnapshot&) = delete;
    TGLTableSnapshot& operator=(const TGLTableSnapshot&) = delete;

private:
    struct TSaved;
    std::unique_ptr<TSaved> FSaved;
};

} // namespace vorlgl
