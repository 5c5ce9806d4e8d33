// An in-memory structured writer and reader for tests: a tree of named
// texts, text lists, structures and array items that the settings code
// writes into and reads back without XMP. Unlike the XMP reader, entering
// an absent structure, array or item answers false.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/settings/fk_settings_io.h"

namespace fktest {

// One node type serves as root, structure, array and array item. Adding to a map or to the end of
// a deque leaves existing elements where they are, which the node pointers on the reader's and
// writer's stacks rely on.
struct MemoryNode {
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, MemoryNode> children;  // structures and arrays
  std::deque<MemoryNode> items;                // when this is an array
};

// Leaves a structure, array or item when its holder is destroyed. It removes whatever node is on
// top, so holders must be released in the reverse order of opening, and none may outlive the
// writer or reader whose stack it refers to.
class MemoryPop : public fk_structured_pop {
 public:
  explicit MemoryPop(std::vector<MemoryNode*>& stack) : fStack(stack) {}
  ~MemoryPop() override { fStack.pop_back(); }

 private:
  std::vector<MemoryNode*>& fStack;
};

class MemoryWriter : public fk_structured_writer {
 public:
  // The root is borrowed and has no pop of its own, so Top is valid as long as pushes and pops
  // match.
  explicit MemoryWriter(MemoryNode& root) : fStack{&root} {}

  fk_structured_pop_holder BeginStruct(const char* name) override {
    // The index operator creates the node on first use and finds it again later, so entering a
    // name twice adds to the same structure.
    return Push(&Top().children[name]);
  }
  fk_structured_pop_holder BeginArray(const char* name) override {
    return Push(&Top().children[name]);
  }
  // The index is ignored: items are stored in the order of the calls.
  fk_structured_pop_holder BeginArrayItem(int32_t) override {
    Top().items.emplace_back();
    return Push(&Top().items.back());
  }
  void SetString(const char* name, const dng_utf8_string& value) override {
    Top().values[name] = value.Text();
  }
  void SetStringList(const char* name, const dng_utf8_string_list& list,
                     bool) override {
    std::vector<std::string>& texts = Top().lists[name];
    // Writing a name again replaces its list instead of adding to it.
    texts.clear();
    for (uint32_t i = 0; i < list.Count(); ++i) texts.push_back(list[i].Text());
  }
  void SetText(const char* name, const char* text) override {
    Top().values[name] = text;
  }
  void SetReal(const char* name, double value) override {
    // 400 characters hold even the largest double, which has 309 digits before the point. Six
    // decimals are kept, so 0.1234567 reads back as 0.123457.
    char text[400];
    std::snprintf(text, sizeof text, "%0.6f", value);
    Top().values[name] = text;
  }
  void SetBoolean(const char* name, bool value) override {
    Top().values[name] = value ? "true" : "false";
  }
  void AppendKeptItem(const fk_structured_item& item) override {
    Top().items.emplace_back();
    Top().items.back().values["kept"] = item.Bytes();
  }

 private:
  MemoryNode& Top() { return *fStack.back(); }
  fk_structured_pop_holder Push(MemoryNode* node) {
    fStack.push_back(node);
    return std::make_unique<MemoryPop>(fStack);
  }

  std::vector<MemoryNode*> fStack;
};

class MemoryReader : public fk_structured_reader {
 public:
  explicit MemoryReader(MemoryNode& root) : fStack{&root} {}

  bool GetString(const char* name, dng_utf8_string& value) override {
    auto it = Top().values.find(name);
    if (it == Top().values.end()) return false;
    value.AssignText(it->second.c_str());
    return true;
  }
  bool GetStringList(const char* name, dng_utf8_string_list& list) override {
    auto it = Top().lists.find(name);
    if (it == Top().lists.end()) return false;
    // The texts are added after any the caller's list already holds.
    for (const std::string& s : it->second) {
      dng_utf8_string t;
      t.AssignText(s.c_str());
      list.Append(t);
    }
    return true;
  }
  bool GetReal(const char* name, double& value) override {
    dng_utf8_string text;
    double x = 0.0;
    // value is left alone unless a number was read, so a caller's default survives absent or
    // unreadable text.
    if (!GetString(name, text) || std::sscanf(text.Text(), "%lf", &x) != 1)
      return false;
    value = x;
    return true;
  }
  bool GetBoolean(const char* name, bool& value) override {
    dng_utf8_string text;
    if (!GetString(name, text)) return false;
    if (text.EqualsText("true"))
      value = true;
    else if (text.EqualsText("false"))
      value = false;
    else
      return false;
    return true;
  }
  bool OpenArray(const char* name, fk_structured_pop_holder& holder) override {
    return OpenStruct(name, holder);
  }
  bool OpenStruct(const char* name, fk_structured_pop_holder& holder) override {
    // Releasing the old holder first pops its node, so the lookup starts from the parent.
    // Otherwise the assignment below would destroy the old pop after the push and remove the node
    // just entered.
    holder.reset();
    auto it = Top().children.find(name);
    if (it == Top().children.end()) return false;
    holder = Push(&it->second);
    return true;
  }
  int32_t CountItems() override { return int32_t(Top().items.size()); }
  bool OpenArrayItem(int32_t index, fk_structured_pop_holder& holder) override {
    holder.reset();
    // Items count from 1: index 1 opens items[0], while 0 and CountItems() + 1 answer false.
    if (index < 1 || size_t(index) > Top().items.size()) return false;
    holder = Push(&Top().items[size_t(index) - 1]);
    return true;
  }

 private:
  MemoryNode& Top() { return *fStack.back(); }
  fk_structured_pop_holder Push(MemoryNode* node) {
    fStack.push_back(node);
    return std::make_unique<MemoryPop>(fStack);
  }

  std::vector<MemoryNode*> fStack;
};

}  // namespace fktest
