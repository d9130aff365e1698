/*
 * Builds a tree of components from its text form under a root supplied by the caller. Characters
 * become tokens on demand, a recursive-descent parser with one token of lookahead reads nested
 * objects and assignments, and a short-lived property reader hands each value to the component it
 * belongs to. References between components are queued during parsing and resolved once the whole
 * tree exists; the Loaded calls follow, with the root last. Errors in the text carry a line number
 * and, where known, the object or property. On failure the created components still alive are
 * freed, while the root stays with the caller.
 */
#include "stream/text_reader.h"

#include "base/exceptions.h"
#include "base/property_reader.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorlgl {

namespace {

// Deeper nesting than any scene needs; the limit keeps hostile input from exhausting the stack.
constexpr int kMaxNesting = 200;

// An error that already names its line (and property): passed on as it is.
class ELocatedReadError : public EReadError {
public:
    using EReadError::EReadError;
};

enum class TTokenKind { End, Ident, Integer, Float, String, Binary, Symbol };

// Kind decides which payload field has meaning. A default token is End, which is what Scan returns
// once the text is used up.
struct TToken {
    TTokenKind Kind = TTokenKind::End;
    // Line on which the token starts; a binary value may end on a later one.
    int Line = 1;
    std::string Text; // identifier, symbol, number as written, or the decoded string
    int64_t Integer = 0;
    double Float = 0;
    std::vector<uint8_t> Bytes;
};

using TValueKind = TStoredValueKind;

// Only the field that matches Kind is filled. String and Ident share Text, so Kind alone tells the
// quoted 'True' from the bare True.
struct TStoredValue {
    TValueKind Kind = TValueKind::Integer;
    int64_t Integer = 0;
    double Float = 0;
    std::string Text; // string or identifier
    std::vector<std::string> Set;
    std::vector<uint8_t> Bytes;
};

// The article is part of each phrase because Expect joins two of them: "expected an integer, found
// a string".
const char* KindName(TValueKind AKind) {
    switch (AKind) {
    case TValueKind::Integer:
        return "an integer";
    case TValueKind::Float:
        return "a float";
    case TValueKind::String:
        return "a string";
    case TValueKind::Ident:
        return "an identifier";
    case TValueKind::Set:
        return "a set";
    case TValueKind::Binary:
        return "binary data";
    }
    return "a value";
}

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}
// The -1 for a non-digit doubles as the stop condition of the scanning loops.
int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Used for keywords, True, False, nil and the root's name. Class names are compared exactly
// instead.
bool SameText(const std::string& A, const std::string& B) {
    return strcasecmp(A.c_str(), B.c_str()) == 0;
}

// A character as it may appear in a message: printable ASCII as is, anything else as a byte code.
std::string Printable(char c) {
    // Plain char may be signed; the cast keeps a byte such as 0xC3 positive, so it is reported as
    // "byte 0xC3".
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F)
        return std::string("'") + c + "'";
    return Format("byte 0x%02X", b);
}

std::string Describe(const TToken& AToken) {
    switch (AToken.Kind) {
    case TTokenKind::End:
        return "end of text";
    case TTokenKind::Ident:
    case TTokenKind::Symbol:
    case TTokenKind::Integer:
    case TTokenKind::Float:
        return "'" + AToken.Text + "'";
    case TTokenKind::String:
        return "a string";
    case TTokenKind::Binary:
        return "binary data";
    }
    return "a token";
}

// Picks one to four bytes by the size of the code. For 0x20AC the three-byte branch gives 0xE0|2,
// 0x80|2 and 0x80|0x2C, that is E2 82 AC. Surrogates and codes above 0x10FFFF must be refused by
// the caller, as ScanString does.
void AppendUtf8(std::string& AOut, uint32_t ACode) {
    if (ACode < 0x80) {
        AOut += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACode >> 6));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACode >> 18));
        AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

