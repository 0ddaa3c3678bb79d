#pragma once
// Input text as an error line shows it, for every format: cut short, so that a huge line
// cannot flood the message, and with the bytes a terminal would act on spelled out.

#include <cstddef>
#include <string>
#include <string_view>

namespace pairscreen {

// At most `shown` bytes of text, then "..." when there are more; control bytes spelled
// as \xNN, and also quotes, backslashes and bytes from 0x7F unless keepQuotesAndHighBytes.
std::string EscapedPrefix(std::string_view text, std::size_t shown, bool keepQuotesAndHighBytes);

// 'TEXT': the escaped prefix in single quotes.
std::string Quoted(std::string_view text, std::size_t shown = 80, bool keepQuotesAndHighBytes = true);

}  // namespace pairscreen
