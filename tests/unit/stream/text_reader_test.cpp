/*
 * The tests feed descriptions in Delphi's text form to ReadComponentText and compare the resulting
 * component tree with what the text says. The first group reads well-formed text, covering values,
 * nesting, references and the order of Loaded calls. A table of malformed texts then checks the
 * message of each refusal, and further tests check that a failed read leaves no component behind.
 * GLog carries the order of loading and freeing between the fakes and the checks, so it is emptied
 * before each test that uses it. The last test looks at the class registry by itself.
 */
#include "stream/text_reader.h"

#include "base/exceptions.h"
#include "stream/class_registry.h"
#include "stream_fakes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using namespace fakes;

// Every test gets its own form and registry, because the test framework builds a new fixture
// object for each one.
class TextReader : public testing::Test {
protected:
    // Cleared at the start, not at the end, since components freed along with the previous test's
    // form write to the log after that test's body has finished.
    void SetUp() override { GLog.clear(); }

    // Finds nested nodes as well, because the form owns every component at any depth. A missing
    // name, or a component of another class, is reported with the name that was asked for.
    TFakeNode* Node(const char* AName) {
        auto* node = dynamic_cast<TFakeNode*>(Form.FindComponent(AName));
        EXPECT_NE(node, nullptr) << AName;
        return node;
    }

    TClassRegistry Registry = MakeFakeRegistry();
    TFakeForm Form;
};

// Node1 gives an ordinary value for each simple kind, and Node2 gives the edge values: the largest
// int32, an integer for a float, an empty set and an empty string.
TEST_F(TextReader, ReadsEveryValueKind) {
    ReadComponentText(&Form, R"(object Form1: TFakeForm
  Caption = 'Marlo ScreenSaver'
  object Node1: TFakeNode
    Count = -12
    Scale = 0.001
    Radius = -1.5E-3
    Mode = fmFast
    Options = [foBlend, foFog]
    Caption = 'It''s '#233't'#$E9 +
      ' here'
    Coordinates = {
      0000803F 00000040
      00004040 0000803F}
    Visible = False // comments run to the end of the line
  end
  object Node2: TFakeNode
    Count = $7FFFFFFF
    Radius = 3
    Options = []
    Caption = ''
  end
end
)",
                      Registry);
    EXPECT_EQ(Form.Name(), "Form1");
    EXPECT_EQ(Form.Caption, "Marlo ScreenSaver");
    TFakeNode* n1 = Node("Node1");
    EXPECT_EQ(n1->Count, -12);
    EXPECT_EQ(n1->Scale, 0.001f); // the float32 nearest 0.001, rounded by the property
    EXPECT_EQ(n1->Radius, -1.5e-3);
    EXPECT_EQ(n1->Mode, TFakeMode::fmFast);
    EXPECT_EQ(n1->Options, (TSet<TFakeOption>{TFakeOption::foBlend, TFakeOption::foFog}));
    // A doubled quote stands for one quote. #233 and #$E9 are the same character, é, in decimal
    // and in hex, and become the two UTF-8 bytes C3 A9. The plus sign joins the part on the next
    // line.
    EXPECT_EQ(n1->Caption, "It's \xC3\xA9t\xC3\xA9 here");
    // Each pair of hex digits is one byte in the order written, so 0000803F gives 00 00 80 3F.
    // Blanks and line breaks between the groups do not count.
    const std::vector<uint8_t> coords = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,
                                         0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(n1->Coordinates, coords);
    EXPECT_FALSE(n1->Visible);
    TFakeNode* n2 = Node("Node2");
    // $7FFFFFFF is the highest value that the range check in the Count property lets through.
    EXPECT_EQ(n2->Count, 2147483647);
    EXPECT_EQ(n2->Radius, 3.0); // an integer where a float is expected
    EXPECT_TRUE(n2->Options.Empty());
    EXPECT_EQ(n2->Caption, "");
    // Node2 does not mention Visible, so the field keeps the value it was constructed with.
    EXPECT_TRUE(n2->Visible);
}

// The nested objects need no object and end lines of their own. The last path has blanks around
// its dots and must still be read as one path.
TEST_F(TextReader, DottedPathsReachNestedPropertyObjects) {
    ReadComponentText(&Form, R"(object Form1: TFakeForm
  object Ring: TFakeNode
    Material.Shininess = 64
    Material.Texture.Data = {FFD8FFE0 0010}
    Material . Texture . Disabled = False
  end
end)",
                      Registry);
    TFakeNode* ring = Node("Ring");
    EXPECT_EQ(ring->Material.Shininess, 64);
    EXPECT_EQ(ring->Material.Texture.Data, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}));
    // False differs from the field's initial true, so this shows that the value reached the
    // innermost object.
    EXPECT_FALSE(ring->Material.Texture.Disabled);
}

