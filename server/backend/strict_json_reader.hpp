#pragma once

// Reading a JSON reply straight into a record as the parser walks it, so
// that a key given twice, a missing field or a value of the wrong type is
// told apart, named and stopped at the first fault. Records are read from an
// object (keys in any order, unknown keys skipped whatever they hold) or from
// an array of every field in order. Entry points: read_strict_json with a
// RecordReader or an ArrayReader at its root, and the field makers
// string_field, i64_field, u64_field, f64_field, bool_field, record_field,
// records_field.
//
// Failure texts (what was found is worded "string \"x\"", "integer 5",
// "floating point 3.5", "boolean true", "null", "an object", "an array"):
//   "invalid type: {found}, expected {what}"   what: "a string", "i64", "u64", "f64",
//                                              "a boolean", "a sequence", or a
//                                              record's name ("struct Me")
//   "invalid value: integer {}, expected i64"  an integer beyond 64 signed bits
//   "invalid value: integer {}, expected u64"  a negative integer
//   "duplicate field `{}`", "missing field `{}`"
//   "invalid length {}, expected {counted}"    an array form that ends early
//   "invalid length: more than {} elements, expected {counted}"
//   the parser's own words for text that is not one JSON value.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo::strict_json {

// One step of the parser's walk.
struct Event {
    enum class Kind { null, boolean, integer, unsigned_integer, floating, string, start_object, key, end_object,
                      start_array, end_array };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
    std::string_view text;  // string and key
};

class Walk;

// Whether a reader's value is complete after the event it took.
enum class Progress { more, done };

// Reads one JSON value from the events that make it up.
class ValueReader {
public:
    virtual ~ValueReader() = default;
    // The next event of this reader's value. A wrong one is reported with
    // walk.fail; a nested value that the event begins may be handed to a
    // child reader with walk.hand_to.
    virtual Progress take(const Event& event, Walk& walk) = 0;
};

// The stack of readers the parser's events go to.
class Walk {
public:
    explicit Walk(std::unique_ptr<ValueReader> root);

    // Stops the walk with this text; the first failure is the one kept.
    void fail(std::string text);
    // The child reads the value that `event` begins, this event included;
    // once it is done, the events go back to the reader that handed over.
    void hand_to(std::unique_ptr<ValueReader> child, const Event& event);

    // For the parser: the event goes to the reader on top. False once a
    // reader failed.
    bool dispatch(const Event& event);
    const std::optional<std::string>& failure_text() const { return failure_; }
    bool done() const { return readers_.empty(); }

private:
    void take_on_top(const Event& event);

    std::vector<std::unique_ptr<ValueReader>> readers_;
    std::optional<std::string> failure_;
};

// What the event shows, for a wrong-type message.
std::string describe_found(const Event& event);

// One field of a record: its key and how its value is taken. `take` gets the
// first event of the value: a plain value is stored at once, a nested one is
// handed to a child reader.
struct Field {
    std::string_view key;
    bool required = true;
    std::function<void(const Event&, Walk&)> take;  // stores the value, hands it on or fails
};

// A record: "struct {Name}" in messages, its counted name for the array form
// ("struct Me with 1 element"), and its fields in order. Without a counted
// name the record is read from an object only.
class RecordReader final : public ValueReader {
public:
    RecordReader(std::string name, std::optional<std::string> counted_name, std::vector<Field> fields);
    Progress take(const Event& event, Walk& walk) override;

private:
    enum class State { start, key, value, element };
    std::string name_;
    std::optional<std::string> counted_name_;
    std::vector<Field> fields_;
    std::vector<bool> seen_;
    State state_ = State::start;
    std::optional<std::size_t> value_field_;  // the field whose value comes next; none skips it
    std::size_t element_ = 0;
};

// An array of records: `next_element` makes the reader of each element.
class ArrayReader final : public ValueReader {
public:
    explicit ArrayReader(std::function<std::unique_ptr<ValueReader>()> next_element);
    Progress take(const Event& event, Walk& walk) override;

private:
    std::function<std::unique_ptr<ValueReader>()> next_element_;
    bool started_ = false;
};

// Field makers. The target must outlive the walk.
Field string_field(std::string_view key, std::string* target);
Field i64_field(std::string_view key, std::int64_t* target);
Field optional_i64_field(std::string_view key, std::optional<std::int64_t>* target);
// A whole number from 0 to 18446744073709551615 written as digits alone: a
// sign, a fraction, an exponent or a larger number is refused.
Field u64_field(std::string_view key, std::uint64_t* target);
Field f64_field(std::string_view key, double* target);
Field optional_f64_field(std::string_view key, std::optional<double>* target);
Field bool_field(std::string_view key, bool* target);
// A nested record, made by `reader` when its value starts; with
// `optional`, a null or a missing key leaves the target as it is (none).
Field record_field(std::string_view key, bool optional, std::function<std::unique_ptr<ValueReader>()> reader);
// An array of nested records.
Field records_field(std::string_view key, std::function<std::unique_ptr<ValueReader>()> next_element);

// Parses the text, which must hold exactly one JSON value (white space
// around it allowed), handing its events to the root reader.
Status read_strict_json(std::string_view text, std::unique_ptr<ValueReader> root);

}  // namespace varlo::strict_json
