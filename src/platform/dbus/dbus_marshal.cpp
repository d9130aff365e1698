/*
 * Translates between TDBusValue trees and libdbus messages in both directions. Outgoing arguments
 * take two recursive walks: Check throws EDBusError (dfBadRequest) on a value that cannot be
 * carried, then Append writes the values and reports failure by returning false. Incoming messages
 * go through Read, which rebuilds the tree by recursing into containers, while ReadDBusMessage
 * adds the header fields. The walks switch on the one-letter D-Bus type codes and keep no state
 * between calls. LoadDBusLibrary must have succeeded first, since the libdbus calls here go
 * through its pointers.
 */
#include "platform/dbus/dbus_marshal.h"

#include <fcntl.h>

#include <cstring>

namespace vorlgl {

namespace {

// AWhy completes the sentence "cannot send ...", so callers pass a noun phrase.
[[noreturn]] void BadRequest(const std::string& AWhy) {
    throw EDBusError(TDBusFailure::dfBadRequest, "cannot send " + AWhy);
}

// The codes of types that hold no other value; Check allows a dict entry's key to be one of these
// and not a container.
bool IsBasic(char AType) {
    return std::strchr("ybnqiuxtdsogh", AType) != nullptr;
}

// libdbus ends the process on an argument it cannot carry: everything is checked before it sees it.
void Check(const TDBusValue& AValue, bool AInArray) {
    const char type = AValue.Type();
    switch (type) {
    case 's':
    case 'o':
    case 'g': {
        const std::string& text = AValue.AsString();
        // The text goes to libdbus as a C string, which ends at the first NUL: "a\0b" would pass
        // the UTF-8 test and be sent as "a".
        if (text.find('\0') != std::string::npos || !dbus_validate_utf8(text.c_str(), nullptr))
            BadRequest("a string that is not UTF-8 text");
        if (type == 'o' && !dbus_validate_path(text.c_str(), nullptr))
            BadRequest("'" + text + "' as an object path");
        // An empty signature is valid; any other must be whole types.
        if (type == 'g' && !text.empty() && !dbus_signature_validate(text.c_str(), nullptr))
            BadRequest("'" + text + "' as a signature");
        return;
    }
    case 'h':
        // libdbus would fail on it only while writing the message, as if memory had run out.
        if (fcntl(AValue.AsUnixFd(), F_GETFD) == -1)
            BadRequest(Format("the file descriptor %d, which is not open", AValue.AsUnixFd()));
        return;
    case 'v':
        // A variant's content starts afresh outside any array, so a dict entry directly inside a
        // variant is refused.
        Check(AValue.VariantContent(), false);
        return;
    case 'a':
        // Validates the whole array type, because an element type may not stand alone: "a{sv}" is
        // a valid single type, "{sv}" is not. An empty array is tested too, as its element type is
        // still written.
        if (!dbus_signature_validate_single(AValue.TypeSignature().c_str(), nullptr))
            BadRequest("an array of '" + AValue.ElementSignature() + "'");
        for (const TDBusValue& item : AValue.Items()) {
            // The element type is written once for the whole array, so an item of type 'i' in an
            // array of 's' would contradict it.
            if (item.TypeSignature() != AValue.ElementSignature())
                BadRequest("'" + item.TypeSignature() + "' in an array of '" + AValue.ElementSignature() +
                           "'");
            // True here is what lets a dict entry through; the other recursive calls pass false.
            Check(item, true);
        }
        return;
    case 'r':
        // D-Bus has no struct without fields.
        if (AValue.Items().empty())
            BadRequest("an empty struct");
        for (const TDBusValue& field : AValue.Items())
            Check(field, false);
        return;
    case 'e':
        if (!AInArray || !IsBasic(AValue.Items()[0].Type()))
            BadRequest("a dict entry outside an array, or with a container as key");
        Check(AValue.Items()[0], false);
        Check(AValue.Items()[1], false);
        return;
    // Only the type code is tested here: bytes, booleans and numbers have no content to validate.
    default:
        if (!IsBasic(type))
            BadRequest(Format("the type '%c'", type));
    }
}

// Writes one value that is not a container. dbus_message_iter_append_basic takes an untyped
// pointer and reads as many bytes as the type code says, so each case first copies into a local of
// exactly that type. False means libdbus ran out of memory.
bool AppendBasic(DBusMessageIter* AIter, const TDBusValue& AValue) {
    switch (AValue.Type()) {
    case 'y': {
        const unsigned char value = AValue.AsByte();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_BYTE, &value);
    }
    case 'b': {
        // dbus_bool_t is 32 bits wide; the address of a C++ bool would make libdbus read beyond
        // it.
        const dbus_bool_t value = AValue.AsBool();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_BOOLEAN, &value);
    }
    case 'n': {
        const dbus_int16_t value = AValue.AsInt16();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_INT16, &value);
    }
    case 'q': {
        const dbus_uint16_t value = AValue.AsUint16();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_UINT16, &value);
    }
    case 'i': {
        const dbus_int32_t value = AValue.AsInt32();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_INT32, &value);
    }
    case 'u': {
        const dbus_uint32_t value = AValue.AsUint32();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_UINT32, &value);
    }
    case 'x': {
        const dbus_int64_t value = AValue.AsInt64();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_INT64, &value);
    }
    case 't': {
        const dbus_uint64_t value = AValue.AsUint64();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_UINT64, &value);
    }
    case 'd': {
        const double value = AValue.AsDouble();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_DOUBLE, &value);
    }
    case 'h': {
        // libdbus puts a duplicate into the message: the caller's descriptor stays the caller's.
        const int value = AValue.AsUnixFd();
        return dbus_message_iter_append_basic(AIter, DBUS_TYPE_UNIX_FD, &value);
    }
    // For these types libdbus wants the address of the char pointer, not the pointer itself. The
    // D-Bus type codes are the letters themselves, so Type() is passed on unchanged.
    default: { // 's', 'o', 'g'
        const char* value = AValue.AsString().c_str();
        return dbus_message_iter_append_basic(AIter, AValue.Type(), &value);
    }
    }
}

