#include "capture_handoff.h"

#include "base/abrupt_exit.h"
#include "base/exceptions.h"
#include "base/stop_signals.h"
#include "texture/graphics.h"
#include "texture/picture.h"
#include "texture/texture_image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vorlgl {

std::string TemporaryRoot() {
    const char* dir = std::getenv("TMPDIR");
    return (dir && *dir) ? dir : "/tmp";
}

void HandOverThroughTemporaryBitmap(const TPicture& APicture, TGLTextureImage& AImage) {
    HandOverThroughTemporaryBitmap(APicture,
                                   [&AImage](const std::string& AFile) { AImage.LoadImageFile(AFile); });
}

void HandOverThroughTemporaryBitmap(const TPicture& APicture,
                                    const std::function<void(const std::string&)>& ALoad) {
    const TStopCleanup folderExists; // a stop waits until the folder is gone again
    std::string templ = TemporaryRoot() + "/vorlgl-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw EFilerError(Format("Cannot create a temporary directory in %s: %s", TemporaryRoot().c_str(),
                                 std::strerror(errno)));
    const std::string file = templ + "/scr.bmp";
    // Removed by a process that ends at once meanwhile (its display connection lost while this runs on
    // a thread of its own), which skips the clean-up below.
    struct TCleanup {
        const std::string& File;
        const std::string& Dir;
        int DirSlot = RegisterAbruptExitPath(Dir.c_str());
        int FileSlot = RegisterAbruptExitPath(File.c_str());
        ~TCleanup() {
            ::unlink(File.c_str());
            ::rmdir(Dir.c_str());
            UnregisterAbruptExitPath(FileSlot);
            UnregisterAbruptExitPath(DirSlot);
        }
    } cleanup{file, templ};
    APicture.SaveToFile(file);
    // The file is this process's alone and goes right after loading, so the picture may stay in its
    // pages: a screen-sized capture then lives in the (deleted) file, which the system can drop and
    // read again, not in the saver's own memory.
    TMapPictureFiles mapped;
    ALoad(file);
}

} // namespace vorlgl
