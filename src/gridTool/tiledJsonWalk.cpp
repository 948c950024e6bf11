/*
 * Drives the parser's events through a stack of frames, one for each open object or array. Each
 * value goes to the reader's place(), or to placeDocument() while the stack is empty, and the node
 * it returns for an object or array is pushed with it. A close pops the frame and calls finish().
 * Any handler that returns false ends the walk, and parse() then turns the kept refusal or the
 * noted syntax position into an exception.
 */
#include "gridTool/tiledJsonWalk.h"

#include <stdexcept>
#include <utility>

#include "gridTool/tiledMap.h"

namespace gridtool::tiled::jsonWalk {

// An exact, case-sensitive match: "tilewidth" is known, "tileWidth" gives Other.
Key keyOf(std::string_view name) {
  static constexpr std::pair<std::string_view, Key> Keys[] = {
      {"type", Key::Type},
      {"name", Key::Name},
      {"orientation", Key::Orientation},
      {"infinite", Key::Infinite},
      {"width", Key::Width},
      {"height", Key::Height},
      {"tilewidth", Key::TileWidth},
      {"tileheight", Key::TileHeight},
      {"layers", Key::Layers},
      {"tilesets", Key::Tilesets},
      {"data", Key::Data},
      {"encoding", Key::Encoding},
      {"compression", Key::Compression},
      {"chunks", Key::Chunks},
      {"firstgid", Key::FirstGid},
      {"source", Key::Source},
      {"tiles", Key::Tiles},
      {"id", Key::Id},
      {"properties", Key::Properties},
      {"value", Key::Value},
  };
  for (const auto& [text, key] : Keys)
    if (text == name) return key;
  return Key::Other;
}

std::string textOf(const Value& value) {
  return value.kind == Value::Kind::String ? reading::kept(value.text) : std::string();
}

// Numbers and booleans become text so that 7 and "7" read alike later. Null, fractions, objects
// and lists give nothing.
std::optional<std::string> propertyText(const Value& value) {
  switch (value.kind) {
    case Value::Kind::String:
      return reading::kept(value.text);
    case Value::Kind::Unsigned:
      return std::to_string(value.whole);
    case Value::Kind::Integer:
      return std::to_string(value.integer);
    case Value::Kind::Boolean:
      return value.boolean ? "true" : "false";
    default:
      return std::nullopt;
  }
}

// The key stays in the frame until the next member's name arrives. Frames of lists get none and
// keep Other.
bool JsonWalk::key(std::string& name) {
  frames_.back().key = keyOf(name);
  return true;
}

bool JsonWalk::parse_error(std::size_t position, const std::string&,
                           const nlohmann::detail::exception&) {
  syntaxError_ = position;
  return false;
}

void JsonWalk::parse(const std::string& bytes) {
  const bool parsed = nlohmann::json::sax_parse(bytes, this);
  // Comes first because a refusal also makes the parser return false, and would otherwise be
  // reported as a syntax error.
  if (!refusal_.empty()) throw std::runtime_error(refusal_);
  if (!parsed || !finished_) {
    // The parser counts the bytes read, the one it stopped at included.
    throw std::runtime_error("it is not JSON: syntax error at " +
                             reading::placeInText(bytes, syntaxError_ == 0 ? 0 : syntaxError_ - 1));
  }
}

bool JsonWalk::refuse(std::string why) {
  if (refusal_.empty()) refusal_ = std::move(why);
  return false;
}

std::optional<Node> JsonWalk::placed(const Value& value) {
  return frames_.empty() ? placeDocument(value) : place(frames_.back(), value);
}

// The depth is tested before the reader sees the value, so a refused level changes nothing in it.
// The frame is pushed only after place() has answered, since that call needs the enclosing frame
// on top.
bool JsonWalk::enter(Value::Kind kind) {
  if (frames_.size() >= static_cast<std::size_t>(MaxNesting)) {
    return refuse("its JSON nests deeper than " + std::to_string(MaxNesting) + " levels");
  }
  const std::optional<Node> node = placed(Value{kind});
  if (!node) return false;
  frames_.push_back({*node});
  return true;
}

// The frame is popped before finish() runs, and only closing the root leaves the stack empty and
// sets `finished_`.
bool JsonWalk::leave() {
  const Node node = frames_.back().node;
  frames_.pop_back();
  finished_ = frames_.empty();
  return finish(node);
}

}  // namespace gridtool::tiled::jsonWalk
