#pragma once
// Reader of the text form of the scene description:
//
//   object Form1: TForm1
//     Caption = 'Marlo ScreenSaver'
//     object GLCamera1: TGLCamera
//       Position.Coordinates = {0000000000000000 0000A0420000803F}
//     end
//   end
//
// Values: identifiers (enumeration values, True/False, component and method names), integers
// (decimal or $hex, optionally negative), floats (decimal with optional exponent), strings ('...',
// '' for a quote, #nnn character codes, pieces joined with +), sets [a, b] and binary data { hex }.
// Text after // up to the end of the line is a comment.

#include "base/component.h"
#include "stream/class_registry.h"

#include <string_view>

namespace vorlgl {

/// Reads the description AText into ARoot, which already exists (the main window) and must be of
/// the class the outermost object names. ARoot takes the stored name and properties. Every nested
/// object is created through ARegistry, owned by ARoot, named, put into its loading state and
/// offered to its enclosing object with AcceptStreamedChild before its own properties are read.
/// After the whole text is read, component references are resolved by name (among ARoot's
/// components and ARoot itself), then Loaded runs on every created component in creation order
/// and on ARoot last, so a window's creation handler started from its Loaded sees everything
/// loaded. Any failure raises EReadError "line N: property 'Path': problem" (or "line N: object
/// 'Name': problem", "line N: problem"); exceptions raised by Loaded pass through unchanged. On
/// failure every component the reader created is freed again, and ARoot is left in its loading
/// state, fit only to be freed.
void ReadComponentText(TComponent* ARoot, std::string_view AText,
                       const TClassRegistry& ARegistry = GlobalClassRegistry());

} // namespace vorlgl