// Watches the components the reader creates, so that freeing them after a failure never touches
// one that some other component's destructor has already freed.
class TCreatedComponents : public TComponent {
public:
    // Has no owner, so the helper stays outside the tree being built.
    TCreatedComponents() : TComponent(nullptr) {}
    ~TCreatedComponents() override {
        // Leave quietly: the survivors need no notice of a helper they never knew.
        for (TComponent* c : FList)
            if (FAlive.count(c))
                RemoveFreeNotification(c);
    }
    VORLGL_CLASS_NAME(TCreatedComponents)

    void Add(TComponent* AComponent) {
        // FList records creation order and FAlive records survival. The free notification is what
        // lets Notification learn that a component has been destroyed.
        FList.push_back(AComponent);
        FAlive.insert(AComponent);
        FreeNotification(AComponent);
    }
    const std::vector<TComponent*>& List() const { return FList; }
    bool Alive(TComponent* AComponent) const { return FAlive.count(AComponent) != 0; }

    /// Frees every created component still alive, newest first (children before their parents).
    void FreeAll() {
        // Testing before decrementing lets the unsigned index run from size - 1 down to 0 and
        // skips an empty list. Alive is asked anew at each step because one delete may destroy
        // further components.
        for (size_t i = FList.size(); i-- > 0;)
            if (Alive(FList[i]))
                delete FList[i];
    }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        // The list entry stays behind on purpose of order; erasing an address that is not in the
        // set does nothing.
        if (AOperation == TOperation::opRemove)
            FAlive.erase(AComponent);
        TComponent::Notification(AComponent, AOperation);
    }

private:
    // Still holds the addresses of destroyed components, so an entry may be dereferenced only
    // after Alive confirms it.
    std::vector<TComponent*> FList;
    std::unordered_set<TComponent*> FAlive;
};

class TTextReader;

// Hands one parsed value to the property that asked for it.
class TValueSource final : public TPropertyReader {
public:
    // Both arguments are kept as references, so the source is usable only during the ReadProperty
    // call it was made for.
    TValueSource(TTextReader& AReader, const TStoredValue& AValue) : FReader(AReader), FValue(AValue) {}

    TStoredValueKind ValueKind() override { return FValue.Kind; }
    int64_t ReadInteger() override {
        Expect(TValueKind::Integer);
        return FValue.Integer;
    }
    double ReadFloat() override {
        // A whole number is accepted where a float is wanted, so 3 reads as 3.0. The reverse does
        // not hold: ReadInteger refuses 3.0.
        if (FValue.Kind == TValueKind::Integer)
            return static_cast<double>(FValue.Integer);
        Expect(TValueKind::Float);
        return FValue.Float;
    }
    std::string ReadString() override {
        Expect(TValueKind::String);
        return FValue.Text;
    }
    std::string ReadIdent() override {
        Expect(TValueKind::Ident);
        return FValue.Text;
    }
    bool ReadBoolean() override {
        // The two words are stored as identifiers, so a quoted 'True' fails here as a string.
        // Error never returns, hence no return statement at the end.
        Expect(TValueKind::Ident);
        if (SameText(FValue.Text, "True"))
            return true;
        if (SameText(FValue.Text, "False"))
            return false;
        Error("expected True or False, found '" + FValue.Text + "'");
    }
    std::vector<std::string> ReadSet() override {
        Expect(TValueKind::Set);
        return FValue.Set;
    }
    std::vector<uint8_t> ReadBinary() override {
        Expect(TValueKind::Binary);
        return FValue.Bytes;
    }
    void ReadReference(std::function<void(TComponent*)> ASetter) override;
    TComponent* Root() override;
    [[noreturn]] void Error(const std::string& AProblem) override;

private:
    void Expect(TValueKind AKind) {
        if (FValue.Kind != AKind)
            Error(std::string("expected ") + KindName(AKind) + ", found " + KindName(FValue.Kind));
    }

    TTextReader& FReader;
    const TStoredValue& FValue;
};

