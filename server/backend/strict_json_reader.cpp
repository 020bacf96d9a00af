#include "server/backend/strict_json_reader.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace varlo::strict_json {
namespace {

using Json = nlohmann::json;
using Kind = Event::Kind;

std::string invalid_type(const Event& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

// Passes over one value of any kind.
class SkipReader final : public ValueReader {
public:
    Progress take(const Event& event, Walk&) override {
        if (event.kind == Kind::start_object || event.kind == Kind::start_array) ++depth_;
        if (event.kind == Kind::end_object || event.kind == Kind::end_array) --depth_;
        return depth_ == 0 ? Progress::done : Progress::more;
    }

private:
    std::size_t depth_ = 0;
};

Event event_of(Kind kind) {
    Event event;
    event.kind = kind;
    return event;
}

// The parser's events, handed to a walk. Every method's answer tells the
// parser whether to go on.
class SaxHandler {
public:
    explicit SaxHandler(Walk& walk) : walk_(walk) {}

    bool null() { return walk_.dispatch(event_of(Kind::null)); }
    bool boolean(bool value) {
        Event event = event_of(Kind::boolean);
        event.boolean = value;
        return walk_.dispatch(event);
    }
    bool number_integer(Json::number_integer_t value) {
        Event event = event_of(Kind::integer);
        event.integer = value;
        return walk_.dispatch(event);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        Event event = event_of(Kind::unsigned_integer);
        event.unsigned_integer = value;
        return walk_.dispatch(event);
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        Event event = event_of(Kind::floating);
        event.floating = value;
        return walk_.dispatch(event);
    }
    bool string(Json::string_t& value) {
        Event event = event_of(Kind::string);
        event.text = value;
        return walk_.dispatch(event);
    }
    bool binary(Json::binary_t&) {
        parse_failure_ = "binary data in a json text";
        return false;
    }
    bool start_object(std::size_t) { return walk_.dispatch(event_of(Kind::start_object)); }
    bool key(Json::string_t& value) {
        Event event = event_of(Kind::key);
        event.text = value;
        return walk_.dispatch(event);
    }
    bool end_object() { return walk_.dispatch(event_of(Kind::end_object)); }
    bool start_array(std::size_t) { return walk_.dispatch(event_of(Kind::start_array)); }
    bool end_array() { return walk_.dispatch(event_of(Kind::end_array)); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 9: …":
        // the bracketed tag means nothing to a reader.
        std::string_view text = error.what();
        if (text.starts_with('[')) {
            std::size_t end = text.find("] ");
            if (end != std::string_view::npos) text.remove_prefix(end + 2);
        }
        parse_failure_ = std::string(text);
        return false;
    }

    const std::optional<std::string>& parse_failure() const { return parse_failure_; }

private:
    Walk& walk_;
    std::optional<std::string> parse_failure_;
};

}  // namespace

std::string describe_found(const Event& event) {
    switch (event.kind) {
    case Kind::null:
        return "null";
    case Kind::boolean:
        return event.boolean ? "boolean true" : "boolean false";
    case Kind::integer:
        return fmt::format("integer {}", event.integer);
    case Kind::unsigned_integer:
        return fmt::format("integer {}", event.unsigned_integer);
    case Kind::floating:
        return fmt::format("floating point {}", event.floating);
    case Kind::string:
        return fmt::format("string \"{}\"", event.text);
    case Kind::start_object:
        return "an object";
    case Kind::start_array:
        return "an array";
    case Kind::key:
        return fmt::format("the key \"{}\"", event.text);
    case Kind::end_object:
        return "the end of an object";
    case Kind::end_array:
        return "the end of an array";
    }
    return "something else";
}

Walk::Walk(std::unique_ptr<ValueReader> root) { readers_.push_back(std::move(root)); }

void Walk::fail(std::string text) {
    if (!failure_) failure_ = std::move(text);
}

void Walk::take_on_top(const Event& event) {
    // The reader is only let go after its take has returned.
    if (readers_.back()->take(event, *this) == Progress::done) readers_.pop_back();
}

void Walk::hand_to(std::unique_ptr<ValueReader> child, const Event& event) {
    if (failure_) return;
    readers_.push_back(std::move(child));
    take_on_top(event);
}

bool Walk::dispatch(const Event& event) {
    if (failure_) return false;
    if (readers_.empty()) {
        // The parser refuses a second value before this could happen.
        fail("more than one value in the text");
        return false;
    }
    take_on_top(event);
    return !failure_;
}

RecordReader::RecordReader(std::string name, std::optional<std::string> counted_name, std::vector<Field> fields)
    : name_(std::move(name)), counted_name_(std::move(counted_name)), fields_(std::move(fields)),
      seen_(fields_.size(), false) {}

Progress RecordReader::take(const Event& event, Walk& walk) {
    switch (state_) {
    case State::start:
        if (event.kind == Kind::start_object) {
            state_ = State::key;
        } else if (event.kind == Kind::start_array && counted_name_) {
            state_ = State::element;
        } else {
            walk.fail(invalid_type(event, name_));
        }
        return Progress::more;
    case State::key: {
        if (event.kind == Kind::end_object) {
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                if (!seen_[i] && fields_[i].required) {
                    walk.fail(fmt::format("missing field `{}`", fields_[i].key));
                    return Progress::more;
                }
            }
            return Progress::done;
        }
        value_field_.reset();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].key != event.text) continue;
            if (seen_[i]) {
                walk.fail(fmt::format("duplicate field `{}`", fields_[i].key));
                return Progress::more;
            }
            seen_[i] = true;
            value_field_ = i;
        }
        state_ = State::value;
        return Progress::more;
    }
    case State::value:
        state_ = State::key;
        if (value_field_) {
            fields_[*value_field_].take(event, walk);
        } else {
            walk.hand_to(std::make_unique<SkipReader>(), event);
        }
        return Progress::more;
    case State::element:
        if (event.kind == Kind::end_array) {
            if (element_ < fields_.size()) {
                walk.fail(fmt::format("invalid length {}, expected {}", element_, *counted_name_));
                return Progress::more;
            }
            return Progress::done;
        }
        if (element_ >= fields_.size()) {
            walk.fail(fmt::format("invalid length: more than {} elements, expected {}", fields_.size(), *counted_name_));
            return Progress::more;
        }
        fields_[element_++].take(event, walk);
        return Progress::more;
    }
    return Progress::more;
}

