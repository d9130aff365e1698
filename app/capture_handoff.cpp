#include "capture_handoff.h"

#include "base/exceptions.h"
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
    std::string templ = TemporaryRoot() + "/vorlgl-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw EFilerError(Format("Cannot create a temporary directory in %s: %s", TemporaryRoot().c_str(),
                                 std::strerror(errno)));
    const std::string file = templ + "/scr.bmp";
    struct TCleanup {
        const std::string& File;
        const std::string& Dir;
        ~TCleanup() {
            ::unlink(File.c_str());
            ::rmdir(Dir.c_str());
        }
    } cleanup{file, templ};
    APicture.SaveToFile(file);
    AImage.LoadImageFile(file);
}

} // namespace vorlgl
