/*
 * Trims both ends by index, copies the rest without tabs and line breaks, and takes the copy
 * through UTF-16 and back only if it holds a non-ASCII byte.
 */
#include "net/url_input.hpp"

#include "common/utf.hpp"

namespace tesmarind::url_detail {

std::string preprocess(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : input.substr(begin, end - begin))
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  for (unsigned char c : out)
    if (c >= 0x80) return utf8FromUtf16(utf16FromUtf8(out));
  return out;
}

}  // namespace tesmarind::url_detail
