// The generic reads. A fault names a place inside the text; a value read
// survives the writer (compact and pretty) unchanged; the string-array read
// agrees with the generic one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using namespace mervok_lib;
using pacelot_fuzz::check;

// The strings of an array that holds only strings.
std::optional<std::vector<std::string>> strings_of(const json::Value& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Value& item : value.as_array()) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.as_string());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  const auto value = json::parse_value(text);
  const auto strings = json::parse_string_array(text);
  if (!value) {
    pacelot_fuzz::check_json_error(value.error(), text);
    // The string-array read gives up where the generic one does, except that
    // it has no depth to exceed.
    check(!strings.has_value(), "a faulty text is no string array", value.error().display());
    return 0;
  }

  for (const std::string& written : {json::to_compact(*value), json::to_pretty(*value)}) {
    const auto again = json::parse_value(written);
    check(again.has_value(), "written JSON reads back", written);
    check(*again == *value, "written JSON reads back equal", written);
  }
  check(strings == strings_of(*value), "parse_string_array agrees with parse_value", text);
  return 0;
}