TEST_F(TextReader, TaggedPayloadInsideBinaryValue) {
    // The stored effects payload: count 1, then two tagged strings (read here as two of three).
    ReadComponentText(&Form, R"(object Form1: TFakeForm
  object Sphere1: TFakeNode
    Payload = {
      0202060A54474C424669726546580610474C466972654658
      4D616E6167657231}
  end
end)",
                      Registry);
    // The strings are compared in stored order. The count read first ends the loop, so exactly two
    // entries have to come back.
    EXPECT_EQ(Node("Sphere1")->Payload, (std::vector<std::string>{"TGLBFireFX", "GLFireFXManager1"}));
}

TEST_F(TextReader, NestedObjectsAreOwnedByRootAndChildrenOfTheirParent) {
    ReadComponentText(&Form, R"(object Form1: TFakeForm
  object Group: TFakeNode
    object Bar1: TFakeNode
      object Tip: TFakeNode
      end
    end
    object Bar2: TFakeNode
    end
  end
  object Timer1: TFakeTimer
    Interval = 30
  end
end)",
                      Registry);
    // Group, Bar1, Tip, Bar2 and Timer1 make five: nesting changes the parent, while the owner is
    // the form throughout.
    ASSERT_EQ(Form.ComponentCount(), 5);
    for (int i = 0; i < Form.ComponentCount(); ++i)
        EXPECT_EQ(Form.Components(i)->Owner(), &Form);
    TFakeNode* group = Node("Group");
    // The form is not a TFakeNode, so a node directly below it has no parent.
    EXPECT_EQ(group->Parent(), nullptr);
    // Children are listed in the order of the text, and Tip is missing because it belongs to Bar1.
    EXPECT_EQ(group->Children(), (std::vector<TFakeNode*>{Node("Bar1"), Node("Bar2")}));
    EXPECT_EQ(Node("Tip")->Parent(), Node("Bar1"));
    EXPECT_EQ(static_cast<TFakeTimer*>(Form.FindComponent("Timer1"))->Interval, 30);
}

// Camera refers to a node that comes later in the text and is nested in another one, so its
// reference cannot be resolved while Camera itself is being read.
TEST_F(TextReader, ReferencesResolveAfterReadingThenLoadedRunsInCreationOrderRootLast) {
    ReadComponentText(&Form, R"(object Form1: TFakeForm
  OnCreate = FormCreate
  object Camera: TFakeNode
    Target = target   // forward reference, names compare without regard to case
    Link = Form1
    OnProgress = NodeProgress
  end
  object Group: TFakeNode
    object Target: TFakeNode
      Link = Camera
      Target = nil
    end
  end
end)",
                      Registry);
    TFakeNode* camera = Node("Camera");
    TFakeNode* target = Node("Target");
    // The text says "target" while the component is called "Target", so this covers both the
    // forward reference and the comparison without case.
    EXPECT_EQ(camera->Target, target);
    // The root can be the target of a reference too, although it was not created by the reader.
    EXPECT_EQ(camera->Link, &Form);
    EXPECT_EQ(target->Link, camera);
    EXPECT_EQ(target->Target, nullptr);
    // Every reference was set before any Loaded ran; the root's Loaded (and its OnCreate) came last.
    EXPECT_EQ(camera->TargetAtLoaded, "Target");
    // The flag was noted while a property was being read; the next two checks show that the
    // loading state has ended by the time the reader returns.
    EXPECT_TRUE(camera->LoadingWhileRead);
    EXPECT_FALSE(camera->ComponentState().Contains(TComponentStateItem::csLoading));
    EXPECT_FALSE(Form.ComponentState().Contains(TComponentStateItem::csLoading));
    // Group is created before the Target nested inside it, so a parent's Loaded runs before its
    // child's.
    EXPECT_EQ(GLog,
              (std::vector<std::string>{"loaded Camera", "loaded Group", "loaded Target", "loaded Form1"}));
    // Fatal if the event was not set, because the next line calls it.
    ASSERT_TRUE(camera->OnProgress);
    camera->OnProgress(camera);
    // FormCreate was run by the form's Loaded during the read, and NodeProgress by the direct call
    // just above, hence this order.
    EXPECT_EQ(Form.Calls, (std::vector<std::string>{"FormCreate", "NodeProgress Camera"}));
}

