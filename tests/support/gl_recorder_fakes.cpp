// The fakes are generated from the entry-point list; static checks hold each to its real function's
// signature and to the kind letters that the formatter reads its arguments by.
#include "gl_recorder_fakes.h"

#include "gl_recorder.h"
#include "gl_recorder_entries.h"

#include <type_traits>
#include <vector>

namespace vorlgl::recording {

namespace {

// --- Kind letters against the C++ parameter types ------------------------------------------------------

template <typename T>
constexpr bool KindFits(char AKind) {
    // Capital letters describe pointers and small ones plain values, so a letter of the wrong case
    // falls to a default and fails the check: 'f' does not fit a float pointer.
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_cv_t<std::remove_pointer_t<T>>;
        switch (AKind) {
        case 'F':
            return std::is_same_v<E, float>;
        case 'D':
            return std::is_same_v<E, double>;
        case 'I':
            // Any signed width fits, from signed char up; ElementOf records the exact width for
            // reading.
            return std::is_integral_v<E> && std::is_signed_v<E>;
        case 'U':
            return std::is_integral_v<E> && std::is_unsigned_v<E>;
        case 'S':
            return std::is_same_v<E, char> || std::is_same_v<E, unsigned char>;
        // Covers pointers whose contents are not printed as values, including void and function
        // pointers.
        case 'P':
            return true;
        default:
            return false;
        }
    } else {
        switch (AKind) {
        case 'e':
        case 'm':
        case 'a':
        case 'b':
        case 'x':
            return std::is_same_v<T, unsigned int>;
        case 'u':
            return std::is_integral_v<T> && std::is_unsigned_v<T>;
        case 'o':
            return std::is_same_v<T, unsigned char>;
        case 'i':
            return std::is_integral_v<T> && std::is_signed_v<T>;
        case 'f':
            return std::is_same_v<T, float>;
        case 'd':
            return std::is_same_v<T, double>;
        default:
            return false;
        }
    }
}

// Stands in for std::strlen, which is not constexpr, so that the static checks can call it.
constexpr size_t Length(const char* AText) {
    size_t n = 0;
    while (AText[n])
        ++n;
    return n;
}

template <typename F>
struct TKindsFit;
template <typename R, typename... A>
struct TKindsFit<R (*)(A...)> {
    static constexpr bool Check(const char* AKinds) {
        // The lengths must agree before the fold below, which would otherwise index past the end
        // of the letters.
        if (Length(AKinds) != sizeof...(A))
            return false;
        size_t i = 0;
        // The && fold runs left to right, so i++ pairs each letter with the parameter at the same
        // position, and it stops at the first mismatch. With no parameters the result is true.
        return (true && ... && KindFits<A>(AKinds[i++]));
    }
};

// --- Building arguments --------------------------------------------------------------------------------

template <typename T>
constexpr char ElementOf() {
    using E = std::remove_cv_t<T>;
    // The match is on the exact type after const is dropped; void, plain char and other types give
    // 0, which ReadPointerValues takes as unreadable.
    if constexpr (std::is_same_v<E, float>)
        return 'f';
    else if constexpr (std::is_same_v<E, double>)
        return 'd';
    else if constexpr (std::is_same_v<E, signed char>)
        return 'b';
    else if constexpr (std::is_same_v<E, unsigned char>)
        return 'B';
    else if constexpr (std::is_same_v<E, short>)
        return 's';
    else if constexpr (std::is_same_v<E, unsigned short>)
        return 'S';
    else if constexpr (std::is_same_v<E, int>)
        return 'i';
    else if constexpr (std::is_same_v<E, unsigned int>)
        return 'I';
    else
        return 0;
}

template <typename T>
TGLArg MakeArg(char AKind, T AValue) {
    TGLArg arg;
    arg.Kind = AKind;
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_pointer_t<T>;
        arg.IsPointer = true;
        arg.IsNull = AValue == nullptr;
        // A function pointer cannot be converted to void* by static_cast, and it has no elements,
        // so Element keeps its default.
        if constexpr (std::is_function_v<E>) {
            arg.Pointer = reinterpret_cast<const void*>(AValue);
        } else {
            arg.Pointer = static_cast<const void*>(AValue);
            arg.Element = ElementOf<E>();
            // Text is read only under kind 'S'. Other byte pointers, such as the data of
            // glColor4ubv, have no terminating zero to stop at.
            if constexpr (std::is_same_v<std::remove_cv_t<E>, char> ||
                          std::is_same_v<std::remove_cv_t<E>, GLubyte>)
                if (AKind == 'S' && AValue)
                    arg.Text = reinterpret_cast<const char*>(AValue);
        }
    } else {
        // A double holds 32-bit integers and floats exactly, so one field serves all scalar kinds.
        arg.Number = static_cast<double>(AValue);
    }
    return arg;
}

