/*
 * Tells the property reader which settings a scene description may give the image control, and how
 * each value reaches the object. Every plain entry pairs a name, a kind and a default text with a
 * function that reads straight into the control's field, while the picture entry returns the
 * nested object.
 */
#include "image_control.h"

#include "base/property_reader.h"

namespace vorlgl {

const TPropertyTable& TImage::StaticProperties() {
    // Built on the first call and kept until the program ends, so callers can hold the returned
    // reference.
    static const TPropertyTable table(
        {&TComponent::StaticProperties()},
        {Property("Left", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TImage>(AObject).FLeft = static_cast<int>(AReader.ReadInteger());
                  }),
         Property("Top", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TImage>(AObject).FTop = static_cast<int>(AReader.ReadInteger());
                  }),
         Property("Width", TPropertyKind::Integer, "105",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // The default "105" repeats FWidth's initial value in the class, as the
                      // other defaults do; change both together.
                      As<TImage>(AObject).FWidth = static_cast<int>(AReader.ReadInteger());
                  }),
         Property("Height", TPropertyKind::Integer, "105",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TImage>(AObject).FHeight = static_cast<int>(AReader.ReadInteger());
                  }),
         Property("IncrementalDisplay", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TImage>(AObject).FIncrementalDisplay = AReader.ReadBoolean();
                  }),
         ObjectProperty("Picture",
                        [](TPersistent& AObject) -> TPersistent* { return &As<TImage>(AObject).FPicture; })});
    return table;
}

} // namespace vorlgl
