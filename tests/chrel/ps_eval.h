// A small evaluator for the PostScript procedures the colour engine writes
// (numbers, nested procedures and the stack and arithmetic operators they
// use), so tests can run a Decode or Encode procedure on a value.
#pragma once

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace chreltest {

// One value in one of three forms: `items` set means a procedure or array, a non-empty `name`
// means an operator, and otherwise it is `number`. Test them in that order. Copies share `items`,
// so a procedure can be duplicated on the stack cheaply, but a change through one copy would show
// in all of them.
struct PSObject {
  double number = 0;
  std::shared_ptr<std::vector<PSObject>> items;  // set for procedures
  std::string name;                              // set for operators
};

// Text is parsed once into PSObject trees, which Run or RunOn can then execute repeatedly, because
// execution changes only the stack.
class PSEval {
 public:
  // Parses one procedure "{...}" at `at` (blanks first are skipped); `at`
  // moves past it.
  static PSObject ParseProcedure(const std::string& text, size_t& at) {
    SkipBlanks(text, at);
    if (at >= text.size() || text[at] != '{')
      throw std::runtime_error("no procedure at " + std::to_string(at));
    ++at;
    PSObject proc;
    proc.items = std::make_shared<std::vector<PSObject>>();
    for (;;) {
      SkipBlanks(text, at);
      if (at >= text.size()) throw std::runtime_error("open procedure");
      if (text[at] == '}') {
        ++at;
        return proc;
      }
      // The recursive call moves `at` past the inner closing brace, so the outer loop goes on
      // right behind it.
      if (text[at] == '{') {
        proc.items->push_back(ParseProcedure(text, at));
        continue;
      }
      // A brace ends a token too, so "{2 mul}" yields "mul" without the brace. If the text runs
      // out, `end` is npos: the token takes the rest, and the size check on the next round reports
      // an open procedure.
      const size_t end = text.find_first_of(" \n{}", at);
      const std::string token = text.substr(at, end - at);
      at = end;
      PSObject o;
      char* stop = nullptr;
      o.number = std::strtod(token.c_str(), &stop);
      // A token is a number only if strtod consumed all of it; anything left over makes the whole
      // token an operator name.
      if (*stop != 0) o.name = token;
      proc.items->push_back(o);
    }
  }
  // The procedures of an array "[ {..} bind dup ... ]" starting at `at`
  // ("dup" repeats the one before).
  static std::vector<PSObject> ParseProcedureArray(const std::string& text,
                                                   size_t at) {
    std::vector<PSObject> out;
    SkipBlanks(text, at);
    if (text[at] == '[') ++at;
    for (;;) {
      SkipBlanks(text, at);
      if (at >= text.size() || text[at] == ']') return out;
      // "bind" does not change what a procedure computes, so it is skipped.
      if (text.compare(at, 4, "bind") == 0) {
        at += 4;
      } else if (text.compare(at, 3, "dup") == 0) {
        at += 3;
        out.push_back(out.back());
      } else {
        out.push_back(ParseProcedure(text, at));
      }
    }
  }

  // Runs a procedure on the given operands; answers the stack.
  static std::vector<PSObject> Run(const PSObject& proc,
                                   std::vector<PSObject> stack) {
    Execute(proc, stack);
    return stack;
  }
  // The procedure must leave exactly one number; extra values, an empty stack or a procedure on
  // top throw.
  static double RunOn(const PSObject& proc, double x) {
    PSObject v;
    v.number = x;
    std::vector<PSObject> s = Run(proc, {v});
    if (s.size() != 1 || s[0].items) throw std::runtime_error("stack");
    return s[0].number;
  }
  // An array has the same form as a procedure, so Execute pushes it as a value and "get" can index
  // it.
  static PSObject Array(const std::vector<double>& values) {
    PSObject a;
    a.items = std::make_shared<std::vector<PSObject>>();
    for (double v : values) {
      PSObject o;
      o.number = v;
      a.items->push_back(o);
    }
    return a;
  }

 private:
  static void SkipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
  }
  static PSObject Num(double v) {
    PSObject o;
    o.number = v;
    return o;
  }
  static PSObject Pop(std::vector<PSObject>& s) {
    if (s.empty()) throw std::runtime_error("stack underflow");
    PSObject o = s.back();
    s.pop_back();
    return o;
  }
  // Numbers and procedures are pushed as they are; a nested procedure runs only when "ifelse"
  // picks it.
  static void Execute(const PSObject& proc, std::vector<PSObject>& s) {
    for (const PSObject& o : *proc.items) {
      if (o.items || o.name.empty()) {
        s.push_back(o);
        continue;
      }
      const std::string& n = o.name;
      if (n == "dup") {
        s.push_back(s.back());
      } else if (n == "pop") {
        Pop(s);
      } else if (n == "exch") {
        std::swap(s[s.size() - 1], s[s.size() - 2]);
      } else if (n == "roll") {
        // The shift j lies above the count. With count 3 and j 1, a b c becomes c a b: i = 0 gives
        // (-1 + 3) % 3 = 2, which is c. Adding count keeps the index from going negative.
        const int j = int(Pop(s).number);
        const int count = int(Pop(s).number);
        std::vector<PSObject> top(s.end() - count, s.end());
        s.erase(s.end() - count, s.end());
        for (int i = 0; i < count; ++i)
          s.push_back(top[((i - j) % count + count) % count]);
      } else if (n == "copy") {
        const int count = int(Pop(s).number);
        // The values are copied out first because inserting a vector's own range into itself is
        // not allowed.
        std::vector<PSObject> top(s.end() - count, s.end());
        s.insert(s.end(), top.begin(), top.end());
      } else if (n == "get") {
        const int i = int(Pop(s).number);
        const PSObject a = Pop(s);
        s.push_back(a.items->at(size_t(i)));
      } else if (n == "ifelse") {
        // The false branch is on top, then the true one, then the condition, so this order of pops
        // matters.
        const PSObject no = Pop(s), yes = Pop(s);
        Execute(Pop(s).number != 0 ? yes : no, s);
      } else if (n == "floor") {
        s.back().number = std::floor(s.back().number);
      } else if (n == "cvi") {
        s.back().number = std::trunc(s.back().number);
      } else {
        // The right operand is popped first: "5 3 sub" gives b = 3, a = 5 and the result 2.
        // Unknown names also pop two values before they are reported.
        const double b = Pop(s).number, a = Pop(s).number;
        if (n == "add")
          s.push_back(Num(a + b));
        else if (n == "sub")
          s.push_back(Num(a - b));
        else if (n == "mul")
          s.push_back(Num(a * b));
        else if (n == "div")
          s.push_back(Num(a / b));
        else if (n == "exp")
          s.push_back(Num(std::pow(a, b)));
        else if (n == "ge")
          s.push_back(Num(a >= b));
        else if (n == "le")
          s.push_back(Num(a <= b));
        else
          throw std::runtime_error("unknown operator " + n);
      }
    }
  }
};

}  // namespace chreltest
