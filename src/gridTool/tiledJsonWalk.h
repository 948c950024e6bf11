#ifndef QUELLON_GRIDTOOL_TILEDJSONWALK_H
#define QUELLON_GRIDTOOL_TILEDJSONWALK_H

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The walk of Tiled's JSON files as hostile input: nlohmann::json's parser hands each value on
// as it reads it (SAX), nothing is built of the document, and nesting is bounded by MaxNesting.
// The JSON map reader's own vocabulary; not for other callers.
namespace gridtool::tiled::jsonWalk {

// The members the readers know; every other is skipped.
enum class Key {
  Other,
  Type,
  Name,
  Orientation,
  Infinite,
  Width,
  Height,
  TileWidth,
  TileHeight,
  Layers,
  Tilesets,
  Data,
  Encoding,
  Compression,
  Chunks,
  FirstGid,
  Source,
  Tiles,
  Id,
  Properties,
  Value,
};

// The key of a member's name, Other for every name the readers do not know.
Key keyOf(std::string_view name);

// What a JSON object or array is to the reader; the content of Other is only walked through.
enum class Node {
  Other,
  Map,
  TilesetFile,
  Layers,
  Layer,
  Data,
  Tilesets,
  Tileset,
  Tiles,
  Tile,
  Properties,
  Property,
};

// One value as the parser hands it on: a scalar, or the start of an object or array.
struct Value {
  enum class Kind { Null, Boolean, Unsigned, Integer, Float, String, Object, Array } kind;
  bool boolean = false;
  std::uint64_t whole = 0;
  std::int64_t integer = 0;
  std::string_view text = {};
};

// A member that must be a whole number: absent, of another type, or its value. The last of
// members with the same name wins, as it does for every member.
struct Whole {
  enum class State { Missing, Wrong, Set } state = State::Missing;
  std::uint64_t value = 0;

  void take(const Value& value) {
    state = value.kind == Value::Kind::Unsigned ? State::Set : State::Wrong;
    this->value = value.whole;
  }
};

// A string's first KeptTextBytes; empty for a value of another type.
std::string textOf(const Value& value);
// A property's value as text; nothing for a value of a class type or a number with a fraction.
std::optional<std::string> propertyText(const Value& value);

// Walks a JSON document for a reader, which says what each object and array is to it: the
// values are handed to place() or placeDocument(), a closed object or array to finish(). The
// first refusal stops the walk.
class JsonWalk {
 public:
  // nlohmann::json's SAX interface.
  bool null() { return scalar({Value::Kind::Null}); }
  bool boolean(bool value) { return scalar({Value::Kind::Boolean, value}); }
  bool number_integer(std::int64_t value) {
    return scalar({Value::Kind::Integer, false, 0, value});
  }
  bool number_unsigned(std::uint64_t value) {
    return scalar({Value::Kind::Unsigned, false, value});
  }
  bool number_float(double, const std::string&) { return scalar({Value::Kind::Float}); }
  bool string(std::string& value) { return scalar({Value::Kind::String, false, 0, 0, value}); }
  bool binary(nlohmann::json::binary_t&) { return scalar({Value::Kind::Null}); }
  bool start_object(std::size_t) { return enter(Value::Kind::Object); }
  bool start_array(std::size_t) { return enter(Value::Kind::Array); }
  bool key(std::string& name);
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&);

  // Walks the bytes. Throws std::runtime_error with the first refusal, or naming the place of a
  // syntax error.
  void parse(const std::string& bytes);

 protected:
  // An open object or array: what it is, and the key of the member being read in it.
  struct Frame {
    Node node;
    Key key = Key::Other;
  };

  ~JsonWalk() = default;

  // The document's value: the node it opens, or none to stop (after refuse()).
  virtual std::optional<Node> placeDocument(const Value& value) = 0;
  // A value in the innermost open object or array: for a scalar, its effect; for an object or
  // array about to open, what it is; none to stop.
  virtual std::optional<Node> place(const Frame& frame, const Value& value) = 0;
  // The object or array `node` closed; false to stop.
  virtual bool finish(Node node) = 0;

  // Keeps `why` unless a refusal is kept already, and stops the walk: false.
  bool refuse(std::string why);

 private:
  std::optional<Node> placed(const Value& value);
  bool scalar(const Value& value) { return placed(value).has_value(); }
  bool enter(Value::Kind kind);
  bool leave();

  // The open objects and arrays, at most MaxNesting.
  std::vector<Frame> frames_;
  std::string refusal_;
  std::size_t syntaxError_ = 0;
  // Whether the document's value was closed.
  bool finished_ = false;
};

}  // namespace gridtool::tiled::jsonWalk

#endif
