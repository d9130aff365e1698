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
