#pragma once
// A file descriptor owned by an object: closed with it, or earlier by Close.

#include <unistd.h>

namespace vorlgl {

/// Owns AFd (a negative one is none) and closes it on destruction; neither copied nor moved.
struct TFileDescriptor {
    int Fd;
    explicit TFileDescriptor(int AFd) : Fd(AFd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    /// Closes it now; nothing is left to close later.
    void Close() {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
    }
};

} // namespace vorlgl