// Writes AValue at AIter, recursing through containers, and returns false as soon as a step fails.
// It validates nothing itself, so Check must have accepted the value before.
bool Append(DBusMessageIter* AIter, const TDBusValue& AValue) {
    int container = DBUS_TYPE_INVALID;
    // Filled for variants and arrays, whose contained type must be declared on opening: "{sv}" for
    // an array of type "a{sv}". It stays empty for structs and dict entries, for which libdbus
    // requires a null signature.
    std::string signature;
    switch (AValue.Type()) {
    case 'v':
        container = DBUS_TYPE_VARIANT;
        signature = AValue.VariantContent().TypeSignature();
        break;
    case 'a':
        container = DBUS_TYPE_ARRAY;
        signature = AValue.ElementSignature();
        break;
    case 'r':
        container = DBUS_TYPE_STRUCT;
        break;
    case 'e':
        container = DBUS_TYPE_DICT_ENTRY;
        break;
    default:
        return AppendBasic(AIter, AValue);
    }
    DBusMessageIter inner;
    if (!dbus_message_iter_open_container(AIter, container, signature.empty() ? nullptr : signature.c_str(),
                                          &inner))
        return false;
    // Serves all four containers, so a variant's Items() must yield its content and a dict entry's
    // its key, then its value.
    for (const TDBusValue& item : AValue.Items())
        if (!Append(&inner, item)) {
            // An opened container must be either closed or abandoned before its parent is used
            // again.
            dbus_message_iter_abandon_container(AIter, &inner);
            return false;
        }
    return dbus_message_iter_close_container(AIter, &inner);
}

