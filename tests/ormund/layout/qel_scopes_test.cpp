// Scopes: name hashing, definition and shadowing, look-up along the chain,
// the string pool's blocks and the typed look-ups.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/layout/qel/CGenerator.h"
#include "ormund/layout/qel/QelProperties.h"

namespace Ormund {
namespace qel_scopes_test {

// Exercises expression scopes from the name hash up to the typed look-ups. A name's hash picks a
// bucket in a scope, a search that misses there goes on to the parent scope, and names and strings
// live in pools that a scope either owns or shares. The tests build small scope chains through
// NewExpressionScope, fill them by direct definitions or evaluated statements, and read them back.
// Many checks compare addresses rather than text, because where a string is stored matters as much
// as its spelling.
TEST(QelScopes, NameHashes) {
  const struct {
    const char* name;
    uint32_t bucket;
  } kCases[] = {{"a", 36},    {"ab", 19},         {"width", 71},
                {"true", 66}, {"align_fill", 51}, {"x-y", 43}};
  for (const auto& c : kCases) {
    EXPECT_EQ(QelNameHash(c.name), c.bucket) << c.name;
    EXPECT_EQ(QelName(c.name).hash % kQelBucketCount, c.bucket) << c.name;
  }
  // This compiles only while QelName can hash a literal in a constant expression.
  static_assert(QelName("width").hash % kQelBucketCount == 71);
}

TEST(QelScopes, DefinitionShadowingAndLookUp) {
  auto root = NewExpressionScope(nullptr);
  root->DefineConstant("x", 1);
  root->DefineConstant("x", 2);
  // A second definition in the same scope replaces the first, so the count stays at one.
  EXPECT_EQ(root->ListVariables().Count(), 1u);
  EXPECT_EQ(QelGetInteger(*root, "x", 0), 2);

  auto child = NewExpressionScope(root.get());
  child->DefineConstant("x", 3);
  EXPECT_EQ(QelGetInteger(*child, "x", 0), 3);
  // The child's x = 3 shadows the root's value without overwriting it.
  EXPECT_EQ(QelGetInteger(*root, "x", 0), 2);

  // Scopes without variables are passed on the way out.
  auto empty1 = NewExpressionScope(child.get());
  auto empty2 = NewExpressionScope(empty1.get());
  EXPECT_FALSE(empty2->HasVariables());
  EXPECT_EQ(QelGetInteger(*empty2, "x", 0), 3);
  EXPECT_TRUE(empty2->HasVariable("x"));
  EXPECT_FALSE(empty2->HasVariable("X"));  // case-sensitive
  // LookupLocal takes the hash from its caller and never climbs to the parent: empty1 gives null
  // although its parent child holds x.
  EXPECT_EQ(child->LookupLocal("x", QelNameHash("x"))->integer, 3);
  EXPECT_EQ(empty1->LookupLocal("x", QelNameHash("x")), nullptr);
}

TEST(QelScopes, StringPoolBlocks) {
  CQelStringPool pool;
  // Longer than an ordinary 3900-byte block, so the copy gets a block of its own: 5000 characters
  // and the terminator make 5001 bytes.
  const std::string big(5000, 'b');
  const char* copy = pool.Copy(big.data(), big.size());
  EXPECT_EQ(std::string(copy), big);
  ASSERT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.BlockSize(0), 5001u);
  const char* small = pool.Copy("ab", 2);
  EXPECT_STREQ(small, "ab");
  ASSERT_EQ(pool.BlockCount(), 2u);
  // The first block is exactly full, so even the three bytes of "ab" open a new one, this time of
  // the ordinary size. "cd" then fits behind it.
  EXPECT_EQ(pool.BlockSize(1), 3900u);
  (void)pool.Copy("cd", 2);
  EXPECT_EQ(pool.BlockCount(), 2u);
  // Index 5000 is the terminator of the first string, read through the old pointer after more
  // copies were made.
  EXPECT_STREQ(copy + 5000, "");  // strings never move
}

TEST(QelScopes, PoolRecordsAreAlignedAndKept) {
  CQelStringPool pool;
  (void)pool.Copy("odd", 3);
  // "odd" and its terminator take four bytes, so an eight-byte boundary has to be found inside the
  // same block.
  void* record = pool.Allocate(24, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 8, 0u);
  EXPECT_EQ(pool.BlockCount(), 1u);
  // A record that does not fit starts a block of its own size.
  void* big = pool.Allocate(10000);
  // Without an alignment argument the record must suit any ordinary type.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % alignof(std::max_align_t), 0u);
  ASSERT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.BlockSize(1), 10000u);
  // Large blocks given back serve the next large pool.
  {
    // The inner braces matter: this pool has to be destroyed, giving its block back, before the
    // next large pool asks for one.
    CQelStringPool large(CQelStringPool::kLargeBlockSize);
    (void)large.Copy("a", 1);
    EXPECT_EQ(large.BlockSize(0), CQelStringPool::kLargeBlockSize);
  }
  CQelStringPool again(CQelStringPool::kLargeBlockSize);
  EXPECT_STREQ(again.Copy("bc", 2), "bc");
}

