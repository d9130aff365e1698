#pragma once
// The engine's exception types: one base, and the kinds whose names the system's messages use.

#include <exception>
#include <string>

namespace vorlgl {

/// Base of every exception the engine raises; carries the message text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const { return FMessage; }

private:
    std::string FMessage;
};

#define VORLGL_DECLARE_EXCEPTION(Name, Base)                                                                 \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

/// A failed internal consistency check; message "%s (%s, ligne %d)".
VORLGL_DECLARE_EXCEPTION(EAssertionFailed, Exception);
/// A failed conversion or assignment between unrelated classes ("Impossible d'affecter %s à %s").
VORLGL_DECLARE_EXCEPTION(EConvertError, Exception);
/// A failed type cast of an object to a class it is not.
VORLGL_DECLARE_EXCEPTION(EInvalidCast, Exception);
/// An index or count outside a list's bounds.
VORLGL_DECLARE_EXCEPTION(EListError, Exception);
/// Misuse of rendering contexts.
VORLGL_DECLARE_EXCEPTION(EGLContext, Exception);
/// An error reported by OpenGL, or a driver that is too old.
VORLGL_DECLARE_EXCEPTION(EOpenGLError, Exception);
/// A texture image that cannot be loaded.
VORLGL_DECLARE_EXCEPTION(ETexture, Exception);
/// A failure reported by the operating system or the window system.
VORLGL_DECLARE_EXCEPTION(EOSError, Exception);
/// Picture data that cannot be read: names the format and what is wrong.
VORLGL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
/// Stored data (scene description, binary payloads, tagged values) that cannot be read.
VORLGL_DECLARE_EXCEPTION(EReadError, Exception);
/// A stream or file that cannot be written or read.
VORLGL_DECLARE_EXCEPTION(EFilerError, Exception);

/// printf-style formatting into a std::string.
std::string Format(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));

/// Raises EAssertionFailed with "%s (%s, ligne %d)"; an empty text stands for "Echec de l'assert".
[[noreturn]] void AssertionFailed(const char* AText, const char* AFile, int ALine);

} // namespace vorlgl

/// Internal consistency check; raises EAssertionFailed naming this file and line.
#define VORLGL_ASSERT(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::vorlgl::AssertionFailed("", __FILE__, __LINE__);                                               \
    } while (0)

/// Internal consistency check with its own message text.
#define VORLGL_ASSERT_MSG(cond, text)                                                                        \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::vorlgl::AssertionFailed((text), __FILE__, __LINE__);                                           \
    } while (0)
