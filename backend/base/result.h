/*
 * Carries either a value or a Failure through one return type, so that expected errors travel as
 * values and not as exceptions.
 */
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace velmaris {

// An expected failure: a message shown to the user as it is.
struct Failure {
  std::string message;
};

template <class T>
class Result {
 public:
  // Both constructors are implicit, so a function can simply return a T or a Failure{...}.
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure failure) : value_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }
  // Check ok() first: std::get throws std::bad_variant_access when the other alternative is held,
  // and error() does the same on a success.
  T& value() { return std::get<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<Failure>(value_).message; }
  Failure failure() const { return std::get<Failure>(value_); }

 private:
  std::variant<T, Failure> value_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace velmaris
