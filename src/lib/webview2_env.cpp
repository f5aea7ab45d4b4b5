/*
 * Walks an environment block entry by entry, cuts the name out of each entry and keeps those that
 * pass an ASCII case-insensitive prefix test.
 */
#include "lib/webview2_env.hpp"

namespace tesmarind {

bool isWebView2VariableName(std::u16string_view name) {
  constexpr std::u16string_view prefix = u"WEBVIEW2_";
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::vector<std::u16string> webView2VariableNames(std::u16string_view block) {
  std::vector<std::u16string> names;
  while (!block.empty() && block.front() != u'\0') {
    const auto end = block.find(u'\0');
    const std::u16string_view entry = block.substr(0, end);
    // The name ends at the first "=" after its first character.
    const auto eq = entry.find(u'=', 1);
    const std::u16string_view name = entry.substr(0, eq);
    if (isWebView2VariableName(name)) names.emplace_back(name);
    // With no closing NUL this entry is the last; going on would loop forever, because npos + 1
    // wraps to 0 and nothing would be removed.
    if (end == std::u16string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return names;
}

}  // namespace tesmarind