// Serves a single run, since position, line and queued references are not reset. The text and the
// registry are held by view and reference and must outlive the reader.
class TTextReader {
public:
    TTextReader(TComponent* ARoot, std::string_view AText, const TClassRegistry& ARegistry)
        : FRoot(ARoot), FText(AText), FRegistry(ARegistry) {}

    void Run() {
        try {
            ReadRoot();
            // Has to wait for the end of parsing, so that a property may name a component
            // described further down.
            ResolveReferences();
            // Copy: a Loaded handler is free to create components of its own.
            const std::vector<TComponent*> created = FCreated.List();
            // Aliveness is checked just before each call because an earlier Loaded handler may
            // have destroyed a later component.
            for (TComponent* c : created)
                if (FCreated.Alive(c))
                    c->Loaded();
            FRoot->Loaded();
        } catch (...) {
            // The root is not in FCreated and so survives, keeping whatever name and property
            // values it had already received.
            FCreated.FreeAll();
            throw;
        }
    }

    TComponent* Root() const { return FRoot; }

    void AddFixup(std::string AName, std::function<void(TComponent*)> ASetter) {
        // Line and context are copied now because both will have moved on by the time the
        // reference is resolved.
        FFixups.push_back({std::move(AName), std::move(ASetter), FContextLine, FContext});
    }

    /// Raises the located error for the current context (object or property), if any.
    [[noreturn]] void Fail(int ALine, const std::string& AProblem) const {
        std::string message = Format("line %d: ", ALine);
        if (!FContext.empty())
            message += FContext + ": ";
        throw ELocatedReadError(message + AProblem);
    }
    /// Raises the located error for the value being read.
    [[noreturn]] void FailValue(const std::string& AProblem) const { Fail(FContextLine, AProblem); }

private:
    struct TFixup {
        std::string Name;
        std::function<void(TComponent*)> Setter;
        int Line;
        std::string Context;
    };

    // ---- Tokens ----

    const TToken& Peek() {
        // The flag makes repeated peeks return the same token without moving further through the
        // text.
        if (!FHasPeeked) {
            FPeeked = Scan();
            FHasPeeked = true;
        }
        return FPeeked;
    }

