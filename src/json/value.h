#pragma once
// Generic JSON values: the results document is built as one, and the query
// layer reads an asset's attributes text into one. Objects keep their members
// in ascending byte order of the keys, which is also the order they are
// written in.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mervok_lib::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;  // std::less<std::string> is byte order

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(std::uint64_t u) : v_(u) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  bool is_null() const noexcept { return std::holds_alternative<std::nullptr_t>(v_); }
  bool is_object() const noexcept { return std::holds_alternative<Object>(v_); }
  bool is_array() const noexcept { return std::holds_alternative<Array>(v_); }
  bool is_string() const noexcept { return std::holds_alternative<std::string>(v_); }

  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }

  const Storage& storage() const noexcept { return v_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

}  // namespace mervok_lib::json
