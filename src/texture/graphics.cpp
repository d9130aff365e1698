/*
 * Checks picture sizes, moves pictures between memory, files and a length-prefixed stored form,
 * and reads, maps and writes the files themselves. The load and save methods of TGraphic handle
 * only the bytes around a picture and leave its format to the virtual LoadFromMemory and
 * SaveToMemory. Every file handle, mapping and stream is released on the failing paths too, since
 * errors leave as exceptions. Whether mapping is wanted is kept as a per-thread count, which
 * TMapPictureFiles raises and lowers and Active reads.
 */
#include "texture/graphics.h"

#include "base/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlgl {

void CheckGraphicSize(const char* AFormat, int64_t AWidth, int64_t AHeight) {
    if (AWidth < 0 || AHeight < 0)
        throw EInvalidGraphic(Format("Invalid %s picture: negative size %lld x %lld", AFormat,
                                     static_cast<long long>(AWidth), static_cast<long long>(AHeight)));
    // The sides are tested before the product, so the multiplication sees at most 65535 x 65535
    // and cannot overflow 64 bits. 8192 x 8192 is exactly the pixel limit and passes; 8193 x 8192
    // is refused.
    if (AWidth > MaxGraphicSide || AHeight > MaxGraphicSide || AWidth * AHeight > MaxGraphicPixels)
        throw EInvalidGraphic(Format("Invalid %s picture: %lld x %lld pixels is larger than supported",
                                     AFormat, static_cast<long long>(AWidth),
                                     static_cast<long long>(AHeight)));
}

void TGraphic::LoadFromFile(const std::string& AFileName) {
    // The buffer dies when this call returns, so a LoadFromMemory override must not keep the
    // pointer.
    const std::vector<uint8_t> data = ReadWholeFile(AFileName);
    LoadFromMemory(data.data(), data.size());
}

void TGraphic::SaveToFile(const std::string& AFileName) const {
    // The image is built before the file is opened, so an exception from SaveToMemory leaves an
    // existing file untouched.
    WriteWholeFile(AFileName, SaveToMemory());
}

size_t TGraphic::ReadData(const uint8_t* AData, size_t ASize) {
    if (ASize < 4)
        throw EInvalidGraphic(
            Format("Invalid %s data: %zu bytes cannot hold the 4-byte length", ClassName().c_str(), ASize));
    const uint32_t size =
        uint32_t(AData[0]) | uint32_t(AData[1]) << 8 | uint32_t(AData[2]) << 16 | uint32_t(AData[3]) << 24;
    // The subtraction cannot wrap, because fewer than 4 bytes were refused above. With ASize 10, a
    // length of 6 is accepted and 10 is returned; a length of 7 is refused.
    if (size > ASize - 4)
        throw EInvalidGraphic(Format("Invalid %s data: length %u runs past the %zu bytes that follow it",
                                     ClassName().c_str(), size, ASize - 4));
    LoadFromMemory(AData + 4, size);
    return 4 + size_t(size);
}

void TGraphic::WriteData(std::vector<uint8_t>& AOut) const {
    const std::vector<uint8_t> image = SaveToMemory();
    // The length field has 32 bits. This is checked before anything is appended, so AOut is
    // unchanged when it raises.
    if (image.size() > UINT32_MAX)
        throw EFilerError(
            Format("%s image of %zu bytes is too large to store", ClassName().c_str(), image.size()));
    const uint32_t size = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i)
        AOut.push_back(static_cast<uint8_t>(size >> (8 * i)));
    AOut.insert(AOut.end(), image.begin(), image.end());
}

