// Every stored property that a registered class declares in its table is reached by the reader
// under its dotted path: its declared default reads back, a value of another kind is refused with the
// kind the table names, and names outside the tables keep their errors.

#include "base/exceptions.h"
#include "base/property_table.h"
#include "effects/effects_module.h"
#include "objects/objects_module.h"
#include "scene/scene.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "timing/cadencer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// The root the descriptions are read into: it owns what the reader creates and has no methods.
class TTableRoot : public TComponent {
public:
    TTableRoot() : TComponent(nullptr) {}
    VORLGL_CLASS_NAME(TTableRoot)
};

// Every class the engine's layers register, each once, in the layers' own registration functions
// (the platform's viewer opens a window once loaded, so it is read in the display tests).
const TClassRegistry& LayerRegistry() {
    static const TClassRegistry registry = [] {
        TClassRegistry r;
        RegisterSceneClasses(r);
        RegisterTimingClasses(r);
        RegisterObjectClasses(r);
        RegisterEffectClasses(r);
        return r;
    }();
    return registry;
}

// One value property of a registered class, reached through APath ("Material.Texture.Disabled").
struct TLeaf {
    std::string ClassName;
    std::string Path;
    const TPropertyInfo* Info;
};

// Walks AObject's table, descending into its property objects.
void CollectLeaves(const std::string& AClassName, TPersistent& AObject, const std::string& APrefix,
                   std::vector<TLeaf>& ALeaves) {
    for (const TPropertyInfo* info : AObject.Properties().All()) {
        const std::string path = APrefix + info->Name;
        if (info->Kind == TPropertyKind::Object) {
            TPersistent* inner = AObject.PublishedObject(info->Name);
            ASSERT_NE(inner, nullptr) << AClassName << "." << path;
            CollectLeaves(AClassName, *inner, path + ".", ALeaves);
        } else {
            ALeaves.push_back({AClassName, path, info});
        }
    }
}

std::vector<TLeaf> AllLeaves() {
    std::vector<TLeaf> leaves;
    for (const std::string& className : LayerRegistry().ClassNames()) {
        TTableRoot root;
        TComponent* object = (*LayerRegistry().Find(className))(&root);
        CollectLeaves(className, *object, "", leaves);
    }
    return leaves;
}

// Reads "APath = AValue" into a new component of AClassName; the error message, or "" when it read.
std::string ReadOne(const std::string& AClassName, const std::string& APath, const std::string& AValue) {
    TTableRoot root;
    try {
        ReadComponentText(&root,
                          "object Root: TTableRoot\n  object Obj: " + AClassName + "\n    " + APath + " = " +
                              AValue + "\n  end\nend\n",
                          LayerRegistry());
        return "";
    } catch (const EReadError& e) {
        return e.Message();
    }
}

// A value of the declared kind that every such property takes, when the table names no default.
std::string SampleOf(const TPropertyInfo& AInfo) {
    if (AInfo.Default)
        return AInfo.Default;
    switch (AInfo.Kind) {
    case TPropertyKind::Float:
        return "0.5";
    case TPropertyKind::Reference:
        return "nil";
    default:
        return "";
    }
}

// A stored value of another kind, and the refusal it earns through the kind's reader.
std::pair<std::string, std::string> WrongKindOf(TPropertyKind AKind) {
    switch (AKind) {
    case TPropertyKind::Integer:
    case TPropertyKind::Color: // a colour that is not a name is an integer
        return {"'text'", "expected an integer, found a string"};
    case TPropertyKind::Float:
        return {"'text'", "expected a float, found a string"};
    case TPropertyKind::String:
        return {"12", "expected a string, found an integer"};
    case TPropertyKind::Set:
        return {"'text'", "expected a set, found a string"};
    case TPropertyKind::Binary:
        return {"'text'", "expected binary data, found a string"};
    default: // Boolean, Enum, Reference, Event: identifiers
        return {"'text'", "expected an identifier, found a string"};
    }
}

TEST(PropertyTables, EveryRegisteredClassPublishesItsTable) {
    const std::vector<std::string> names = LayerRegistry().ClassNames();
    EXPECT_EQ(names, (std::vector<std::string>{"TAnnulus", "TCube", "TDummyCube", "TGLCadencer", "TGLCamera",
                                               "TGLFireFXManager", "TGLLightSource", "TGLScene",
                                               "TGLThorFXManager", "TSphere", "TSprite"}));
    for (const std::string& className : names) {
        TTableRoot root;
        TComponent* object = (*LayerRegistry().Find(className))(&root);
        EXPECT_EQ(object->ClassName(), className);
        EXPECT_FALSE(object->Properties().All().empty()) << className;
    }
}

