// Functions on [0, 1] that can be evaluated, tested for identity and
// inverted: gamma encodings, tone curves, ramps, noise curves.
#pragma once

#include <cstdint>
#include <vector>

class dng_1d_function {
 public:
  virtual ~dng_1d_function();

  virtual bool IsIdentity() const;
  virtual double Evaluate(double x) const = 0;

  // Base: secant search for x on [0, 1] with Evaluate(x) = y.
  virtual double EvaluateInverse(double y) const;
};

class dng_1d_identity : public dng_1d_function {
 public:
  bool IsIdentity() const override;
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  static const dng_1d_function& Get();
};

// second(first(x)); the referenced functions must outlive this object.
class dng_1d_concatenate : public dng_1d_function {
 public:
  dng_1d_concatenate(const dng_1d_function& first,
                     const dng_1d_function& second);

  bool IsIdentity() const override;
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

 private:
  const dng_1d_function& fFirst;
  const dng_1d_function& fSecond;
};

// The inverse of a function, which must outlive this object.
class dng_1d_inverse : public dng_1d_function {
 public:
  explicit dng_1d_inverse(const dng_1d_function& function);

  bool IsIdentity() const override;
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

 private:
  const dng_1d_function& fFunction;
};

class dng_piecewise_linear : public dng_1d_function {
 public:
  dng_piecewise_linear();
  ~dng_piecewise_linear() override;

  void Reset();
  // Knots are added in increasing x.
  void Add(double x, double y);

  bool IsIdentity() const override;
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

 private:
  std::vector<double> X;
  std::vector<double> Y;
};

class dng_function_GammaEncode_sRGB : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  static const dng_1d_function& Get();
};

class dng_function_GammaEncode_1_8 : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  static const dng_1d_function& Get();
};

class dng_function_GammaEncode_2_2 : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  static const dng_1d_function& Get();
};

// True when the function says it is the identity, or when it stays within
// tolerance of x at x = i / (count + 1), i = 0 .. count.
bool Is1DFunctionNearIdentity(const dng_1d_function& function, double tolerance,
                              uint32_t count);
