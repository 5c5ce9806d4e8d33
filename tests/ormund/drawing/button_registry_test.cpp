// The face registry: the framework's five faces registered before the
// program starts, lookups by class name (byte by byte, case counts), the
// first registration of a name staying in force, faces by numeric style
// and by a layout's attributes (the class name winning over the style),
// and the outsets read from a face that is made and dropped.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "ormund/core/CService.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/buttons/ButtonFaces.h"
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/layout/LayoutAttributes.h"

namespace button_registry_test {

using namespace Ormund;

// A layout's attributes, as texts.
class FakeAttributes : public CLayoutAttributeSource {
 public:
  // A name missing here stands for an attribute the layout does not set.
  std::map<std::string, std::string> values;

  // The text has to start with a number, since std::stoi throws on anything else.
  int32_t ReadInteger(const char* name, int32_t defaultValue) const override {
    const auto found = values.find(name);
    return found == values.end() ? defaultValue : std::stoi(found->second);
  }
  // For a missing name the result is false and the caller's text is left untouched.
  bool ReadString(const char* name, CString& text) const override {
    const auto found = values.find(name);
    if (found == values.end()) return false;
    text = CString(found->second.c_str());
    return true;
  }
};

// Every test leaves the registry as the program starts it.
class ButtonRegistryTest : public ::testing::Test {
 protected:
  // The order matters. A name's first registration stays in force, so the old entries must go
  // before the five faces are registered again; otherwise a name a test had taken over would keep
  // its factory.
  void TearDown() override {
    RecreateButtonGraphicRegistry();
    RegisterFrameworkButtonGraphics();
  }
};

// A face the tests register themselves.
class CTestFace : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  // Outsets that no framework face has, so a result read from this class can be told from theirs.
  CRect GetOutsets() const override { return CRect(1, 2, 3, 4); }
};

std::unique_ptr<CButtonGraphic> MakeTestFace() {
  return std::make_unique<CTestFace>(kControlStateNormal, kButtonValueOff);
}
// A factory that makes nothing, for the paths on which a null face is passed on.
std::unique_ptr<CButtonGraphic> MakeNoFace() { return nullptr; }

// Gives the type of the object itself, not of the pointer, so derived faces are told apart. A null
// pointer must not be dereferenced and gives void, which equals no face's type. The reference
// stays valid after a temporary face is gone, as type information lives as long as the program.
const std::type_info& TypeOf(const std::unique_ptr<CButtonGraphic>& face) {
  return face ? typeid(*face) : typeid(void);
}

TEST_F(ButtonRegistryTest, TheFrameworkFacesAreRegisteredAtStart) {
  ASSERT_TRUE(ButtonGraphicRegistryExists());
  const struct {
    const char* name;
    // Compared exactly: a plain face returned for a derived one's name does not pass.
    const std::type_info& type;
  } cases[] = {
      {"CButtonGraphic", typeid(CButtonGraphic)},
      {"CToolButtonGraphic", typeid(CToolButtonGraphic)},
      {"CDisclosureButtonGraphic", typeid(CDisclosureButtonGraphic)},
      {"CBevelButtonGraphic", typeid(CBevelButtonGraphic)},
      {"CEmptyButtonGraphic", typeid(CEmptyButtonGraphic)},
  };
  for (const auto& c : cases) {
    const auto face = MakeButtonGraphicByClass(c.name);
    // Needed before the face's state, value and rectangle are read through the pointer.
    ASSERT_TRUE(face) << c.name;
    EXPECT_EQ(TypeOf(face), c.type) << c.name;
    EXPECT_EQ(face->GetState(), 0);
    EXPECT_EQ(face->GetValue(), 0);
    EXPECT_EQ(face->GetRect(), CRect());
  }
}

TEST_F(ButtonRegistryTest, UnknownNamesGiveThePlainFace) {
  // Names are compared byte by byte: case and trailing bytes count.
  for (const char* name :
       {"CFancyButtonGraphic", "cbevelbuttongraphic", "CBevelButtonGraphic ", "", "CBevelButton"}) {
    const auto face = MakeButtonGraphicByClass(name);
    // An unknown name still yields a face, not null. "CBevelButton" shows that the beginning of a
    // registered name is not enough.
    ASSERT_TRUE(face) << name;
    EXPECT_EQ(TypeOf(face), typeid(CButtonGraphic)) << name;
  }
}

