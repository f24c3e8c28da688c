#ifndef MAVIK_MAVIK_CONFIG_JSON_H_
#define MAVIK_MAVIK_CONFIG_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mavik {

/// Builds one JSON document; commas and nesting are its business. Texts are
/// bytes of the configuration's code page: bytes above 127 go out as the
/// code points of the same number, so the document is always UTF-8.
class JsonWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  /// The key of the next value inside an object.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(std::int64_t n);
  void Bool(bool b);
  void Null();

  /// The document, with a line end.
  std::string Text() const { return out_ + "\n"; }
  /// What was written since the last take, handed over: a long document
  /// goes out piece by piece, and writing goes on where it stands.
  std::string Take() { return std::exchange(out_, std::string()); }

 private:
  void Open(char c);
  void Close(char c);
  void BeforeValue();

  std::string out_;
  bool first_ = true;  // no value yet at this level
  bool after_key_ = false;
};

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_JSON_H_
