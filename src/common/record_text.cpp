#include "common/record_text.hpp"

namespace quorvel::record::text {

// Builds a Json value from the parser's events, for a field that keeps its
// value as a document.
class JsonBuilder {
 public:
  explicit JsonBuilder(Json& root, bool object) : open_{&root} { root = object ? Json::object() : Json::array(); }

  void value(Json value) { *place() = std::move(value); }
  void key(const std::string& key) { key_ = key; }
  void open(bool object) {
    Json* container = place();
    *container = object ? Json::object() : Json::array();
    open_.push_back(container);
  }
  void close() { open_.pop_back(); }

 private:
  // Where the next value goes: appended to the open list, or under the last
  // key of the open object (a key given twice keeps its last value).
  Json* place() {
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(nullptr);
      return &container.back();
    }
    return &container[key_];
  }

  // The lists and objects still open, innermost last. Only the innermost
  // grows, so the pointers to the outer ones stay valid.
  std::vector<Json*> open_;
  std::string key_;
};

Json Scalar::json() const {
  switch (kind) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return boolean;
    case Kind::Integer: return integer;
    case Kind::Unsigned: return unsignedInteger;
    case Kind::Real: return real;
    case Kind::String: return *string;
  }
  return nullptr;
}

struct Reader::Frame {
  enum class Kind { Record, List, Map, Json } kind;
  void* target = nullptr;
  // Record: its fields, and the one whose value comes next.
  std::span<const FieldOps> fields{};
  const FieldOps* pending = nullptr;
  // List and map: how an element is made, and how it reads.
  void* (*append)(void* list) = nullptr;
  void* (*entry)(void* map, const std::string& key) = nullptr;
  const ValueOps* element = nullptr;
  std::string key{};  // map: the key whose value comes next
  // Json: the value is built as the events come.
  std::unique_ptr<JsonBuilder> builder{};
  int depth = 0;
};

Reader::Reader(void* root, const ValueOps& ops) : root_(root), rootOps_(&ops) {}
Reader::~Reader() = default;

Result<void> Reader::outcome(bool parsed) const {
  if (tooDeep_) return fail(std::string(kJsonTooDeep));
  if (syntax_) return std::unexpected(*syntax_);
  // The parser stops early only for a syntax error or the depth limit,
  // both said above; this is a safety net.
  if (!parsed) return fail("malformed JSON");
  if (failed_) return std::unexpected(*failed_);
  return {};
}

void Reader::enterRecord(void* record, std::span<const FieldOps> fields) {
  stack_.push_back(Frame{.kind = Frame::Kind::Record, .target = record, .fields = fields});
}

void Reader::enterList(void* list, void* (*append)(void*), const ValueOps& element) {
  stack_.push_back(Frame{.kind = Frame::Kind::List, .target = list, .append = append, .element = &element});
}

void Reader::enterMap(void* map, void* (*entry)(void*, const std::string&), const ValueOps& element) {
  stack_.push_back(Frame{.kind = Frame::Kind::Map, .target = map, .entry = entry, .element = &element});
}

void Reader::enterJson(Json& value, bool object) {
  stack_.push_back(Frame{
      .kind = Frame::Kind::Json, .target = &value, .builder = std::make_unique<JsonBuilder>(value, object), .depth = 1});
}

Reader::Slot Reader::nextSlot() {
  if (stack_.empty()) {
    if (rootTaken_) return {};
    rootTaken_ = true;
    return {root_, rootOps_};
  }
  Frame& top = stack_.back();
  switch (top.kind) {
    case Frame::Kind::Record:
      if (skipNext_ || !top.pending) {
        skipNext_ = false;
        return {};
      }
      return {top.pending->member(top.target), top.pending->ops};
    case Frame::Kind::List: return {top.append(top.target), top.element};
    case Frame::Kind::Map: return {top.entry(top.target, top.key), top.element};
    case Frame::Kind::Json: break;
  }
  return {};
}

bool Reader::scalar(Scalar value) {
  if (failed_ || skipping_ > 0) return true;
  if (!stack_.empty() && stack_.back().kind == Frame::Kind::Json) {
    stack_.back().builder->value(value.json());
    return true;
  }
  const bool root = stack_.empty();
  const Slot slot = nextSlot();
  if (!slot.ops) return true;  // a member no field names
  // A null member or entry leaves the empty value, even after an earlier
  // member of the same name; a null at the top leaves the value as it was.
  if (value.kind == Scalar::Kind::Null && !root) {
    slot.ops->reset(slot.target);
    return true;
  }
  if (auto read = slot.ops->scalar(slot.target, value); !read) failWith(read.error());
  return true;
}

bool Reader::open(bool object) {
  // The parser itself keeps no stack on the thread's, but nothing deeper is
  // accepted anywhere else either.
  if (++depth_ > kMaxJsonDepth) {
    tooDeep_ = true;
    return false;
  }
  if (failed_) return true;
  if (skipping_ > 0) {
    ++skipping_;
    return true;
  }
  if (!stack_.empty() && stack_.back().kind == Frame::Kind::Json) {
    Frame& top = stack_.back();
    ++top.depth;
    top.builder->open(object);
    return true;
  }
  const Slot slot = nextSlot();
  if (!slot.ops) {
    skipping_ = 1;
    return true;
  }
  if (auto read = slot.ops->open(slot.target, object, *this); !read) failWith(read.error());
  return true;
}

bool Reader::close() {
  --depth_;
  if (failed_) return true;
  if (skipping_ > 0) {
    --skipping_;
    return true;
  }
  Frame& top = stack_.back();
  if (top.kind == Frame::Kind::Json && --top.depth > 0) {
    top.builder->close();
    return true;
  }
  stack_.pop_back();
  return true;
}

bool Reader::key(string_t& key) {
  if (failed_ || skipping_ > 0) return true;
  Frame& top = stack_.back();
  switch (top.kind) {
    case Frame::Kind::Json: top.builder->key(key); return true;
    case Frame::Kind::Map: top.key = key; return true;
    case Frame::Kind::List: return true;
    case Frame::Kind::Record: break;
  }
  // Answers list their members in the table's order, so the field after the
  // last one is tried first.
  const std::size_t count = top.fields.size();
  const std::size_t start = top.pending ? static_cast<std::size_t>(top.pending - top.fields.data()) + 1 : 0;
  top.pending = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const FieldOps& field = top.fields[(start + i) % count];
    if (field.key == key) {
      top.pending = &field;
      break;
    }
  }
  skipNext_ = top.pending == nullptr;
  return true;
}

bool Reader::parse_error(std::size_t, const std::string&, const Json::exception& e) {
  syntax_ = Error{e.what()};
  return false;
}

void Reader::failWith(const Error& error) {
  std::string message = error.message;
  for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame)
    if (frame->kind == Frame::Kind::Record && frame->pending)
      message += " (field \"" + std::string(frame->pending->key) + "\")";
  failed_ = Error{std::move(message)};
}

}  // namespace quorvel::record::text
