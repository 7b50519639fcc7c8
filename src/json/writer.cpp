/*
 * Writes a json::Value tree as text in one of two layouts: compact, with no blanks, or pretty,
 * with two-space indentation. Both layouts recurse through arrays and objects. They share
 * append_scalar for leaves and append_quoted for strings and keys. Object members come out in
 * their map's key order. The pretty layout writes empty containers as [] or {} and puts every
 * other element on its own line, one level deeper than its container.
 */
#include "json/writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/numeric.h"

namespace mervok_lib::json {

namespace {

using core::append_integer;

// Scalars are written alike in both layouts; returns false for containers.
bool append_scalar(std::string& out, const Value& value) {
  // Every branch of the lambda returns bool. Containers return false so that the callers write
  // them.
  return std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          append_integer(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          core::append_f64(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_quoted(out, v);
        } else {
          return false;
        }
        return true;
      },
      value.storage());
}

void append_compact(std::string& out, const Value& value) {
  // Anything that is neither a scalar nor an array is taken as an object.
  if (append_scalar(out, value)) return;
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const Value& element : value.as_array()) {
      // Commas go between elements with no blank, so [1,2] stays exactly as shown.
      if (!first) out += ',';
      first = false;
      append_compact(out, element);
    }
    out += ']';
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : value.as_object()) {
    if (!first) out += ',';
    first = false;
    append_quoted(out, key);
    out += ':';
    append_compact(out, member);
  }
  out += '}';
}

void new_line(std::string& out, std::size_t depth) {
  out += '\n';
  // Indents two spaces per level of depth.
  out.append(depth * 2, ' ');
}

void append_pretty(std::string& out, const Value& value, std::size_t depth) {
  if (append_scalar(out, value)) return;
  if (value.is_array()) {
    const Array& array = value.as_array();
    // Empty containers skip new_line, so they never hold a blank line.
    if (array.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const Value& element : array) {
      if (!first) out += ',';
      first = false;
      new_line(out, depth + 1);
      append_pretty(out, element, depth + 1);
    }
    // The closing bracket returns to the container's own depth. For example, [1] at depth 0 gives
    // "[\n  1\n]".
    new_line(out, depth);
    out += ']';
    return;
  }
  const Object& object = value.as_object();
  if (object.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : object) {
    if (!first) out += ',';
    first = false;
    new_line(out, depth + 1);
    append_quoted(out, key);
    // Only the pretty layout puts a space after the colon.
    out += ": ";
    append_pretty(out, member, depth + 1);
  }
  new_line(out, depth);
  out += '}';
}

}  // namespace

// Escapes only quotes, backslashes and bytes below 0x20. Bytes of 0x80 and above are copied
// unchanged, so UTF-8 passes through.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Copy runs of plain bytes whole; only the rare escaped byte is handled alone.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    // Flushes the plain run before the escaped byte. The next run starts after that byte.
    out.append(text, run, i - run);
    run = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
  }
  // Copies the run left after the last escape, which is the whole text when nothing was escaped.
  out.append(text, run, text.size() - run);
  out += '"';
}

std::string to_compact(const Value& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string to_pretty(const Value& value) {
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

}  // namespace mervok_lib::json