TEST(QelScopes, CopiesOutliveTheirSource) {
  // Names of a scope with a pool of its own are copied, not shared: the
  // source may go first.
  auto target = NewExpressionScope(nullptr);
  {
    auto source = NewExpressionScope(nullptr);
    source->EvaluateStatements("wide = 3; flag = 1; label = 'Size';");
    // The child holds nothing itself, so each copy below must find its name through the parent.
    auto child = NewExpressionScope(source.get());
    EXPECT_TRUE(QelCopyInteger(*target, *child, "wide"));
    EXPECT_TRUE(QelCopyBoolean(*target, *child, QelName("flag")));
    EXPECT_TRUE(QelCopyString(*target, *child, "label"));
    EXPECT_FALSE(QelCopyInteger(*target, *child, QelName("narrow")));
  }
  EXPECT_EQ(QelGetInteger(*target, "wide", 0), 3);
  EXPECT_TRUE(QelGetBoolean(*target, "flag", false));
  EXPECT_STREQ(QelGetString(*target, "label", ""), "Size");
  // Scopes sharing one pool share the stored name.
  CQelStringPool shared;
  auto a = NewExpressionScope(nullptr, nullptr, &shared);
  auto b = NewExpressionScope(nullptr, nullptr, &shared);
  a->DefineConstant("both", 5);
  ASSERT_TRUE(QelCopyInteger(*b, *a, QelName("both")));
  // Both sides must be the same stored name, not just equal text; copying between scopes on one
  // pool adds no second name.
  EXPECT_EQ(b->FindVariable("both")->name, a->FindVariable("both")->name);
}

TEST(QelScopes, TypedLookUps) {
  auto scope = NewExpressionScope(nullptr);
  scope->DefineConstant("u", kQelUndefined);
  scope->DefineConstant("zero", 0);
  scope->EvaluateStatements("code = 'abcd'; short = 'ab';");
  // Seven is neither of the two boolean results, so a look-up that wrote nothing would show.
  uint8_t b = 7;
  int32_t i = 7;
  const char* s = nullptr;
  EXPECT_TRUE(scope->FindBooleanVariable("u", &b));
  // The undefined marker is a non-zero integer and so reads as true here.
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(scope->FindBooleanVariable("zero", &b));
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(scope->FindIntegerVariable("u", &i));
  EXPECT_EQ(i, kQelUndefined);
  EXPECT_TRUE(scope->FindCodeVariable("code", &i));
  // The four characters are packed with the first one highest: 0x61626364 is 1633837924.
  EXPECT_EQ(i, 1633837924);
  EXPECT_TRUE(scope->FindCodeVariable("short", &i));
  // Two characters make no code, yet the variable is found; only its integer is undefined.
  EXPECT_EQ(i, kQelUndefined);
  EXPECT_TRUE(scope->FindStringVariable("zero", &s));
  // An integer has no text. The look-up still succeeds and hands out the shared empty string,
  // compared by address.
  EXPECT_EQ(s, kQelEmptyString);
  i = 5;
  EXPECT_FALSE(scope->FindIntegerVariable("missing", &i));
  EXPECT_EQ(i, 5);  // written only when found
  try {
    (void)scope->FindIntegerVariable("u", nullptr);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Warning! (value != NULL)");
  }

  EXPECT_EQ(QelGetInteger(*scope, "missing", 9), 9);
  EXPECT_TRUE(QelGetBoolean(*scope, "u", false));
  EXPECT_STREQ(QelGetString(*scope, "short", nullptr), "ab");

  auto other = NewExpressionScope(nullptr);
  EXPECT_TRUE(QelCopyBoolean(*other, *scope, "code"));
  EXPECT_TRUE(QelCopyInteger(*other, *scope, "zero"));
  EXPECT_TRUE(QelCopyString(*other, *scope, "short"));
  EXPECT_FALSE(QelCopyInteger(*other, *scope, "missing"));
  // The boolean copy stores 0 or 1, not the source's integer, so 1633837924 arrives as 1.
  EXPECT_EQ(QelGetInteger(*other, "code", 0), 1);
  EXPECT_EQ(QelGetInteger(*other, "zero", 9), 0);
  const char* copied = QelGetString(*other, "short", nullptr);
  EXPECT_STREQ(copied, "ab");
  EXPECT_NE(copied, QelGetString(*scope, "short", nullptr));  // in the destination's pool
}