ArrayReader::ArrayReader(std::function<std::unique_ptr<ValueReader>()> next_element)
    : next_element_(std::move(next_element)) {}

Progress ArrayReader::take(const Event& event, Walk& walk) {
    if (!started_) {
        if (event.kind != Kind::start_array) {
            walk.fail(invalid_type(event, "a sequence"));
            return Progress::more;
        }
        started_ = true;
        return Progress::more;
    }
    if (event.kind == Kind::end_array) return Progress::done;
    walk.hand_to(next_element_(), event);
    return Progress::more;
}

Field string_field(std::string_view key, std::string* target) {
    return Field{key, true, [target](const Event& event, Walk& walk) {
                     if (event.kind != Kind::string) return walk.fail(invalid_type(event, "a string"));
                     *target = std::string(event.text);
                 }};
}

namespace {

// An integer that fits 64 signed bits, or why the event is none.
std::optional<std::int64_t> take_i64(const Event& event, Walk& walk) {
    if (event.kind == Kind::integer) return event.integer;
    if (event.kind == Kind::unsigned_integer) {
        if (event.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(event.unsigned_integer);
        walk.fail(fmt::format("invalid value: integer {}, expected i64", event.unsigned_integer));
        return std::nullopt;
    }
    walk.fail(invalid_type(event, "i64"));
    return std::nullopt;
}

std::optional<double> take_f64(const Event& event, Walk& walk) {
    if (event.kind == Kind::floating) return event.floating;
    if (event.kind == Kind::integer) return static_cast<double>(event.integer);
    if (event.kind == Kind::unsigned_integer) return static_cast<double>(event.unsigned_integer);
    walk.fail(invalid_type(event, "f64"));
    return std::nullopt;
}

}  // namespace

Field i64_field(std::string_view key, std::int64_t* target) {
    return Field{key, true, [target](const Event& event, Walk& walk) {
                     if (std::optional<std::int64_t> value = take_i64(event, walk)) *target = *value;
                 }};
}

Field optional_i64_field(std::string_view key, std::optional<std::int64_t>* target) {
    return Field{key, false, [target](const Event& event, Walk& walk) {
                     if (event.kind == Kind::null) return target->reset();
                     if (std::optional<std::int64_t> value = take_i64(event, walk)) *target = *value;
                 }};
}

Field u64_field(std::string_view key, std::uint64_t* target) {
    return Field{key, true, [target](const Event& event, Walk& walk) {
                     // The parser gives digits alone as unsigned; a minus sign
                     // (even "-0") as signed; a fraction, an exponent or a
                     // number past 64 bits as floating point.
                     if (event.kind == Kind::unsigned_integer) {
                         *target = event.unsigned_integer;
                     } else if (event.kind == Kind::integer) {
                         walk.fail(fmt::format("invalid value: integer {}, expected u64", event.integer));
                     } else {
                         walk.fail(invalid_type(event, "u64"));
                     }
                 }};
}

Field f64_field(std::string_view key, double* target) {
    return Field{key, true, [target](const Event& event, Walk& walk) {
                     if (std::optional<double> value = take_f64(event, walk)) *target = *value;
                 }};
}

Field optional_f64_field(std::string_view key, std::optional<double>* target) {
    return Field{key, false, [target](const Event& event, Walk& walk) {
                     if (event.kind == Kind::null) return target->reset();
                     if (std::optional<double> value = take_f64(event, walk)) *target = *value;
                 }};
}

Field bool_field(std::string_view key, bool* target) {
    return Field{key, true, [target](const Event& event, Walk& walk) {
                     if (event.kind != Kind::boolean) return walk.fail(invalid_type(event, "a boolean"));
                     *target = event.boolean;
                 }};
}

Field record_field(std::string_view key, bool optional, std::function<std::unique_ptr<ValueReader>()> reader) {
    return Field{key, !optional, [optional, reader = std::move(reader)](const Event& event, Walk& walk) {
                     if (optional && event.kind == Kind::null) return;
                     walk.hand_to(reader(), event);
                 }};
}

Field records_field(std::string_view key, std::function<std::unique_ptr<ValueReader>()> next_element) {
    return Field{key, true, [next_element = std::move(next_element)](const Event& event, Walk& walk) {
                     walk.hand_to(std::make_unique<ArrayReader>(next_element), event);
                 }};
}

Status read_strict_json(std::string_view text, std::unique_ptr<ValueReader> root) {
    Walk walk(std::move(root));
    SaxHandler handler(walk);
    bool parsed = Json::sax_parse(text.begin(), text.end(), &handler, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
    if (walk.failure_text()) return failure(*walk.failure_text());
    if (handler.parse_failure()) return failure(*handler.parse_failure());
    if (!parsed || !walk.done()) return failure("the json text ended early");
    return {};
}

}  // namespace varlo::strict_json
