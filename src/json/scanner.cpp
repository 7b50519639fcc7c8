/*
 * Implements the Scanner steps shared by the generic and typed readers: fault recording, literal
 * and separator checks, element and key stepping, the document's end, and skip_value, which steps
 * over one whole value without recursion. Each step consumes what it accepts. On a fault it
 * records a message and a byte offset and returns false or Step::Fault. take_error later turns
 * that offset into a line and a column.
 */
#include "json/scanner.h"

#include <algorithm>
#include <utility>

namespace mervok_lib::json {

bool Scanner::fail(std::string message) {
  error_message_ = std::move(message);
  error_offset_ = offset();
  return false;
}

bool Scanner::fail_peek(std::string message) {
  error_message_ = std::move(message);
  // Blames the character that was peeked but not consumed: the offset is one past the cursor, so
  // the column counts that character. At the end of the text there is no such character, and the
  // cursor's own offset is used.
  error_offset_ = cur_ != end_ ? offset() + 1 : offset();
  return false;
}

core::JsonError Scanner::take_error() const {
  const std::string_view before(begin_, error_offset_);
  const std::size_t last_line_feed = before.rfind('\n');
  const std::size_t line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  const auto line_feeds = static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return core::JsonError(error_message_, line_feeds + 1, error_offset_ - line_start);
}

bool Scanner::fail_in_object(std::string message) {
  // A closing brace that follows is consumed first, so the recorded offset lies past it.
  if (peek_ws() == '}') bump();
  return fail(std::move(message));
}

bool Scanner::fail_in_array(std::string message) {
  // A closing bracket, or a comma and the blanks after it, is consumed before recording, so the
  // offset moves past them.
  const int c = peek_ws();
  if (c == ']') {
    bump();
  } else if (c == ',') {
    bump();
    (void)peek_ws();
  }
  return fail(std::move(message));
}

bool Scanner::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    // Characters are consumed as they are compared, so a mismatch is placed just past the wrong
    // character; a text ending early, as in "nul", reports EOF instead.
    if (cur_ == end_) return fail("EOF while parsing a value");
    const char got = *cur_++;
    if (got != expected) return fail("expected ident");
  }
  return true;
}

Scanner::Step Scanner::next_element(bool& first) {
  int c = peek_ws();
  if (c == ']') return Step::End;
  // first tells the opening element from later ones: a comma is taken only after an element. For
  // "[1,]", the second call consumes the comma, finds ']' and reports a trailing comma there.
  if (c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (c == kEof) {
    fail_peek("EOF while parsing a list");
    return Step::Fault;
  } else if (!first) {
    fail_peek("expected `,` or `]`");
    return Step::Fault;
  } else {
    first = false;
  }
  if (c == ']') {
    fail_peek("trailing comma");
    return Step::Fault;
  }
  if (c == kEof) {
    fail_peek("EOF while parsing a value");
    return Step::Fault;
  }
  return Step::Item;
}

Scanner::Step Scanner::next_key(bool& first, std::string_view& key) {
  int c = peek_ws();
  if (c == '}') return Step::End;
  if (c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (c == kEof) {
    fail_peek("EOF while parsing an object");
    return Step::Fault;
  } else if (!first) {
    fail_peek("expected `,` or `}`");
    return Step::Fault;
  } else {
    first = false;
  }
  // The key is read with the step, so its view may lie in the scanner's scratch until the next
  // read.
  if (c == '"') {
    bump();
    return read_string(key) ? Step::Item : Step::Fault;
  }
  if (c == '}') {
    fail_peek("trailing comma");
  } else if (c == kEof) {
    fail_peek("EOF while parsing a value");
  } else {
    fail_peek("key must be a string");
  }
  return Step::Fault;
}

bool Scanner::object_colon() {
  const int c = peek_ws();
  if (c == ':') {
    bump();
    return true;
  }
  if (c == kEof) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

// After the last element a caller expects, only ']' is accepted. A further element is reported as
// trailing characters, and a lone extra comma as a trailing comma.
bool Scanner::end_fixed_array() {
  int c = peek_ws();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == ',') {
    bump();
    c = peek_ws();
    return fail_peek(c == ']' ? "trailing comma" : "trailing characters");
  }
  if (c == kEof) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

bool Scanner::end_document() {
  if (peek_ws() == kEof) return true;
  return fail_peek("trailing characters");
}

// The open containers live in frames_ (one byte, '[' or '{', per level), so a
// value nested a million levels deep costs a megabyte, not a stack overflow.
// `enclosing` is the innermost container, kept out of frames_ until a deeper
// one opens, so a flat container never touches the stack.
bool Scanner::skip_value() {
  // frames_ is a member, so a skip that failed part-way could otherwise leave stale frames for
  // this call.
  frames_.clear();
  char enclosing = 0;
  for (;;) {
    char frame = 0;
    switch (peek_ws()) {
      case kEof:
        return fail_peek("EOF while parsing a value");
      case 'n':
        bump();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        bump();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        bump();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (!scan_number(nullptr)) return false;
        break;
      case '"':
        bump();
        if (!skip_string()) return false;
        break;
      case '[':
      case '{':
        // Opening a container inside another pushes the outer one onto frames_. frame records that
        // this pass opened a container.
        if (enclosing != 0) frames_.push_back(std::exchange(enclosing, 0));
        frame = *cur_;
        bump();
        break;
      default:
        return fail_peek("expected value");
    }

    // After an opening bracket, accept_comma is false, so a comma right after '[' or '{' is
    // refused. After a scalar, the container around it becomes frame; with none, the scalar was
    // the whole value.
    bool accept_comma = true;
    if (frame != 0) {
      accept_comma = false;
    } else if (enclosing != 0) {
      frame = std::exchange(enclosing, 0);
    } else if (!frames_.empty()) {
      frame = frames_.back();
      frames_.pop_back();
    } else {
      return true;
    }

    // After a value (accept_comma) or right after an opening bracket: close
    // as many containers as the text closes, then go on with the next value.
    for (;;) {
      const int c = peek_ws();
      if (c == ',' && accept_comma) {
        bump();
        const int next = peek_ws();
        if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) return fail_peek("trailing comma");
        break;
      }
      // For "[[1]]", the inner ']' brings the outer '[' back from frames_, and the outer ']' finds
      // frames_ empty and ends the skip.
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        bump();
        if (frames_.empty()) return true;
        frame = frames_.back();
        frames_.pop_back();
        accept_comma = true;
        continue;
      }
      if (c == kEof) return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      // A closer of the wrong kind, as in "[1}", lands here and names the closer the open
      // container expects.
      if (accept_comma) return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }

    // In an object, each value is preceded by a key and a colon, read here both after '{' and
    // after a comma.
    if (frame == '{') {
      const int c = peek_ws();
      if (c == kEof) return fail_peek("EOF while parsing an object");
      if (c != '"') return fail_peek("key must be a string");
      bump();
      if (!skip_string() || !object_colon()) return false;
    }
    // The current container is kept as enclosing for the value that comes next.
    enclosing = frame;
  }
}

}  // namespace mervok_lib::json
