#pragma once
// Errors that cross to the interface are values, never exceptions.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quenlow {

template <class E>
struct Err {
  // A constructor of its own: clang 14 has no parenthesised aggregate initialisation.
  explicit Err(E e) : error(std::move(e)) {}
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Result<void, E>: success carries nothing.
struct Unit {};
template <class E>
using Status = Result<Unit, E>;
inline Unit ok() { return {}; }

}  // namespace quenlow

// TRY(expr): inside a function that answers a Result, answers the error of `expr` (a Result)
// as its own, or gives the value of `expr`. Errors convert as Err does.
#define TRY(...)                                                                  \
  ({                                                                              \
    auto&& try_result_ = (__VA_ARGS__);                                           \
    if (!try_result_.ok()) return ::quenlow::Err(std::move(try_result_).error()); \
    std::move(try_result_).value();                                               \
  })
