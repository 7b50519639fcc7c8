// The runner's argument scan. The input is split on NUL bytes into the
// arguments that follow the program's name. The scan must never step past
// the last argument; a failure names a flag that ends the list; the count
// reading and the UTF-8 check agree with small independent models.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bin/pacelot/args.h"
#include "bin/pacelot/text.h"
#include "fuzz_check.h"

namespace {

using pacelot_fuzz::check;

bool is_flag(std::string_view arg) {
  return arg == "--data-dir" || arg == "--out" || arg == "--db-dir" || arg == "--runs" || arg == "--scenario";
}

// An optional "+", then digits, at most 2^64 - 1.
std::optional<std::uint64_t> model_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  __extension__ unsigned __int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT64_MAX) return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

// Decodes each sequence and refuses overlong forms, surrogates, values above
// U+10FFFF and cut sequences.
bool model_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t width = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      width = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      width = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      width = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      width = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < width) return false;
    for (std::size_t k = 1; k < width; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte & 0x3Fu);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[width] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += width;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each argument is a string of its own, so that reading past one's end is
  // caught rather than landing in the next.
  std::vector<std::string> owned;
  if (size > 0) {
    const std::string_view text = pacelot_fuzz::as_text(data, size);
    std::size_t start = 0;
    while (true) {
      const std::size_t nul = text.find('\0', start);
      owned.emplace_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
  }
  const std::vector<std::string_view> args(owned.begin(), owned.end());

  const auto settings = pacelot::parse_arguments(std::span<const std::string_view>(args), "db-default");
  if (!settings) {
    check(!args.empty() && is_flag(args.back()), "only a flag at the end lacks its value", settings.error());
    check(settings.error() == "missing value for " + std::string(args.back()), "the message names the flag",
          settings.error());
  } else {
    check(settings->runs == pacelot::kDefaultRuns || args.size() >= 2, "a run count comes from an argument");
  }

  bool all_utf8 = true;
  for (const std::string_view arg : args) {
    const std::optional<std::uint64_t> count = pacelot::parse_count(arg);
    check(count == model_count(arg), "parse_count agrees with the model", arg);
    const bool valid = pacelot::is_valid_utf8(arg);
    check(valid == model_utf8(arg), "is_valid_utf8 agrees with the model", arg);
    all_utf8 = all_utf8 && valid;
    const std::string quoted = pacelot::debug_quote(arg);
    check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"', "debug_quote quotes", quoted);

    const std::string parent = pacelot::results_parent(std::filesystem::path(arg)).native();
    check(parent == "." || arg.starts_with(parent), "the results parent is a prefix of the path", parent);
  }

  // The process arguments, when none would stop the runner.
  if (all_utf8) {
    std::vector<char*> argv;
    std::string program = "pacelot";
    argv.push_back(program.data());
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::vector<std::string_view> collected =
        pacelot::collect_arguments(static_cast<int>(argv.size() - 1), argv.data());
    // An argument holding a NUL cannot arise, so each one arrives whole.
    check(collected == args, "collect_arguments takes every argument after the name");
  }
  return 0;
}