// One fake per entry: logs through the current recorder and returns its answer in the function's type.
template <int Id, typename F>
struct TFake;
// Having the entry's index as a template argument gives each entry a function of its own, so a
// plain function pointer can tell which entry was called without any stored state.
template <int Id, typename R, typename... A>
struct TFake<Id, R (*)(A...)> {
    static R Invoke(A... AArgs) {
        std::vector<TGLArg> args;
        args.reserve(sizeof...(A));
        const char* kinds = cKinds[Id];
        // The comma fold below evaluates left to right, which keeps letters and arguments in step.
        // For an entry without parameters it is empty, hence the casts to void that follow it.
        size_t i = 0;
        (args.push_back(MakeArg(kinds[i++], AArgs)), ...);
        (void)kinds;
        (void)i;
        // The call is dispatched before the fake returns, while the caller's pointers are still
        // good for reading.
        TGLRecorder::TResult result = TGLRecorder::Dispatch(Id, args);
        if constexpr (std::is_void_v<R>) {
            (void)result;
        } else if constexpr (std::is_pointer_v<R> && std::is_function_v<std::remove_pointer_t<R>>) {
            // Function pointers travel in their own result field, apart from data pointers and
            // numbers; this is the form that a procedure lookup returns.
            return reinterpret_cast<R>(result.Proc);
        } else if constexpr (std::is_pointer_v<R>) {
            return static_cast<R>(result.Pointer);
        } else {
            return static_cast<R>(result.Number);
        }
    }
};

// The group selects the macro that yields the real function's pointer type, from which TFake takes
// its return and parameter types.
#define VORLGL_FAKE(Group, Name) TFake<id_##Name, VORLGL_GL_TYPE_##Group(Name)>
#define VORLGL_CHECK_FAKE(Group, Name, Kinds)                                                                \
    static_assert(std::is_same_v<decltype(&VORLGL_FAKE(Group, Name)::Invoke), VORLGL_GL_TYPE_##Group(Name)>, \
                  "the fake of " #Name " must have its signature");                                          \
    static_assert(TKindsFit<VORLGL_GL_TYPE_##Group(Name)>::Check(Kinds),                                     \
                  "the kind letters of " #Name " must fit its parameter types");
VORLGL_GL_ENTRY_POINTS(VORLGL_CHECK_FAKE)
#undef VORLGL_CHECK_FAKE
using TAction = void (*)();
// Lambdas without captures convert to plain function pointers. The table expands the same list as
// TEntryId, so an id is also the position of its action here.
const TAction cInstallFake[] = {
#define VORLGL_INSTALL_FAKE(Group, Name, Kinds) [] { Name = &VORLGL_FAKE(Group, Name)::Invoke; },
    VORLGL_GL_ENTRY_POINTS(VORLGL_INSTALL_FAKE)
#undef VORLGL_INSTALL_FAKE
};
const TAction cClearEntry[] = {
#define VORLGL_CLEAR_ENTRY(Group, Name, Kinds) [] { Name = nullptr; },
    VORLGL_GL_ENTRY_POINTS(VORLGL_CLEAR_ENTRY)
#undef VORLGL_CLEAR_ENTRY
};

} // namespace

// AEntry must be from 0 to cEntryCount - 1; the -1 that EntryIndex gives for an unknown name is
// not an index. The same holds for ClearEntry and FakeProc.
void InstallFake(int AEntry) {
    cInstallFake[AEntry]();
}

void ClearEntry(int AEntry) {
    cClearEntry[AEntry]();
}

// Hands out the same function that InstallFake puts in the table. It must be cast back to the
// entry's own signature before it is called.
TGLProcAddress FakeProc(int AEntry) {
    static const TGLProcAddress procs[] = {
#define VORLGL_FAKE_PROC(Group, Name, Kinds)                                                                 \
    reinterpret_cast<TGLProcAddress>(&VORLGL_FAKE(Group, Name)::Invoke),
        VORLGL_GL_ENTRY_POINTS(VORLGL_FAKE_PROC)
#undef VORLGL_FAKE_PROC
    };
    return procs[AEntry];
}

} // namespace vorlgl::recording