TEST_F(ButtonRegistryTest, ASecondRegistrationIsIgnored) {
  RegisterButtonGraphicClass("CButtonGraphic", &MakeTestFace);
  // Had the second registration replaced the first, this would be the test's own face.
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CButtonGraphic")), typeid(CButtonGraphic));
  RegisterButtonGraphicClass("CTestFace", &MakeTestFace);
  // The rule holds for names added later as well: had this one won, the lookup would give null.
  RegisterButtonGraphicClass("CTestFace", &MakeNoFace);
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CTestFace")), typeid(CTestFace));
}

TEST_F(ButtonRegistryTest, UnregisteringRemovesOnlyThatName) {
  RegisterButtonGraphicClass("CTestFace", &MakeTestFace);
  UnregisterButtonGraphicClass("CBevelButtonGraphic");
  UnregisterButtonGraphicClass("CNeverRegistered");
  // With its entry gone the name is treated like any unknown one and gives the plain face. The two
  // checks after it show that its neighbours are still there.
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CBevelButtonGraphic")), typeid(CButtonGraphic));
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CTestFace")), typeid(CTestFace));
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CToolButtonGraphic")), typeid(CToolButtonGraphic));
  // A name unregistered can be registered again, with another factory.
  RegisterButtonGraphicClass("CBevelButtonGraphic", &MakeTestFace);
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CBevelButtonGraphic")), typeid(CTestFace));
}

TEST_F(ButtonRegistryTest, ARegistrarRegistersWhileItLives) {
  {
    // The end of the block destroys the registrar, and that takes the name out again.
    const CButtonGraphicRegistrar registrar("CTestFace", &MakeTestFace);
    EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CTestFace")), typeid(CTestFace));
  }
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CTestFace")), typeid(CButtonGraphic));
}

TEST_F(ButtonRegistryTest, AFreshRegistryKnowsNoNames) {
  RecreateButtonGraphicRegistry();
  ASSERT_TRUE(ButtonGraphicRegistryExists());
  // The plain face comes from the fallback here, as the new registry holds no entries. That is why
  // the plain type alone does not prove that a name is registered.
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CBevelButtonGraphic")), typeid(CButtonGraphic));
  RegisterFrameworkButtonGraphics();
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CBevelButtonGraphic")), typeid(CBevelButtonGraphic));
}

TEST_F(ButtonRegistryTest, TheRegistryGoesWithTheServicesAtExit) {
  // Takes the registry away; TearDown brings it back for the next test, because registering a face
  // creates one when there is none.
  ShutDownServices();
  EXPECT_FALSE(ButtonGraphicRegistryExists());
  // Late registrars and lookups find no registry and make none.
  UnregisterButtonGraphicClass("CBevelButtonGraphic");
  EXPECT_FALSE(ButtonGraphicRegistryExists());
  // The fallback works without a registry too, so a late caller still gets a plain face.
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CBevelButtonGraphic")), typeid(CButtonGraphic));
  EXPECT_FALSE(ButtonGraphicRegistryExists());
  // Replaces a registry that exists, but does not bring back one that has been shut down.
  RecreateButtonGraphicRegistry();
  EXPECT_FALSE(ButtonGraphicRegistryExists());
  // A registration makes it again.
  RegisterButtonGraphicClass("CTestFace", &MakeTestFace);
  EXPECT_TRUE(ButtonGraphicRegistryExists());
  EXPECT_EQ(TypeOf(MakeButtonGraphicByClass("CTestFace")), typeid(CTestFace));
}

TEST_F(ButtonRegistryTest, AFactoryMayMakeNoFace) {
  RegisterButtonGraphicClass("CNoFace", &MakeNoFace);
  // A registered factory's null is handed on as it is; the plain face stands in for unknown names,
  // not for failed factories.
  EXPECT_EQ(MakeButtonGraphicByClass("CNoFace"), nullptr);
  FakeAttributes attributes;
  attributes.values = {{"button_style_class", "CNoFace"}};
  EXPECT_EQ(MakeButtonGraphicForPane(attributes), nullptr);
  // With no face to ask, the outsets are zero.
  EXPECT_EQ(GetButtonOutsetsForPane(attributes), CRect(0, 0, 0, 0));
}

