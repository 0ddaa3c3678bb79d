/*
 * Makes input bytes printable for messages: the text is cut and escaped first and quoted last, so
 * the dots of a cut text stand inside the quotes.
 */
#include "formats/shown_text.h"

#include <cstdio>

namespace pairscreen {

std::string EscapedPrefix(std::string_view text, std::size_t shown, bool keepQuotesAndHighBytes) {
  std::string prefix;
  for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool plain = c >= 0x20 && c != 0x7F && (keepQuotesAndHighBytes || (c < 0x7F && c != '\'' && c != '\\'));
    if (plain) {
      prefix += static_cast<char>(c);
    } else {
      // One input byte can take four characters of output, as a tab does with \x09; with the
      // closing NUL that is five of the eight.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      prefix += escaped;
    }
  }
  if (text.size() > shown) prefix += "...";
  return prefix;
}

std::string Quoted(std::string_view text, std::size_t shown, bool keepQuotesAndHighBytes) {
  std::string quoted(1, '\'');
  quoted.append(EscapedPrefix(text, shown, keepQuotesAndHighBytes)).push_back('\'');
  return quoted;
}

}  // namespace pairscreen
