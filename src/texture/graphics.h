#pragma once
// Pictures held in memory: the base class of every graphic kind (bitmap, JPEG), its stored form,
// files, drawing onto a bitmap, and the size limits every reader enforces before allocating.

#include "base/component.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TBitmap;

/// A rectangle in pixels; Right and Bottom are exclusive.
struct TRect {
    int Left;
    int Top;
    int Right;
    int Bottom;
};

/// Longest side, in pixels, that any graphic may have.
constexpr int64_t MaxGraphicSide = 65535;
/// Largest pixel count a graphic may have (64 Mi pixels, 256 MiB as RGBA).
constexpr int64_t MaxGraphicPixels = int64_t(1) << 26;
/// Largest picture file that is read into memory.
constexpr int64_t MaxGraphicFileSize = int64_t(1) << 30;

/// Raises EInvalidGraphic naming AFormat unless a picture of AWidth x AHeight pixels is sensible
/// (no side negative or above MaxGraphicSide, at most MaxGraphicPixels pixels).
void CheckGraphicSize(const char* AFormat, int64_t AWidth, int64_t AHeight);

/// A picture of one kind: its size, its file image, its stored form, drawing and a change event.
class TGraphic : public TPersistent {
public:
    VORLGL_CLASS_NAME(TGraphic)

    /// Size in pixels; 0 and 0 when empty.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// True when the graphic holds no pixels.
    bool Empty() const { return Width() == 0 || Height() == 0; }

    /// Replaces the content with the file image AData (a whole file of this kind; no bytes give an
    /// empty graphic), then fires OnChange. Raises EInvalidGraphic, leaving the content unchanged.
    virtual void LoadFromMemory(const uint8_t* AData, size_t ASize) = 0;
    /// The content as a whole file of this kind (no bytes when empty).
    virtual std::vector<uint8_t> SaveToMemory() const = 0;
    /// Draws the graphic stretched over ARect of ACanvas (24 or 32 bits per pixel), clipped to it.
    virtual void Draw(TBitmap& ACanvas, const TRect& ARect) const = 0;
    /// A new graphic of the same kind holding a copy of this one.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    /// Reads the file AFileName whole and loads it; raises EFilerError when it cannot be read.
    virtual void LoadFromFile(const std::string& AFileName);
    /// Writes the file image to AFileName; raises EFilerError when it cannot be written.
    virtual void SaveToFile(const std::string& AFileName) const;
    /// Lets the system take back the memory of pixels that stay mapped from the file they were
    /// loaded from (see TMapPictureFiles); they are read from the file again when next used. Nothing
    /// for pixels held in the process's own memory.
    virtual void ReleaseFilePages() const {}

    /// Reads the stored form: an unsigned 32-bit little-endian length s, then s bytes of file image.
    /// Returns the bytes consumed; bytes after them are left alone.
    size_t ReadData(const uint8_t* AData, size_t ASize);
    /// Appends the stored form read by ReadData.
    void WriteData(std::vector<uint8_t>& AOut) const;

    /// Fired when the content is loaded or modified.
    TNotifyEvent OnChange;
    /// Fires OnChange; call it after editing pixels in place.
    void Changed() {
        if (OnChange)
            OnChange(this);
    }
};

/// Reads a whole file into memory; raises EFilerError (naming the file) when it cannot, or when it is
/// larger than MaxGraphicFileSize.
std::vector<uint8_t> ReadWholeFile(const std::string& AFileName);
/// Writes AData as the whole content of AFileName; raises EFilerError when it cannot.
void WriteWholeFile(const std::string& AFileName, const std::vector<uint8_t>& AData);

/// A whole file mapped read-only into memory. The mapping outlives the file's name: a file deleted
/// after mapping stays readable until the last holder lets go. Its pages are the file's own, which
/// the system may drop and read again; they count as the process's memory only while touched.
class TMappedFile {
public:
    /// Maps AFileName; raises EFilerError (naming the file) when it cannot be opened or mapped, or
    /// when it is empty or larger than MaxGraphicFileSize.
    explicit TMappedFile(const std::string& AFileName);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    const uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }
    /// Drops the pages from the process's memory; the next read brings them back from the file.
    void ReleasePages() const;

private:
    uint8_t* FData = nullptr;
    size_t FSize = 0;
};

/// Files of at least this size are mapped rather than read while a TMapPictureFiles lives.
constexpr size_t MinMappedPictureFileSize = size_t(1) << 20;

/// While an instance lives, picture kinds that can (bitmaps) map files of at least
/// MinMappedPictureFileSize bytes instead of reading them into memory, and keep them mapped: the
/// pixels then live in the file's pages rather than in the process's own memory. Only for a file
/// that nothing changes while the picture lives (a mapped file that shrinks faults on the next read),
/// such as one in a private folder that is deleted right after loading. Instances nest, and count only
/// for loads on the thread that made them.
class TMapPictureFiles {
public:
    TMapPictureFiles();
    ~TMapPictureFiles();
    TMapPictureFiles(const TMapPictureFiles&) = delete;
    TMapPictureFiles& operator=(const TMapPictureFiles&) = delete;
    /// Whether an instance lives now.
    static bool Active();
};

/// A file written piece by piece (created or emptied on construction); every failure raises the
/// EFilerError that WriteWholeFile raises. The file is closed on destruction if Close was not called.
class TFileWriter {
public:
    explicit TFileWriter(const std::string& AFileName);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(const uint8_t* AData, size_t ASize);
    /// Closes the file, raising when what was written cannot be stored.
    void Close();

private:
    std::string FName;
    std::FILE* FFile = nullptr;
};

} // namespace vorlgl
