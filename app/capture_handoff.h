#pragma once
// Hands the desktop picture to a texture image through a temporary "scr.bmp".

#include <functional>
#include <string>

namespace vorlgl {

class TPicture;
class TGLTextureImage;

/// Writes APicture as "scr.bmp" inside a new private directory (mode 0700, under $TMPDIR or /tmp),
/// has AImage load that file, then deletes the file and the directory, also when loading fails.
/// The file name is never one a user or another process chose, so no existing file is touched and
/// no planted link is followed. A bitmap of a megabyte or more stays mapped from the deleted file
/// (TMapPictureFiles): nothing else can reach the file once it is gone. Raises the writing or
/// loading error after cleaning up.
void HandOverThroughTemporaryBitmap(const TPicture& APicture, TGLTextureImage& AImage);

/// The same, ALoad loading the file (named by its argument) in place of a texture image's LoadImageFile.
void HandOverThroughTemporaryBitmap(const TPicture& APicture,
                                    const std::function<void(const std::string&)>& ALoad);

/// The directory under which the private directory is made.
std::string TemporaryRoot();

} // namespace vorlgl