// Rebuilds the value at AIter without moving past it; the caller advances. Throws EDBusError
// (dfBadAnswer) for a type it does not take, at whatever depth it occurs.
TDBusValue Read(DBusMessageIter* AIter) {
    const int type = dbus_message_iter_get_arg_type(AIter);
    switch (type) {
    case DBUS_TYPE_BYTE: {
        unsigned char value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Byte(value);
    }
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Bool(value != 0);
    }
    case DBUS_TYPE_INT16: {
        dbus_int16_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Int16(value);
    }
    case DBUS_TYPE_UINT16: {
        dbus_uint16_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Uint16(value);
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Int32(value);
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Uint32(value);
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Int64(value);
    }
    case DBUS_TYPE_UINT64: {
        dbus_uint64_t value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Uint64(value);
    }
    case DBUS_TYPE_DOUBLE: {
        double value = 0;
        dbus_message_iter_get_basic(AIter, &value);
        return TDBusValue::Double(value);
    }
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
        const char* value = nullptr;
        dbus_message_iter_get_basic(AIter, &value);
        std::string text = value ? value : "";
        return type == DBUS_TYPE_STRING        ? TDBusValue::String(std::move(text))
               : type == DBUS_TYPE_OBJECT_PATH ? TDBusValue::ObjectPath(std::move(text))
                                               : TDBusValue::Signature(std::move(text));
    }
    case DBUS_TYPE_VARIANT:
    case DBUS_TYPE_ARRAY:
    case DBUS_TYPE_STRUCT:
    case DBUS_TYPE_DICT_ENTRY: {
        std::string element;
        if (type == DBUS_TYPE_ARRAY) {
            // The element type comes from the signature and not from the items, since an empty
            // array has none: "a{sv}" gives "{sv}". The string belongs to the caller, so it is
            // copied and then released with dbus_free.
            char* signature = dbus_message_iter_get_signature(AIter);
            if (!signature)
                throw EDBusError(TDBusFailure::dfBadAnswer, "out of memory reading a D-Bus message");
            element = signature + 1; // without its 'a'
            dbus_free(signature);
        }
        std::vector<TDBusValue> items;
        DBusMessageIter inner;
        dbus_message_iter_recurse(AIter, &inner);
        // Read leaves the iterator where it is, so this step moves it on; DBUS_TYPE_INVALID marks
        // the end of the container, at once for an empty array.
        for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID; dbus_message_iter_next(&inner))
            items.push_back(Read(&inner));
        // libdbus has validated the message: the containers hold what their types say.
        if (type == DBUS_TYPE_VARIANT)
            return TDBusValue::Variant(std::move(items.at(0)));
        if (type == DBUS_TYPE_ARRAY)
            return TDBusValue::Array(std::move(element), std::move(items));
        if (type == DBUS_TYPE_STRUCT)
            return TDBusValue::Struct(std::move(items));
        return TDBusValue::DictEntry(std::move(items.at(0)), std::move(items.at(1)));
    }
    // File descriptors end up here as well: they can be sent, but a message that carries one is
    // refused on reading.
    default:
        throw EDBusError(TDBusFailure::dfBadAnswer,
                         Format("a D-Bus message carries the type '%c', which is not taken", type));
    }
}

// Header fields are optional in a message and libdbus returns null for an absent one, which must
// not reach a std::string.
const char* OrEmpty(const char* AText) {
    return AText ? AText : "";
}

} // namespace

// The value counts as a top-level argument, so a bare dict entry is refused.
void CheckDBusValue(const TDBusValue& AValue) {
    Check(AValue, false);
}

bool AppendDBusArguments(DBusMessage* AMessage, const std::vector<TDBusValue>& AArguments) {
    // All arguments are checked before the first is written, so a refusal of the last one still
    // leaves AMessage untouched.
    for (const TDBusValue& argument : AArguments)
        CheckDBusValue(argument);
    DBusMessageIter iter;
    dbus_message_iter_init_append(AMessage, &iter);
    for (const TDBusValue& argument : AArguments)
        if (!Append(&iter, argument))
            return false;
    return true;
}

TDBusMessageData ReadDBusMessage(DBusMessage* AMessage) {
    TDBusMessageData data;
    data.Sender = OrEmpty(dbus_message_get_sender(AMessage));
    data.Path = OrEmpty(dbus_message_get_path(AMessage));
    data.Interface = OrEmpty(dbus_message_get_interface(AMessage));
    data.Member = OrEmpty(dbus_message_get_member(AMessage));
    DBusMessageIter iter;
    // dbus_message_iter_init returns false for a message without arguments; Arguments then stays
    // empty.
    if (dbus_message_iter_init(AMessage, &iter))
        for (; dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_INVALID; dbus_message_iter_next(&iter))
            data.Arguments.push_back(Read(&iter));
    return data;
}

} // namespace vorlgl