struct ErrorCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only.
    const char* Name;
    const char* Text;
    const char* Message; // expected fragment of the EReadError's message
};

// Each body is put inside "object Form1: TFakeForm\n" ... "end\n" unless it starts with '!'.
const ErrorCase kErrorCases[] = {
    {"UnknownClass", "  object X: TNope\n  end\n", "line 2: object 'X': unknown class 'TNope'"},
    {"UnknownProperty", "  object N: TFakeNode\n    Bogus = 1\n  end\n",
     "line 3: property 'Bogus': TFakeNode has no property 'Bogus'"},
    {"UnknownRootProperty", "  Colour = clRed\n",
     "line 2: property 'Colour': TFakeForm has no property 'Colour'"},
    {"UnknownPropertyObject", "  object N: TFakeNode\n    Material.Nope.Data = {00}\n  end\n",
     "line 3: property 'Material.Nope.Data': TFakeMaterial has no property object 'Nope'"},
    {"UnknownNestedProperty", "  object N: TFakeNode\n    Material.Texture.Size = 1\n  end\n",
     "property 'Material.Texture.Size': TFakeTexture has no property 'Size'"},
    {"StringForInteger", "  object N: TFakeNode\n    Count = 'ten'\n  end\n",
     "line 3: property 'Count': expected an integer, found a string"},
    {"FloatForInteger", "  object N: TFakeNode\n    Count = 1.5\n  end\n",
     "expected an integer, found a float"},
    {"IdentForFloat", "  object N: TFakeNode\n    Radius = big\n  end\n",
     "expected a float, found an identifier"},
    {"SetForBinary", "  object N: TFakeNode\n    Coordinates = [a]\n  end\n",
     "expected binary data, found a set"},
    {"NotABoolean", "  object N: TFakeNode\n    Visible = Yes\n  end\n",
     "expected True or False, found 'Yes'"},
    {"UnknownEnumValue", "  object N: TFakeNode\n    Mode = fmWarp\n  end\n",
     "line 3: property 'Mode': unknown value 'fmWarp'"},
    {"UnknownSetElement", "  object N: TFakeNode\n    Options = [foBlend, foSmoke]\n  end\n",
     "unknown set element 'foSmoke'"},
    {"PropertyRangeCheck", "  object N: TFakeNode\n    Count = 4294967296\n  end\n",
     "property 'Count': integer out of range"},
    {"BinaryOfWrongLength", "  object N: TFakeNode\n    Coordinates = {0000803F}\n  end\n",
     "line 3: property 'Coordinates': expected 16 bytes, found 4"},
    {"BadPayload", "  object N: TFakeNode\n    Payload = {0201 060A 5447}\n  end\n",
     "line 3: property 'Payload': String length 10 at offset 2 runs past the end"},
    {"DanglingReference", "  object N: TFakeNode\n    Target = Ghost\n  end\n",
     "line 3: property 'Target': unknown component 'Ghost'"},
    {"ReferenceOfWrongClass", "  object N: TFakeNode\n    Target = T\n  end\n  object T: TFakeTimer\n  end\n",
     "line 3: property 'Target': 'T' is not a TFakeNode"},
    {"UnknownMethod", "  OnCreate = FormDestroy\n",
     "line 2: property 'OnCreate': unknown method 'FormDestroy'"},
    {"MethodOfWrongSignature", "  OnCreate = WrongSignature\n",
     "method 'WrongSignature' does not fit this event"},
    {"MalformedNumber", "  object N: TFakeNode\n    Count = 12ab\n  end\n",
     "line 3: property 'Count': malformed number '12ab'"},
    {"NumberWithTwoDots", "  object N: TFakeNode\n    Radius = 1.5.2\n  end\n", "malformed number '1.5.2'"},
    {"ExponentWithoutDigits", "  object N: TFakeNode\n    Radius = 1e+\n  end\n", "malformed number '1e+'"},
    {"HexWithoutDigits", "  object N: TFakeNode\n    Count = $\n  end\n", "malformed number '$'"},
    {"IntegerOverflow", "  object N: TFakeNode\n    Count = -99999999999999999999\n  end\n",
     "integer '-99999999999999999999' out of range"},
    {"FloatOverflow", "  object N: TFakeNode\n    Radius = 1e999\n  end\n", "float '1e999' out of range"},
    {"UnterminatedString", "  Caption = 'Marlo\n", "line 2: property 'Caption': unterminated string"},
    {"SurrogateCharacterCode", "  Caption = #55296\n", "invalid character code '#55296'"},
    {"CharacterCodeWithoutDigits", "  Caption = #x\n", "malformed character code '#'"},
    {"PlusWithoutString", "  Caption = 'a' + 3\n",
     "line 2: property 'Caption': string expected after '+', found '3'"},
    {"UnterminatedBinary",
     "!object Form1: TFakeForm\n  object N: TFakeNode\n    Coordinates = {0000\n      803F\n",
     "line 3: property 'Coordinates': unterminated binary value"},
    {"OddHexDigits", "  object N: TFakeNode\n    Coordinates = {000}\n  end\n", "odd number of hex digits"},
    {"BadBinaryCharacter", "  object N: TFakeNode\n    Coordinates = {00\n 0g}\n  end\n",
     "line 4: property 'Coordinates': invalid character 'g' in binary value"},
    {"UnterminatedSet", "  object N: TFakeNode\n    Options = [foBlend\n  end\n",
     "',' or ']' expected in set"},
    {"SetOfNumbers", "  object N: TFakeNode\n    Options = [1]\n  end\n", "set element expected, found '1'"},
    {"MissingValue", "  Caption = ]\n", "line 2: property 'Caption': value expected, found ']'"},
    {"MissingEquals", "  Caption 'x'\n", "line 2: property 'Caption': '=' expected, found a string"},
    {"UnexpectedCharacter", "  object N: TFakeNode\n    Count = @\n  end\n",
     "line 3: property 'Count': unexpected character '@'"},
    {"ControlCharacter", "  \x01\n", "line 2: unexpected character byte 0x01"},
    {"UnterminatedChild", "!object Form1: TFakeForm\n  object N: TFakeNode\n    Count = 1\n",
     "line 4: end of text inside object 'N' opened at line 2 (missing 'end')"},
    {"UnterminatedAfterChild", "!object Form1: TFakeForm\n  object N: TFakeNode\n  end\n",
     "line 4: end of text inside object 'Form1' opened at line 1 (missing 'end')"},
    {"UnterminatedRoot", "!object Form1: TFakeForm\n  Caption = 'x'\n",
     "line 3: end of text inside object 'Form1' opened at line 1"},
    {"DuplicateName", "  object N: TFakeNode\n  end\n  object n: TFakeNode\n  end\n",
     "line 4: object 'n': a component named 'n' already exists"},
    {"NameOfRoot", "  object Form1: TFakeNode\n  end\n", "a component named 'Form1' already exists"},
    {"ChildRefused", "  object T: TFakeTimer\n    object N: TFakeNode\n    end\n  end\n",
     "line 3: object 'N': a TFakeTimer cannot hold a child of class TFakeNode"},
    {"RootOfOtherClass", "!object Form1: TForm1\nend\n",
     "line 1: the description is of class 'TForm1', but its root is a TFakeForm"},
    {"TextAfterEnd", "!object Form1: TFakeForm\nend\nobject X: TFakeNode\nend\n",
     "line 3: 'object' after the end of the description"},
    {"Empty", "!", "line 1: 'object' expected, found end of text"},
    {"MissingColon", "!object Form1 TFakeForm\nend\n", "line 1: ':' expected, found 'TFakeForm'"},
    {"StrayToken", "  = 1\n", "line 2: property, 'object' or 'end' expected, found '='"},
};

