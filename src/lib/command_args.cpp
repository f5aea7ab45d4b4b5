/*
 * Turns the argument text of a call into JSON and, for install, into InstallOpts. The text is
 * parsed first, with repeated keys refused; the resulting value then goes through the install
 * decoder, which picks out `opts` and reads it as an object or an array. Both forms share the same
 * two field readers, so a wrong type gives the same message in either. Errors travel outwards as
 * text, and the outermost step adds the command's name.
 */
#include "lib/command_args.hpp"

#include <set>
#include <vector>

namespace tesmarind {
namespace {

using nlohmann::json;

// What a value is, in the words of a decoder's "invalid type" message.
std::string unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      // dump() adds the quotes and escapes itself, so text needs no backquotes here: the value abc
      // reads as string "abc".
      return "string " + v.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// A folder given as 5 yields "invalid type: integer `5`, expected a string".
std::string invalidType(const json& v, std::string_view expected) {
  return "invalid type: " + unexpected(v) + ", expected " + std::string(expected);
}

Result<std::string, std::string> folderFrom(const json& v) {
  if (!v.is_string()) return std::unexpected(invalidType(v, "a string"));
  return v.get<std::string>();
}

Result<bool, std::string> shortcutFrom(const json& v) {
  if (!v.is_boolean()) return std::unexpected(invalidType(v, "a boolean"));
  return v.get<bool>();
}

Result<InstallOpts, std::string> decodeOpts(const json& opts) {
  InstallOpts out;
  if (opts.is_object()) {
    const auto folder = opts.find("folder");
    // The folder is checked before the shortcut, so when both are wrong the folder's error is the
    // one reported.
    if (folder == opts.end()) return std::unexpected(std::string("missing field `folder`"));
    auto f = folderFrom(*folder);
    if (!f) return std::unexpected(f.error());
    out.folder = std::move(*f);
    // Only an absent key keeps the default of InstallOpts; an explicit null is present and is
    // refused as not a boolean.
    if (const auto s = opts.find("desktopShortcut"); s != opts.end()) {
      auto b = shortcutFrom(*s);
      if (!b) return std::unexpected(b.error());
      out.desktopShortcut = *b;
    }
    return out;
  }
  if (opts.is_array()) {
    if (opts.empty())
      return std::unexpected(std::string("invalid length 0, expected struct InstallOpts with 2 elements"));
    if (opts.size() > 2)
      return std::unexpected("invalid length " + std::to_string(opts.size()) + ", expected fewer elements in array");
    // Elements are taken by position: ["D:\\Games", false] sets the folder and turns the shortcut
    // off, while a single element leaves the shortcut at its default.
    auto f = folderFrom(opts[0]);
    if (!f) return std::unexpected(f.error());
    out.folder = std::move(*f);
    if (opts.size() == 2) {
      auto b = shortcutFrom(opts[1]);
      if (!b) return std::unexpected(b.error());
      out.desktopShortcut = *b;
    }
    return out;
  }
  return std::unexpected(invalidType(opts, "struct InstallOpts"));
}

}  // namespace

Result<nlohmann::json, std::string> parseCommandArgs(std::string_view text) {
  // One set of seen keys per open object; a duplicate is remembered and the
  // whole text refused once parsing ends.
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  // Parsing alone would hide a repeated key, since the finished object holds one value per key, so
  // keys are watched as they are read.
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& value) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        // Only the innermost open object is consulted, so {"a":1,"b":{"a":2}} passes while
        // {"a":1,"a":2} is refused. The first repeat found is the one named.
        if (!open.empty() && !open.back().insert(value.get<std::string>()).second && duplicate.empty())
          duplicate = value.get<std::string>();
        break;
      default:
        break;
    }
    // True keeps the value in the result; false would drop it.
    return true;
  };
  json parsed = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  // Checked before the duplicate, so broken text is reported as such even if a key was repeated
  // before the break.
  if (parsed.is_discarded()) return std::unexpected(std::string("arguments are not valid JSON"));
  if (!duplicate.empty()) return std::unexpected("duplicate field `" + duplicate + "`");
  return parsed;
}

Result<InstallOpts, std::string> decodeInstallArgs(const nlohmann::json& args) {
  const auto opts = args.is_object() ? args.find("opts") : args.end();
  if (!args.is_object() || opts == args.end())
    return std::unexpected(std::string("command install missing required key opts"));
  auto decoded = decodeOpts(*opts);
  if (!decoded) return std::unexpected("invalid args `opts` for command `install`: " + decoded.error());
  return decoded;
}

}  // namespace tesmarind
