// Preloaded into a program (LD_PRELOAD) by bench/first_frame_calls.sh: stamps the start and the length
// of the OpenGL and GLX calls that make up start-up, up to the third buffer swap, whether the program
// links libGL (reference workload d) or looks its entry points up with dlsym or glXGetProcAddressARB
// (the saver). One line per call to $VORLGL_STAMPS_FILE: "NAME START_US LENGTH_US DETAIL", the start
// in microseconds of CLOCK_REALTIME. With VORLGL_STAMPS_DIGEST=1, every RGBA glTexImage2D also writes
// "digest WxH level L FNV-1a-64" of its pixels.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>

namespace {

using GLenum = unsigned int;
using GLint = int;
using GLsizei = int;
using GLuint = unsigned int;

// Guards GOut and GSwaps. It is not recursive, and Write and Stamping both take it, so neither may
// be called while it is held. No real GL call is made under it.
std::mutex GLock;
std::FILE* GOut = nullptr;
// Swaps that have returned so far; it goes on counting after the last one that is written.
int GSwaps = 0;

// Whole microseconds: 5 s and 1234567 ns give 5001234. The wall clock lets the stamps be set
// against times taken in another process.
long long Now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// Takes the two ends of a call and prints the start and the difference: 1000 and 1250 come out as
// "1000 250". The lock keeps lines from different threads apart.
void Write(const char* AName, long long AStart, long long AEnd, const char* ADetail) {
    const std::lock_guard<std::mutex> lock(GLock);
    // The file is opened by the first line written and in append mode, so existing content stays.
    // If it can't be opened, this line is dropped and the next call tries again.
    if (!GOut) {
        const char* path = std::getenv("VORLGL_STAMPS_FILE");
        GOut = std::fopen(path ? path : "/dev/stderr", "a");
        if (!GOut)
            return;
        // Without a buffer each line leaves the process at once, so the lines written so far
        // survive when the program is ended by a signal.
        std::setvbuf(GOut, nullptr, _IONBF, 0);
    }
    std::fprintf(GOut, "%s %lld %lld %s\n", AName, AStart, AEnd - AStart, ADetail);
}

// True until the first swap has returned. Display lists, textures and mipmaps are therefore
// stamped for the first frame only, while StampedSwapBuffers applies its own limit.
bool Stamping() {
    const std::lock_guard<std::mutex> lock(GLock);
    return GSwaps < 1;
}

using TDlsym = void* (*)(void*, const char*);

TDlsym RealDlsym() {
    // This library exports a dlsym of its own, so a plain call would come back here. dlvsym isn't
    // replaced and reaches glibc's; the newer symbol version is tried first, then the older x86-64
    // one.
    static const TDlsym real = [] {
        void* found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!found)
            found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        return reinterpret_cast<TDlsym>(found);
    }();
    return real;
}

// The next definition of AName after this library's: libGL's (or libGLU's) own.
template <typename T>
T Next(const char* AName, const char* ALibrary = "libGL.so.1") {
    void* found = RealDlsym()(RTLD_NEXT, AName);
    // A libGL that the program opened with dlopen may lie outside the RTLD_NEXT search order.
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the search
    // itself never loads a driver library.
    if (!found)
        if (void* library = dlopen(ALibrary, RTLD_NOW | RTLD_NOLOAD))
            found = RealDlsym()(library, AName);
    return reinterpret_cast<T>(found);
}

// The real entry points, as the program found them.
struct TReal {
    // Each pointer is null until a lookup passes through Swap or a linked entry below fills it.
    // Plain pointers and unsigned long stand for the X11 and GLX types, so no GL headers are
    // needed, but the parameter lists must keep matching the real functions.
    const char* (*QueryExtensionsString)(void*, int) = nullptr;
    void* (*CreateNewContext)(void*, void*, int, void*, int) = nullptr;
    int (*MakeCurrent)(void*, unsigned long, void*) = nullptr;
    int (*MakeContextCurrent)(void*, unsigned long, unsigned long, void*) = nullptr;
    void (*NewList)(GLuint, GLenum) = nullptr;
    void (*EndList)() = nullptr;
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    GLint (*Build2DMipmaps)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
    void (*SwapBuffers)(void*, unsigned long) = nullptr;
} GReal;