TEST_F(ButtonRegistryTest, NumericStylesPickTheirFaces) {
  const struct {
    // The last two rows are numbers without a face of their own and give the plain one, just as
    // several of the named styles do.
    int32_t style;
    const std::type_info& type;
  } cases[] = {
      {kButtonStyle_Default, typeid(CButtonGraphic)},
      {kButtonStyle_Bevel, typeid(CBevelButtonGraphic)},
      {kButtonStyle_Push, typeid(CButtonGraphic)},
      {kButtonStyle_Check, typeid(CButtonGraphic)},
      {kButtonStyle_SmallRound, typeid(CButtonGraphic)},
      {kButtonStyle_Disclosure, typeid(CDisclosureButtonGraphic)},
      {kButtonStyle_Tool, typeid(CToolButtonGraphic)},
      {kButtonStyle_None, typeid(CEmptyButtonGraphic)},
      {12, typeid(CButtonGraphic)},
      {-1, typeid(CButtonGraphic)},
  };
  for (const auto& c : cases) {
    const auto face = MakeButtonGraphicForStyle(c.style);
    // Checked first, because the lines below read through the pointer.
    ASSERT_TRUE(face);
    EXPECT_EQ(TypeOf(face), c.type) << c.style;
    EXPECT_EQ(face->GetState(), 0);
    EXPECT_EQ(face->GetValue(), 0);
    EXPECT_EQ(face->GetRect(), CRect());
    // Takes the style number and no face from the caller. The framework faces have no outsets, so
    // each row expects zeros.
    EXPECT_EQ(GetButtonOutsetsForStyle(c.style), CRect(0, 0, 0, 0));
  }
}

TEST_F(ButtonRegistryTest, ALayoutsClassNameWinsOverItsStyle) {
  RegisterButtonGraphicClass("CTestFace", &MakeTestFace);
  const struct {
    // The class name decides even when it is not registered: "CUnregisteredGraphic" with style 1
    // gives the plain face, not the bevel one that style 1 gives by itself. The number counts in
    // the rows that have no class name.
    std::map<std::string, std::string> values;
    const std::type_info& type;
  } cases[] = {
      {{{"button_style_class", "CBevelButtonGraphic"}, {"button_style", "10"}},
       typeid(CBevelButtonGraphic)},
      {{{"button_style_class", "CUnregisteredGraphic"}, {"button_style", "1"}},
       typeid(CButtonGraphic)},
      {{{"button_style_class", ""}, {"button_style", "10"}}, typeid(CButtonGraphic)},
      {{{"button_style_class", "CTestFace"}}, typeid(CTestFace)},
      {{{"button_style", "10"}}, typeid(CToolButtonGraphic)},
      {{{"button_style", "9"}}, typeid(CDisclosureButtonGraphic)},
      {{{"button_style", "1"}}, typeid(CBevelButtonGraphic)},
      {{}, typeid(CButtonGraphic)},
  };
  // New attributes for each row, so no entry is carried over from the row before.
  for (const auto& c : cases) {
    FakeAttributes attributes;
    attributes.values = c.values;
    EXPECT_EQ(TypeOf(MakeButtonGraphicForPane(attributes)), c.type);
  }
}

TEST_F(ButtonRegistryTest, OutsetsComeFromTheFaceThatWouldBeMade) {
  RegisterButtonGraphicClass("CTestFace", &MakeTestFace);
  FakeAttributes attributes;
  attributes.values = {{"button_style_class", "CTestFace"}, {"button_style", "1"}};
  // The style in the same attributes would give zeros, so these numbers show that the outsets
  // follow the same choice of face as MakeButtonGraphicForPane.
  EXPECT_EQ(GetButtonOutsetsForPane(attributes), CRect(1, 2, 3, 4));
  attributes.values = {{"button_style", "1"}};
  EXPECT_EQ(GetButtonOutsetsForPane(attributes), CRect(0, 0, 0, 0));
}

TEST_F(ButtonRegistryTest, TheStyleAttributeHasADefault) {
  FakeAttributes attributes;
  // The attributes are still empty, so the caller's 7 comes back; once the attribute is set, its
  // own 10 replaces it.
  EXPECT_EQ(ReadButtonStyleAttribute(attributes, 7), 7);
  attributes.values = {{"button_style", "10"}};
  EXPECT_EQ(ReadButtonStyleAttribute(attributes, 7), 10);
}

}  // namespace button_registry_test