// The test framework finds this overload by the argument's type and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const ErrorCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TextReaderError : public testing::TestWithParam<ErrorCase> {};

// Builds its own form and registry, because the parameterized fixture has none.
TEST_P(TextReaderError, RefusedWithLineAndPropertyAndNothingLeft) {
    const ErrorCase& c = GetParam();
    // The '!' is only a mark and is dropped before reading, so the case "Empty", which is just
    // "!", reads an empty text.
    const std::string text = c.Text[0] == '!' ? std::string(c.Text + 1)
                                              : "object Form1: TFakeForm\n" + std::string(c.Text) + "end\n";
    const TClassRegistry registry = MakeFakeRegistry();
    // This fixture has no SetUp to do it, and entries left by an earlier test would upset the
    // check on loaded entries below.
    GLog.clear();
    TFakeForm form;
    try {
        ReadComponentText(&form, text, registry);
        FAIL() << "no exception for:\n" << text;
    } catch (const EReadError& e) {
        // Only a fragment has to match, so some cases leave out the line or the property and check
        // just the reason.
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
    // Whatever was created before the error is freed again; nothing was loaded.
    EXPECT_EQ(form.ComponentCount(), 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix "loaded". Entries such as "freed N" are allowed.
    for (const std::string& entry : GLog)
        EXPECT_NE(entry.rfind("loaded", 0), 0u) << entry;
}

// Names each test after its case instead of its index, so a failure can be traced to its table
// row.
INSTANTIATE_TEST_SUITE_P(Malformed, TextReaderError, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& AInfo) { return AInfo.param.Name; });

// The unknown name Nobody is noticed only once references are resolved, when all four nodes
// already exist and A, B and C are linked to one another.
TEST_F(TextReader, FailureFreesNestedComponentsOnce) {
    // Parents free their children themselves; the reader must not free a child twice.
    EXPECT_THROW(ReadComponentText(&Form, R"(object Form1: TFakeForm
  object A: TFakeNode
    object B: TFakeNode
      object C: TFakeNode
      end
    end
  end
  object D: TFakeNode
    Target = Nobody
  end
end)",
                                   Registry),
                 EReadError);
    EXPECT_EQ(Form.ComponentCount(), 0);
    // The newest is freed first. C leaves B's list as it goes and B leaves A's, so A's destructor
    // finds no child left, and each name appears exactly once.
    EXPECT_EQ(GLog, (std::vector<std::string>{"freed D", "freed C", "freed B", "freed A"}));
}