    // Moves the token out of FPeeked, so a reference obtained from Peek must not be used after
    // this call.
    TToken Next() {
        Peek();
        FHasPeeked = false;
        return std::move(FPeeked);
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    char Cur() const { return FText[FPos]; }
    // Yields a NUL past the end, so lookahead needs no bounds check. Cur has no such guard and
    // requires that AtEnd is false.
    char At(size_t AOffset) const { return FPos + AOffset < FText.size() ? FText[FPos + AOffset] : '\0'; }

    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = Cur();
            if (c == '\n') {
                ++FLine;
                ++FPos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++FPos;
            } else if (c == '/' && At(1) == '/') {
                // Stops in front of the newline, leaving it to the first branch, which counts the
                // line.
                while (!AtEnd() && Cur() != '\n')
                    ++FPos;
            } else {
                break;
            }
        }
    }

    // Whether the next token starts with AChar, without scanning it (so that a malformed token on
    // the next line is reported for the statement it belongs to).
    bool NextCharIs(char AChar) {
        // Once a token has been peeked, FPos is already behind it, so the answer has to come from
        // the token.
        if (FHasPeeked)
            return FPeeked.Kind == TTokenKind::Symbol && FPeeked.Text.size() == 1 && FPeeked.Text[0] == AChar;
        SkipBlanks();
        return !AtEnd() && Cur() == AChar;
    }

    TToken Scan() {
        SkipBlanks();
        TToken token;
        // Taken after the blanks are skipped and before anything is consumed, so it is the line
        // where the token begins.
        token.Line = FLine;
        if (AtEnd())
            return token;
        const char c = Cur();
        if (IsIdentStart(c)) {
            const size_t start = FPos;
            while (!AtEnd() && IsIdentChar(Cur()))
                ++FPos;
            token.Kind = TTokenKind::Ident;
            token.Text = std::string(FText.substr(start, FPos - start));
        } else if (IsDigit(c) || c == '$' || (c == '-' && (IsDigit(At(1)) || At(1) == '$'))) {
            // A minus gets here only with a digit or '$' right behind it; in "- 5" it is reported
            // as an unexpected character.
            ScanNumber(token);
        } else if (c == '\'' || c == '#') {
            ScanString(token);
        } else if (c == '{') {
            ScanBinary(token);
        } else if (c == '=' || c == ':' || c == ',' || c == '[' || c == ']' || c == '.' || c == '+' ||
                   c == '(' || c == ')' || c == '<' || c == '>') {
            ++FPos;
            token.Kind = TTokenKind::Symbol;
            token.Text = std::string(1, c);
        } else {
            Fail(FLine, "unexpected character " + Printable(c));
        }
        return token;
    }

    // Works in two passes: the first finds where the number ends and whether it is hex, float or
    // decimal, the second converts exactly that stretch.
    void ScanNumber(TToken& AToken) {
        const size_t start = FPos;
        const bool negative = Cur() == '-';
        if (negative)
            ++FPos;
        bool malformed = false;
        bool isFloat = false;
        if (!AtEnd() && Cur() == '$') {
            ++FPos;
            const size_t digits = FPos;
            while (!AtEnd() && HexDigit(Cur()) >= 0)
                ++FPos;
            malformed = FPos == digits;
        } else {
            while (!AtEnd() && IsDigit(Cur()))
                ++FPos;
            // The dot needs a digit after it. In "1." it is left to the loop below, which marks
            // the number as malformed.
            if (!AtEnd() && Cur() == '.' && IsDigit(At(1))) {
                isFloat = true;
                ++FPos;
                while (!AtEnd() && IsDigit(Cur()))
                    ++FPos;
            }
            if (!AtEnd() && (Cur() == 'e' || Cur() == 'E')) {
                // An exponent alone makes a float, so "1e5" is one even without a dot. "1e" and
                // "1e+" have no exponent digits and are malformed.
                isFloat = true;
                ++FPos;
                if (!AtEnd() && (Cur() == '+' || Cur() == '-'))
                    ++FPos;
                const size_t digits = FPos;
                while (!AtEnd() && IsDigit(Cur()))
                    ++FPos;
                malformed = FPos == digits;
            }
        }
        // A number runs into no letter, digit or dot: "12ab", "1.2.3" and "$" are refused whole.
        while (!AtEnd() && (IsIdentChar(Cur()) || Cur() == '.')) {
            malformed = true;
            ++FPos;
        }
        AToken.Text = std::string(FText.substr(start, FPos - start));
        if (malformed)
            Fail(FLine, "malformed number '" + AToken.Text + "'");

        const char* first = FText.data() + start;
        const char* last = FText.data() + FPos;
        if (isFloat) {
            AToken.Kind = TTokenKind::Float;
            const auto result = std::from_chars(first, last, AToken.Float);
            // Catches values that do not fit a double, such as 1e999.
            if (result.ec != std::errc() || result.ptr != last)
                Fail(FLine, "float '" + AToken.Text + "' out of range");
        } else if (first[negative ? 1 : 0] == '$') {
            AToken.Kind = TTokenKind::Integer;
            uint64_t magnitude = 0;
            // from_chars knows neither '$' nor a sign in front of it, so both are stepped over:
            // -$FF is read as 255 and then negated.
            const auto result = std::from_chars(first + (negative ? 2 : 1), last, magnitude, 16);
            // Holding the magnitude to INT64_MAX keeps both the cast and the negation from
            // overflowing. The lowest int64_t value can therefore be written in decimal but not in
            // hex.
            if (result.ec != std::errc() || magnitude > uint64_t(INT64_MAX))
                Fail(FLine, "integer '" + AToken.Text + "' out of range");
            AToken.Integer = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        } else {
            AToken.Kind = TTokenKind::Integer;
            // Here the minus is part of the converted text, so the full int64_t range is accepted.
            const auto result = std::from_chars(first, last, AToken.Integer);
            if (result.ec != std::errc() || result.ptr != last)
                Fail(FLine, "integer '" + AToken.Text + "' out of range");
        }
    }

    // One string token: quoted pieces and #nnn character codes written next to each other.
    void ScanString(TToken& AToken) {
        AToken.Kind = TTokenKind::String;
        // Pieces must touch, as no blanks are skipped between them: 'It''s'#33 becomes It's! as
        // one token.
        while (!AtEnd() && (Cur() == '\'' || Cur() == '#')) {
            if (Cur() == '\'') {
                ++FPos;
                for (;;) {
                    // A quoted piece cannot span lines; a line break inside a string is written as
                    // a code such as #10.
                    if (AtEnd() || Cur() == '\n' || Cur() == '\r')
                        Fail(FLine, "unterminated string");
                    if (Cur() == '\'') {
                        if (At(1) != '\'')
                            break;
                        // A doubled quote stands for one: the first is skipped here and the second
                        // is appended below like an ordinary character.
                        ++FPos;
                    }
                    AToken.Text += Cur();
                    ++FPos;
                }
                ++FPos;
            } else {
                const size_t start = FPos;
                ++FPos;
                const bool hex = !AtEnd() && Cur() == '$';
                if (hex)
                    ++FPos;
                const size_t digits = FPos;
                uint32_t code = 0;
                while (!AtEnd() && (hex ? HexDigit(Cur()) >= 0 : IsDigit(Cur()))) {
                    // Once the code is above the limit it stops growing, so it cannot wrap around
                    // to a valid value. The largest possible result, 0x10FFFF * 16 + 15, still
                    // fits 32 bits. Remaining digits are consumed so that the message shows the
                    // code in full.
                    if (code <= 0x10FFFF)
                        code = code * (hex ? 16 : 10) +
                               static_cast<uint32_t>(hex ? HexDigit(Cur()) : Cur() - '0');
                    ++FPos;
                }
                const std::string written(FText.substr(start, FPos - start));
                if (FPos == digits)
                    Fail(FLine, "malformed character code '" + written + "'");
                // Surrogate codes are refused because they have no valid UTF-8 form.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Fail(FLine, "invalid character code '" + written + "'");
                AppendUtf8(AToken.Text, code);
            }
        }
    }

    void ScanBinary(TToken& AToken) {
        AToken.Kind = TTokenKind::Binary;
        // Kept because FLine advances with the content; errors about the value as a whole point at
        // its opening brace.
        const int startLine = FLine;
        ++FPos;
        // Holds the first digit of a pair until the second arrives, with -1 meaning none is
        // waiting. Blanks and line breaks may fall between the two, so {4 1} gives the single byte
        // 0x41.
        int high = -1;
        for (;;) {
            if (AtEnd())
                Fail(startLine, "unterminated binary value");
            const char c = Cur();
            ++FPos;
            if (c == '}')
                break;
            if (c == '\n') {
                // Newlines are counted here because SkipBlanks does not run inside the braces;
                // later line numbers would otherwise be too low.
                ++FLine;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            const int digit = HexDigit(c);
            if (digit < 0)
                Fail(FLine, "invalid character " + Printable(c) + " in binary value");
            if (high < 0) {
                high = digit;
            } else {
                AToken.Bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0)
            Fail(startLine, "odd number of hex digits in binary value");
    }

    // ---- Grammar ----

    bool IsKeyword(const TToken& AToken, const char* AWord) const {
        // Keywords reach the parser as ordinary identifiers and are recognised by position, in any
        // letter case.
        return AToken.Kind == TTokenKind::Ident && SameText(AToken.Text, AWord);
    }

    std::string ExpectIdent(const char* AWhat) {
        TToken token = Next();
        if (token.Kind != TTokenKind::Ident)
            Fail(token.Line, std::string(AWhat) + " expected, found " + Describe(token));
        return std::move(token.Text);
    }

    void ExpectSymbol(char ASymbol) {
        const TToken token = Next();
        // Looking at the first character is enough, since Scan gives a symbol exactly one.
        if (token.Kind != TTokenKind::Symbol || token.Text[0] != ASymbol)
            Fail(token.Line, std::string("'") + ASymbol + "' expected, found " + Describe(token));
    }

    struct THeader {
        std::string Name;
        std::string ClassName;
        // Line of the 'object' keyword, repeated in the message about a missing 'end'.
        int Line;
    };

    // "object Name: TClass", the 'object' already peeked.
    THeader ReadHeader() {
        THeader header;
        const TToken keyword = Next();
        header.Line = keyword.Line;
        if (!IsKeyword(keyword, "object"))
            Fail(keyword.Line, "'object' expected, found " + Describe(keyword));
        header.Name = ExpectIdent("component name");
        ExpectSymbol(':');
        header.ClassName = ExpectIdent("class name");
        return header;
    }

    void ReadRoot() {
        const THeader header = ReadHeader();
        // Checked before the root is touched, so a description of the wrong class leaves its name
        // and properties unchanged.
        if (header.ClassName != FRoot->ClassName())
            Fail(header.Line, "the description is of class '" + header.ClassName + "', but its root is a " +
                                  FRoot->ClassName());
        // The name must be set before the body is read, because ReadChild compares each child's
        // name with it.
        FRoot->SetName(header.Name);
        FRoot->BeginLoading();
        ReadBody(FRoot, header, 1);
        // Anything but blanks and comments after the root's 'end' is an error.
        const TToken after = Peek();
        if (after.Kind != TTokenKind::End)
            Fail(after.Line, Describe(after) + " after the end of the description");
    }

    void ReadBody(TComponent* AComponent, const THeader& AHeader, int ADepth) {
        for (;;) {
            const TToken& token = Peek();
            if (token.Kind == TTokenKind::End) {
                FContext.clear();
                Fail(token.Line, "end of text inside object '" + AHeader.Name + "' opened at line " +
                                     std::to_string(AHeader.Line) + " (missing 'end')");
            }
            // Tested ahead of the general identifier case, so no assignment can start with a
            // property called "end" or "object".
            if (IsKeyword(token, "end")) {
                Next();
                return;
            }
            if (IsKeyword(token, "object"))
                ReadChild(AComponent, ADepth + 1);
            else if (token.Kind == TTokenKind::Ident)
                ReadAssignment(AComponent);
            else
                Fail(token.Line, "property, 'object' or 'end' expected, found " + Describe(token));
        }
    }

    void ReadChild(TComponent* AParent, int ADepth) {
        const THeader header = ReadHeader();
        // Errors up to the child's body name this object and its header line.
        FContext = "object '" + header.Name + "'";
        FContextLine = header.Line;
        // The root's body has depth 1, so depth 200 is still accepted and 201 is refused before
        // the recursion goes on.
        if (ADepth > kMaxNesting)
            FailValue("objects nested more than " + std::to_string(kMaxNesting) + " deep");
        const TComponentFactory* factory = FRegistry.Find(header.ClassName);
        if (!factory)
            FailValue("unknown class '" + header.ClassName + "'");
        // The root's own name is taken as well, in any letter case: under a root Form1, a child
        // form1 is refused.
        if (SameText(header.Name, FRoot->Name()) || FRoot->FindComponent(header.Name))
            FailValue("a component named '" + header.Name + "' already exists");

        TComponent* child = nullptr;
        try {
            // The owner is the root at any depth, which is why FRoot->FindComponent is the one
            // lookup for names. The nesting itself is passed on through AcceptStreamedChild below.
            child = (*factory)(FRoot);
        } catch (const ELocatedReadError&) {
            // Passed on untouched, since wrapping it would put a second line number into the
            // message.
            throw;
        } catch (const Exception& e) {
            FailValue("cannot create a " + header.ClassName + ": " + e.Message());
        }
        VORLGL_ASSERT_MSG(child && child->Owner() == FRoot,
                          "class factory must create a component of the root");
        // Recorded before any further step that may throw, so that a failure from here on frees
        // the child too.
        FCreated.Add(child);
        child->SetName(header.Name);
        child->BeginLoading();
        bool accepted = false;
        try {
            accepted = AParent->AcceptStreamedChild(child);
        } catch (const ELocatedReadError&) {
            throw;
        } catch (const Exception& e) {
            FailValue(e.Message());
        }
        // A plain false gets this general message, while a parent that throws supplies its own
        // reason.
        if (!accepted)
            FailValue("a " + AParent->ClassName() + " cannot hold a child of class " + header.ClassName);
        // Cleared so that errors in the body are not blamed on the header; assignments and nested
        // objects set their own context.
        FContext.clear();
        ReadBody(child, header, ADepth);
    }

    void ReadAssignment(TComponent* AComponent) {
        // Read before the path is consumed, so an error at the '=' is reported at the line of the
        // property name.
        const int line = Peek().Line;
        std::vector<std::string> path{ExpectIdent("property name")};
        std::string pathText = path.back();
        while (NextCharIs('.')) {
            Next();
            path.push_back(ExpectIdent("property name"));
            pathText += "." + path.back();
        }
        FContext = "property '" + pathText + "'";
        FContextLine = line;
        ExpectSymbol('=');
        // The value is complete, including strings joined by '+', before the component sees any of
        // it.
        const TStoredValue value = ReadValue();
        Apply(AComponent, path, value);
        FContext.clear();
    }

    TStoredValue ReadValue() {
        TStoredValue value;
        TToken token = Next();
        // The value may begin on a later line than the name. From here on, type errors and queued
        // references report the value's line.
        FContextLine = token.Line;
        switch (token.Kind) {
        case TTokenKind::Ident:
            value.Kind = TValueKind::Ident;
            value.Text = std::move(token.Text);
            return value;
        case TTokenKind::Integer:
            value.Kind = TValueKind::Integer;
            value.Integer = token.Integer;
            return value;
        case TTokenKind::Float:
            value.Kind = TValueKind::Float;
            value.Float = token.Float;
            return value;
        case TTokenKind::Binary:
            value.Kind = TValueKind::Binary;
            value.Bytes = std::move(token.Bytes);
            return value;
        case TTokenKind::String:
            value.Kind = TValueKind::String;
            value.Text = std::move(token.Text);
            // Joins strings that may be spread over several lines: 'ab' + 'c' gives abc. Only the
            // next character is examined, so the following statement is not scanned yet.
            while (NextCharIs('+')) {
                Next();
                const TToken piece = Next();
                if (piece.Kind != TTokenKind::String)
                    Fail(piece.Line, "string expected after '+', found " + Describe(piece));
                value.Text += piece.Text;
            }
            return value;
        case TTokenKind::Symbol:
            if (token.Text[0] == '[') {
                value.Kind = TValueKind::Set;
                ReadSetElements(value.Set);
                return value;
            }
            // Symbols other than '[' end up at the shared error below, as does the end of the
            // text.
            break;
        case TTokenKind::End:
            break;
        }
        Fail(token.Line, "value expected, found " + Describe(token));
    }

    void ReadSetElements(std::vector<std::string>& AElements) {
        // The empty set is handled apart because the loop insists on an element first; for the
        // same reason "[a,]" is refused.
        if (NextCharIs(']')) {
            Next();
            return;
        }
        for (;;) {
            TToken element = Next();
            if (element.Kind != TTokenKind::Ident)
                Fail(element.Line, "set element expected, found " + Describe(element));
            // Elements are kept in written order, duplicates included; judging their names is left
            // to the property.
            AElements.push_back(std::move(element.Text));
            const TToken separator = Next();
            if (separator.Kind == TTokenKind::Symbol && separator.Text[0] == ']')
                return;
            if (separator.Kind != TTokenKind::Symbol || separator.Text[0] != ',')
                Fail(separator.Line, "',' or ']' expected in set, found " + Describe(separator));
        }
    }

    // Walks the dotted path through the published property objects and lets the last one read.
    void Apply(TComponent* AComponent, const std::vector<std::string>& APath, const TStoredValue& AValue) {
        try {
            TPersistent* target = AComponent;
            // Covers all but the last name. For Font.Size it asks the component for the object
            // Font, and Size is then read on that object. Writing i + 1 avoids subtracting from an
            // unsigned size.
            for (size_t i = 0; i + 1 < APath.size(); ++i) {
                TPersistent* next = target->PublishedObject(APath[i]);
                if (!next)
                    FailValue(target->ClassName() + " has no property object '" + APath[i] + "'");
                target = next;
            }
            TValueSource source(*this, AValue);
            // False means the name is unknown; a value that is refused arrives as an exception
            // instead.
            if (!target->ReadProperty(APath.back(), source))
                FailValue(target->ClassName() + " has no property '" + APath.back() + "'");
        } catch (const ELocatedReadError&) {
            throw;
        } catch (const Exception& e) {
            // A payload or setter that refuses the value: say where.
            FailValue(e.Message());
        }
    }

    void ResolveReferences() {
        for (TFixup& fixup : FFixups) {
            // Restores the context saved with the reference, so an error names the property that
            // made it, not the last one parsed.
            FContext = fixup.Context;
            TComponent* target = nullptr;
            // nil passes a null pointer to the setter without any lookup, so a component of that
            // name cannot be referenced.
            if (!SameText(fixup.Name, "nil")) {
                target = SameText(fixup.Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(fixup.Name);
                if (!target)
                    Fail(fixup.Line, "unknown component '" + fixup.Name + "'");
            }
            try {
                fixup.Setter(target);
            } catch (const ELocatedReadError&) {
                throw;
            } catch (const Exception& e) {
                Fail(fixup.Line, e.Message());
            }
        }
        FContext.clear();
    }

    TComponent* FRoot;
    std::string_view FText;
    const TClassRegistry& FRegistry;
    // Lies behind the peeked token while one is held, which is why grammar errors use the token's
    // own line.
    size_t FPos = 0;
    int FLine = 1;
    TToken FPeeked;
    bool FHasPeeked = false;
    std::string FContext; // "property 'Path'" or "object 'Name'" while one is being read
    // Set together with FContext, then moved to the value's line by ReadValue.
    int FContextLine = 0;
    std::vector<TFixup> FFixups;
    // On success its destructor only withdraws the notifications; the components live on under the
    // root.
    TCreatedComponents FCreated;
};

void TValueSource::ReadReference(std::function<void(TComponent*)> ASetter) {
    // Requires a bare name, nil included. The setter runs after parsing, when this source no
    // longer exists, so it must not hold on to it.
    Expect(TValueKind::Ident);
    FReader.AddFixup(FValue.Text, std::move(ASetter));
}

TComponent* TValueSource::Root() {
    return FReader.Root();
}

void TValueSource::Error(const std::string& AProblem) {
    FReader.FailValue(AProblem);
}

} // namespace

// Returns normally only after references are resolved and the Loaded calls are done. The reader
// copies the names it needs into its own strings, so AText has to stay valid just for the duration
// of the call.
void ReadComponentText(TComponent* ARoot, std::string_view AText, const TClassRegistry& ARegistry) {
    VORLGL_ASSERT_MSG(ARoot, "the description needs its root component");
    TTextReader reader(ARoot, AText, ARegistry);
    reader.Run();
}

} // namespace vorlgl