// The exclusive-or comes before the multiplication, as FNV-1a requires, and the product wraps at
// 64 bits. Empty input returns the starting value.
uint64_t Digest(const uint8_t* AData, size_t ASize) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < ASize; ++i)
        hash = (hash ^ AData[i]) * 1099511628211ull;
    return hash;
}

// Only the first: it loads the driver.
const char* StampedQueryExtensionsString(void* ADisplay, int AScreen) {
    static std::atomic<bool> asked{false};
    const long long start = Now();
    const char* result = GReal.QueryExtensionsString(ADisplay, AScreen);
    // The exchange lets exactly one thread see false, so a single line is written even if several
    // threads ask at the same time.
    if (!asked.exchange(true))
        Write("glXQueryExtensionsString", start, Now(), "-");
    return result;
}

void* StampedCreateNewContext(void* ADisplay, void* AConfig, int AType, void* AShare, int ADirect) {
    const long long start = Now();
    void* result = GReal.CreateNewContext(ADisplay, AConfig, AType, AShare, ADirect);
    Write("glXCreateNewContext", start, Now(), "-");
    return result;
}

// Only the first: it binds the new context (the saver makes its context current again around its calls).
bool FirstMakeCurrent() {
    // Shared by both make-current variants: whichever is called first uses up the one line, and
    // the other then writes none. The result of that call isn't looked at.
    static std::atomic<bool> made{false};
    return !made.exchange(true);
}

int StampedMakeCurrent(void* ADisplay, unsigned long ADrawable, void* AContext) {
    const long long start = Now();
    const int result = GReal.MakeCurrent(ADisplay, ADrawable, AContext);
    if (FirstMakeCurrent())
        Write("glXMakeCurrent", start, Now(), "-");
    return result;
}

int StampedMakeContextCurrent(void* ADisplay, unsigned long ADraw, unsigned long ARead, void* AContext) {
    const long long start = Now();
    const int result = GReal.MakeContextCurrent(ADisplay, ADraw, ARead, AContext);
    if (FirstMakeCurrent())
        Write("glXMakeContextCurrent", start, Now(), "-");
    return result;
}

void StampedNewList(GLuint AList, GLenum AMode) {
    const long long start = Now();
    GReal.NewList(AList, AMode);
    if (Stamping())
        Write("glNewList", start, Now(), "-");
}

void StampedEndList() {
    const long long start = Now();
    GReal.EndList();
    if (Stamping())
        Write("glEndList", start, Now(), "-");
}

void StampedTexImage2D(GLenum ATarget, GLint ALevel, GLint AInternal, GLsizei AWidth, GLsizei AHeight,
                       GLint ABorder, GLenum AFormat, GLenum AType, const void* APixels) {
    // The digest is made before the start is taken, so its cost stays out of the stamped length.
    // It also doesn't depend on Stamping: later uploads are digested too.
    constexpr GLenum cRGBA = 0x1908, cUnsignedByte = 0x1401;
    const char* digest = std::getenv("VORLGL_STAMPS_DIGEST");
    // A null pointer only reserves storage and has nothing to digest. Four bytes a pixel with no
    // gaps between rows are assumed; a 2x2 level is 16 bytes. The factors are widened before
    // multiplying, so the product isn't formed in int.
    if (digest && std::strcmp(digest, "1") == 0 && APixels && AFormat == cRGBA && AType == cUnsignedByte) {
        char line[96];
        std::snprintf(line, sizeof line, "%dx%d level %d %016llx", AWidth, AHeight, ALevel,
                      static_cast<unsigned long long>(Digest(static_cast<const uint8_t*>(APixels),
                                                             size_t(AWidth) * size_t(AHeight) * 4)));
        Write("digest", 0, 0, line);
    }
    const long long start = Now();
    GReal.TexImage2D(ATarget, ALevel, AInternal, AWidth, AHeight, ABorder, AFormat, AType, APixels);
    if (Stamping()) {
        char detail[48];
        std::snprintf(detail, sizeof detail, "%dx%d", AWidth, AHeight);
        Write("glTexImage2D", start, Now(), detail);
    }
}