TEST(QelScopes, ViewScopeConstruction) {
  auto plain = NewExpressionScope(nullptr);
  try {
    // A parent that is not a view scope is refused, while a null parent is accepted below for a
    // top scope with its own generator.
    CExpressViewScope scope(plain.get(), nullptr, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Warning! (viewParentScope)");
  }
  class NoGenerator : public CGenerator {
    void BeginView(const char*, CExpressionScope*, CExpressionScope*) override {}
    CView* EndView(const char*, CExpressionScope*, CView*) override { return nullptr; }
  };
  NoGenerator generator;
  CExpressViewScope top(nullptr, &generator, nullptr, nullptr);
  // A nested view scope given no generator takes its parent's.
  EXPECT_EQ(CExpressViewScope(&top, nullptr, nullptr, nullptr).GetGenerator(), &generator);
}

TEST(QelScopes, ListVariablesBucketByBucketNewestFirst) {
  auto scope = NewExpressionScope(nullptr);
  // a and its partner share bucket 36; ab sits in 19; x-y in 43.
  std::string partner;
  // The break leaves only the inner loop; the empty() test in this condition ends the outer one
  // once a partner is found.
  for (char c = 'a'; c <= 'z' && partner.empty(); ++c)
    for (char d = 'a'; d <= 'z'; ++d)
      if (QelNameHash(std::string{c, d}) == 36) {
        partner = std::string{c, d};
        break;
      }
  ASSERT_FALSE(partner.empty());
  scope->DefineConstant("a", 1);
  scope->DefineString("ab", "text");
  scope->EvaluateStatements(("x = 'abcd'; " + partner + " = 2;").c_str());

  const CQelVariablePropertyList list = scope->ListVariables();
  ASSERT_EQ(list.Count(), 4u);
  // Order follows the bucket number, not the order of definition: 19, then 36 twice, then 59.
  EXPECT_STREQ(list.GetAt(0).GetName(), "ab");
  EXPECT_EQ(list.GetAt(0).GetKind(), kQelKindString);
  EXPECT_STREQ(list.GetAt(0).GetStringValue(), "text");
  EXPECT_EQ(list.GetAt(1).GetName(), partner);  // newest first in bucket 36
  EXPECT_EQ(list.GetAt(1).GetIntegerValue(), 2);
  EXPECT_STREQ(list.GetAt(2).GetName(), "a");
  EXPECT_STREQ(list.GetAt(3).GetName(), "x");  // bucket of x: 59
  // A four-character text has both an integer and a string, and is listed with neither kind.
  EXPECT_EQ(list.GetAt(3).GetKind(), kQelKindNone);
  for (size_t i = 0; i < list.Count(); ++i) EXPECT_NE(list.GetAt(i).GetKind(), kQelKindOutput);
}

}  // namespace qel_scopes_test
}  // namespace Ormund