namespace {

// Closes the file on every path out of the readers below.
struct TFileCloser {
    void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

} // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& AFileName) {
    TFilePtr file(std::fopen(AFileName.c_str(), "rb"));
    if (!file)
        throw EFilerError(Format("Cannot open file \"%s\": %s", AFileName.c_str(), std::strerror(errno)));
    // A regular file is read straight into a buffer of its size (a screen-sized bitmap would otherwise
    // pass through a growing buffer, twice its size at worst); other files, and files that grow
    // meanwhile, go on in chunks.
    std::vector<uint8_t> data;
    struct stat info;
    // Pipes, devices and regular files that report size 0 skip this block and are read by the
    // chunk loop alone.
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (info.st_size > MaxGraphicFileSize)
            throw EFilerError(Format("File \"%s\" is larger than a picture may be", AFileName.c_str()));
        data.resize(static_cast<size_t>(info.st_size));
        // Cuts the buffer to the bytes that really arrived.
        data.resize(std::fread(data.data(), 1, data.size(), file.get()));
        if (data.size() < static_cast<size_t>(info.st_size) || std::ferror(file.get())) {
            if (std::ferror(file.get()))
                throw EFilerError(Format("Cannot read file \"%s\"", AFileName.c_str()));
            return data; // it shrank meanwhile
        }
    }
    uint8_t chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got > 0) {
            // Counts the bytes already held as well, so the limit applies to the whole file even
            // when its size was unknown or it grew.
            if (static_cast<int64_t>(data.size() + got) > MaxGraphicFileSize)
                throw EFilerError(Format("File \"%s\" is larger than a picture may be", AFileName.c_str()));
            data.insert(data.end(), chunk, chunk + got);
        }
        // fread returns a short count only at the end of the file or on an error; the ferror test
        // after the loop tells the two apart.
        if (got < sizeof chunk)
            break;
    }
    if (std::ferror(file.get()))
        throw EFilerError(Format("Cannot read file \"%s\"", AFileName.c_str()));
    return data;
}

TMappedFile::TMappedFile(const std::string& AFileName) {
    const int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFilerError(Format("Cannot open file \"%s\": %s", AFileName.c_str(), std::strerror(errno)));
    struct stat info;
    const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                       info.st_size <= MaxGraphicFileSize;
    void* data =
        sized ? mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    // Saved at once, because close may overwrite errno before the message is made.
    const int error = errno;
    ::close(fd); // the mapping keeps the file
    // Throwing from the constructor means the destructor does not run, so munmap only sees a
    // mapping that succeeded.
    if (data == MAP_FAILED)
        throw EFilerError(
            sized ? Format("Cannot map file \"%s\": %s", AFileName.c_str(), std::strerror(error))
                  : Format("File \"%s\" is not a picture file that can be mapped", AFileName.c_str()));
    FData = static_cast<uint8_t*>(data);
    FSize = static_cast<size_t>(info.st_size);
}

TMappedFile::~TMappedFile() {
    munmap(FData, FSize);
}

void TMappedFile::ReleasePages() const {
    // Read-only private pages are never dirty: dropping them loses nothing.
    madvise(FData, FSize, MADV_DONTNEED);
}

namespace {

// Per thread: a hand-off loading on a thread of its own maps its file, and only its file.
thread_local int GMapPictureFiles = 0;

} // namespace

// A count rather than a flag lets instances nest: after two are made and one destroyed it is 1,
// and Active still holds. Each must be destroyed on the thread that made it, or another thread's
// count changes.
TMapPictureFiles::TMapPictureFiles() {
    ++GMapPictureFiles;
}

TMapPictureFiles::~TMapPictureFiles() {
    --GMapPictureFiles;
}

bool TMapPictureFiles::Active() {
    return GMapPictureFiles > 0;
}

void WriteWholeFile(const std::string& AFileName, const std::vector<uint8_t>& AData) {
    TFileWriter file(AFileName);
    file.Write(AData.data(), AData.size());
    // Closed explicitly because the destructor ignores the result of fclose, where a failure to
    // flush buffered bytes shows up.
    file.Close();
}

TFileWriter::TFileWriter(const std::string& AFileName) : FName(AFileName) {
    FFile = std::fopen(AFileName.c_str(), "wb");
    if (!FFile)
        throw EFilerError(Format("Cannot create file \"%s\": %s", AFileName.c_str(), std::strerror(errno)));
}

TFileWriter::~TFileWriter() {
    if (FFile)
        std::fclose(FFile);
}

void TFileWriter::Write(const uint8_t* AData, size_t ASize) {
    if (ASize > 0 && std::fwrite(AData, 1, ASize, FFile) != ASize)
        throw EFilerError(Format("Cannot write file \"%s\"", FName.c_str()));
}

void TFileWriter::Close() {
    std::FILE* file = FFile;
    // Cleared before fclose, which gives up the stream even when it fails; otherwise the
    // destructor would close it a second time after the throw. Write must not be called from here
    // on.
    FFile = nullptr;
    if (std::fclose(file) != 0)
        throw EFilerError(Format("Cannot write file \"%s\"", FName.c_str()));
}

} // namespace vorlgl