GLint StampedBuild2DMipmaps(GLenum ATarget, GLint AInternal, GLsizei AWidth, GLsizei AHeight, GLenum AFormat,
                            GLenum AType, const void* APixels) {
    // Any glTexImage2D call made inside that reaches this library's entry gets its own line,
    // written before this one, and its time is part of this length as well. The two must not be
    // added up.
    const long long start = Now();
    const GLint result = GReal.Build2DMipmaps(ATarget, AInternal, AWidth, AHeight, AFormat, AType, APixels);
    if (Stamping()) {
        char detail[48];
        std::snprintf(detail, sizeof detail, "%dx%d", AWidth, AHeight);
        Write("gluBuild2DMipmaps", start, Now(), detail);
    }
    return result;
}

void StampedSwapBuffers(void* ADisplay, unsigned long ADrawable) {
    const long long start = Now();
    GReal.SwapBuffers(ADisplay, ADrawable);
    // Taken before the lock, so waiting for another thread doesn't lengthen the swap.
    const long long end = Now();
    int swap;
    {
        const std::lock_guard<std::mutex> lock(GLock);
        // The value before the increment is used: 0 is written as "first", 1 and 2 as "next", and
        // from 3 on nothing is written. The block ends here because Write takes the same lock.
        swap = GSwaps++;
    }
    if (swap < 3)
        Write("glXSwapBuffers", start, end, swap == 0 ? "first" : "next");
}

// Keeps AFound as the real entry and gives the stamped one in its place.
template <typename T>
void* Swap(T& AReal, void* AFound, T AStamped) {
    // T is deduced from both the stored pointer and the stamped function, so a stamped function
    // whose signature differs from its field in TReal doesn't compile. A repeated lookup
    // overwrites the stored pointer with the latest result.
    AReal = reinterpret_cast<T>(AFound);
    return reinterpret_cast<void*>(AStamped);
}

void* Stamped(const char* AName, void* AFound) {
    // A function that wasn't found stays null, so the program still sees it as missing. Names not
    // listed below get their real address back.
    if (!AFound || !AName)
        return AFound;
    if (std::strcmp(AName, "glXQueryExtensionsString") == 0)
        return Swap(GReal.QueryExtensionsString, AFound, &StampedQueryExtensionsString);
    if (std::strcmp(AName, "glXCreateNewContext") == 0)
        return Swap(GReal.CreateNewContext, AFound, &StampedCreateNewContext);
    if (std::strcmp(AName, "glXMakeCurrent") == 0)
        return Swap(GReal.MakeCurrent, AFound, &StampedMakeCurrent);
    if (std::strcmp(AName, "glXMakeContextCurrent") == 0)
        return Swap(GReal.MakeContextCurrent, AFound, &StampedMakeContextCurrent);
    if (std::strcmp(AName, "glNewList") == 0)
        return Swap(GReal.NewList, AFound, &StampedNewList);
    if (std::strcmp(AName, "glEndList") == 0)
        return Swap(GReal.EndList, AFound, &StampedEndList);
    if (std::strcmp(AName, "glTexImage2D") == 0)
        return Swap(GReal.TexImage2D, AFound, &StampedTexImage2D);
    if (std::strcmp(AName, "gluBuild2DMipmaps") == 0)
        return Swap(GReal.Build2DMipmaps, AFound, &StampedBuild2DMipmaps);
    if (std::strcmp(AName, "glXSwapBuffers") == 0)
        return Swap(GReal.SwapBuffers, AFound, &StampedSwapBuffers);
    return AFound;
}

} // namespace