// The text itself is faultless and the error comes from a component, so it has to arrive with its
// own type and message, not as an EReadError.
TEST_F(TextReader, ExceptionFromLoadedPassesThroughAndFreesCreatedComponents) {
    try {
        ReadComponentText(&Form, R"(object Form1: TFakeForm
  object A: TFakeNode
  end
  object B: TFakeNode
    FailOnLoad = True
  end
  object C: TFakeNode
  end
end)",
                          Registry);
        // Reached only if B's exception was swallowed somewhere on the way out.
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "cannot start B");
    }
    EXPECT_EQ(Form.ComponentCount(), 0);
    // B logs its entry before it throws. C and the form never get to Loaded, but C had been
    // created and is freed along with the other two.
    EXPECT_EQ(GLog, (std::vector<std::string>{"loaded A", "loaded B", "freed C", "freed B", "freed A"}));
}

TEST_F(TextReader, DeepNestingIsRefusedNotOverflowingTheStack) {
    std::string text = "object Form1: TFakeForm\n";
    // None of these objects is ever closed. The depth limit must stop the read at about 200
    // levels, long before the missing ends could be noticed.
    for (int i = 0; i < 5000; ++i)
        text += "object N" + std::to_string(i) + ": TFakeNode\n";
    try {
        ReadComponentText(&Form, text, Registry);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("nested more than 200 deep"), std::string::npos) << e.Message();
    }
    // The nodes created before the limit was reached must be gone as well.
    EXPECT_EQ(Form.ComponentCount(), 0);
}

TEST(ClassRegistry, ExactNamesAndFirstRegistrationKept) {
    TClassRegistry registry;
    EXPECT_TRUE(registry.RegisterComponentClass<TFakeNode>("TFakeNode"));
    // The name is taken, so the second class is turned down. The factory fetched below still has
    // to make a TFakeNode.
    EXPECT_FALSE(registry.RegisterComponentClass<TFakeTimer>("TFakeNode"));
    // A null factory is refused, and the lookup of "TEmpty" below shows that no entry was stored
    // for it.
    EXPECT_FALSE(registry.Register("TEmpty", nullptr));
    // Class names are matched with case, unlike the component names in references.
    EXPECT_EQ(registry.Find("tfakenode"), nullptr);
    EXPECT_EQ(registry.Find("TEmpty"), nullptr);
    const TComponentFactory* factory = registry.Find("TFakeNode");
    ASSERT_NE(factory, nullptr);
    TFakeForm owner;
    // The new component belongs to the owner passed in, so the test does not delete it itself.
    TComponent* made = (*factory)(&owner);
    EXPECT_EQ(made->ClassName(), "TFakeNode");
    EXPECT_EQ(made->Owner(), &owner);
    // Both calls have to return the same object, or classes registered through one call would not
    // be found through another.
    EXPECT_EQ(&GlobalClassRegistry(), &GlobalClassRegistry());
}

} // namespace
} // namespace vorlgl