TEST(PropertyTables, EveryDeclaredPropertyArrivesThroughTheReader) {
    const std::vector<TLeaf> leaves = AllLeaves();
    ASSERT_GT(leaves.size(), 150u);
    for (const TLeaf& leaf : leaves) {
        SCOPED_TRACE(leaf.ClassName + " " + leaf.Path);
        const std::string prefix = "line 3: property '" + leaf.Path + "': ";
        // The entry reads with the reader of its declared kind.
        const auto [wrong, refusal] = WrongKindOf(leaf.Info->Kind);
        EXPECT_EQ(ReadOne(leaf.ClassName, leaf.Path, wrong), prefix + refusal);
        if (leaf.Info->Kind == TPropertyKind::Event) {
            // An event looks its handler up in the root, which has none.
            EXPECT_EQ(ReadOne(leaf.ClassName, leaf.Path, "NoHandler"), prefix + "unknown method 'NoHandler'");
            continue;
        }
        // A set takes only the members it names.
        if (leaf.Info->Kind == TPropertyKind::Set && leaf.Info->Stored != TStoredWhen::swNever) {
            EXPECT_EQ(ReadOne(leaf.ClassName, leaf.Path, "[NoSuchMember]"),
                      prefix + "unknown value 'NoSuchMember'");
        }
        // The declared default (or a sample of the kind) is a value the property takes.
        const std::string sample = SampleOf(*leaf.Info);
        if (!sample.empty()) {
            EXPECT_EQ(ReadOne(leaf.ClassName, leaf.Path, sample), "") << sample;
        }
        // References and payloads have no default text; design-time values are never written back.
        if (leaf.Info->Kind == TPropertyKind::Reference || leaf.Info->Kind == TPropertyKind::Binary ||
            leaf.Info->Stored == TStoredWhen::swNever) {
            EXPECT_EQ(leaf.Info->Default, nullptr);
        }
    }
}

TEST(PropertyTables, UnknownNamesKeepTheirErrors) {
    for (const std::string& className : LayerRegistry().ClassNames()) {
        SCOPED_TRACE(className);
        EXPECT_EQ(ReadOne(className, "NoSuchProperty", "1"),
                  "line 3: property 'NoSuchProperty': " + className + " has no property 'NoSuchProperty'");
        EXPECT_EQ(ReadOne(className, "NoSuchObject.X", "1"),
                  "line 3: property 'NoSuchObject.X': " + className +
                      " has no property object 'NoSuchObject'");
    }
    // A property object is not a value, nor a value a property object.
    EXPECT_EQ(ReadOne("TGLCamera", "Position", "1"),
              "line 3: property 'Position': TGLCamera has no property 'Position'");
    EXPECT_EQ(ReadOne("TGLCamera", "FocalLength.X", "1"),
              "line 3: property 'FocalLength.X': TGLCamera has no property object 'FocalLength'");
    EXPECT_EQ(ReadOne("TSphere", "Material.Texture.NoSuch", "1"),
              "line 3: property 'Material.Texture.NoSuch': TGLTexture has no property 'NoSuch'");
}

TEST(PropertyTables, DesignTimePositionIsReadAndDroppedByNonVisualComponentsOnly) {
    for (const char* className : {"TGLCadencer", "TGLFireFXManager", "TGLThorFXManager"}) {
        SCOPED_TRACE(className);
        EXPECT_EQ(ReadOne(className, "Left", "120"), "");
        EXPECT_EQ(ReadOne(className, "Top", "-8"), "");
        EXPECT_EQ(ReadOne(className, "Top", "'x'"),
                  "line 3: property 'Top': expected an integer, found a string");
    }
    // Scene nodes have no design-time position; a sphere's Top is its own latitude.
    EXPECT_EQ(ReadOne("TGLCamera", "Left", "1"), "line 3: property 'Left': TGLCamera has no property 'Left'");
    EXPECT_EQ(ReadOne("TSphere", "Top", "120"), "line 3: property 'Top': 120 is outside -90..90");
}

// Just past either end, so that a check on a narrower or a wider range fails too. (Inside the range
// the managers would allocate what the value says.)
TEST(PropertyTables, Int32PropertiesRefuseWhatDoesNotFit32Bits) {
    struct Case {
        const char* ClassName;
        const char* Path;
    };
    const Case cases[] = {{"TAnnulus", "Slices"},
                          {"TAnnulus", "Stacks"},
                          {"TAnnulus", "Loops"},
                          {"TSphere", "Slices"},
                          {"TSphere", "Stacks"},
                          {"TGLCadencer", "SleepLength"},
                          {"TGLFireFXManager", "MaxParticles"},
                          {"TGLFireFXManager", "ParticleLife"},
                          {"TGLThorFXManager", "Maxpoints"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ClassName) + "." + c.Path);
        const std::string prefix = std::string("line 3: property '") + c.Path + "': ";
        EXPECT_EQ(ReadOne(c.ClassName, c.Path, "2147483648"),
                  prefix + "2147483648 is outside -2147483648..2147483647");
        EXPECT_EQ(ReadOne(c.ClassName, c.Path, "-2147483649"),
                  prefix + "-2147483649 is outside -2147483648..2147483647");
    }
}

TEST(PropertyTables, TheFuzzDictionaryNamesEveryDeclaredProperty) {
    std::ifstream file(VORLGL_SOURCE_DIR "/fuzz/text_reader.dict");
    ASSERT_TRUE(file.good());
    std::set<std::string> words;
    for (std::string line; std::getline(file, line);)
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            words.insert(line.substr(1, line.size() - 2));
    std::set<std::string> missing;
    for (const std::string& className : LayerRegistry().ClassNames()) {
        if (!words.count(className))
            missing.insert(className);
        TTableRoot root;
        TComponent* object = (*LayerRegistry().Find(className))(&root);
        std::vector<TLeaf> leaves;
        CollectLeaves(className, *object, "", leaves);
        for (const TLeaf& leaf : leaves) {
            for (std::string::size_type start = 0;;) {
                const auto dot = leaf.Path.find('.', start);
                const std::string segment = leaf.Path.substr(start, dot - start);
                if (!words.count(segment))
                    missing.insert(segment);
                if (dot == std::string::npos)
                    break;
                start = dot + 1;
            }
        }
    }
    std::ostringstream list;
    for (const std::string& name : missing)
        list << "\"" << name << "\"\n";
    EXPECT_TRUE(missing.empty()) << "add to fuzz/text_reader.dict:\n" << list.str();
}

} // namespace
} // namespace vorlgl