// A program that looks its entry points up.
extern "C" void* dlsym(void* AHandle, const char* AName) {
    // The two special handles are passed through unchanged. A RTLD_DEFAULT search can find this
    // library's own exports, and storing one of those as the real entry would make the stamped
    // function call itself without end.
    void* found = RealDlsym()(AHandle, AName);
    return AHandle == RTLD_NEXT || AHandle == RTLD_DEFAULT ? found : Stamped(AName, found);
}

extern "C" void* glXGetProcAddressARB(const unsigned char* AName) {
    // Looked up once. If there is no real function, the result is null and Stamped leaves it so.
    static const auto real = Next<void* (*)(const unsigned char*)>("glXGetProcAddressARB");
    return Stamped(reinterpret_cast<const char*>(AName), real ? real(AName) : nullptr);
}

// A program that links them.
extern "C" const char* glXQueryExtensionsString(void* ADisplay, int AScreen) {
    // An entry already stored by a lookup is kept; otherwise the first linked call finds it. The
    // linked entries below all work this way and then go through the same stamped function as a
    // looked-up call, sharing its counters and limits.
    if (!GReal.QueryExtensionsString)
        GReal.QueryExtensionsString = Next<decltype(GReal.QueryExtensionsString)>("glXQueryExtensionsString");
    return StampedQueryExtensionsString(ADisplay, AScreen);
}

extern "C" int glXMakeCurrent(void* ADisplay, unsigned long ADrawable, void* AContext) {
    if (!GReal.MakeCurrent)
        GReal.MakeCurrent = Next<decltype(GReal.MakeCurrent)>("glXMakeCurrent");
    return StampedMakeCurrent(ADisplay, ADrawable, AContext);
}

extern "C" void glNewList(GLuint AList, GLenum AMode) {
    if (!GReal.NewList)
        GReal.NewList = Next<decltype(GReal.NewList)>("glNewList");
    StampedNewList(AList, AMode);
}

extern "C" void glEndList() {
    if (!GReal.EndList)
        GReal.EndList = Next<decltype(GReal.EndList)>("glEndList");
    StampedEndList();
}

extern "C" void glTexImage2D(GLenum ATarget, GLint ALevel, GLint AInternal, GLsizei AWidth, GLsizei AHeight,
                             GLint ABorder, GLenum AFormat, GLenum AType, const void* APixels) {
    if (!GReal.TexImage2D)
        GReal.TexImage2D = Next<decltype(GReal.TexImage2D)>("glTexImage2D");
    StampedTexImage2D(ATarget, ALevel, AInternal, AWidth, AHeight, ABorder, AFormat, AType, APixels);
}

extern "C" GLint gluBuild2DMipmaps(GLenum ATarget, GLint AInternal, GLsizei AWidth, GLsizei AHeight,
                                   GLenum AFormat, GLenum AType, const void* APixels) {
    // This one lives in libGLU, so the fallback search has to name that library instead of the
    // default.
    if (!GReal.Build2DMipmaps)
        GReal.Build2DMipmaps = Next<decltype(GReal.Build2DMipmaps)>("gluBuild2DMipmaps", "libGLU.so.1");
    return StampedBuild2DMipmaps(ATarget, AInternal, AWidth, AHeight, AFormat, AType, APixels);
}

extern "C" void glXSwapBuffers(void* ADisplay, unsigned long ADrawable) {
    // Linked and looked-up swaps raise the same GSwaps, so either kind ends the stamping of the
    // first frame's calls.
    if (!GReal.SwapBuffers)
        GReal.SwapBuffers = Next<decltype(GReal.SwapBuffers)>("glXSwapBuffers");
    StampedSwapBuffers(ADisplay, ADrawable);
}
