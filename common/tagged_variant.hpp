#pragma once

// A message or event of one of several kinds, as threads and polls hand them
// on: `TaggedVariant<Kinds>` where `Kinds` is a struct that declares each
// kind as a nested struct and lists them in `using Value = std::variant<…>`.
// The wrapper keeps the kinds' names reachable through it (Event::Connected),
// holds the one `value` callers visit, and is made straight from any one kind,
// so lists of events are built without moving variants around and a kind
// passes wherever the message is expected.

#include <type_traits>
#include <utility>
#include <variant>

namespace varlo {

template <typename Kinds>
struct TaggedVariant : Kinds {
    using Value = typename Kinds::Value;
    Value value;

    template <typename Kind>
        requires std::is_constructible_v<Value, Kind&&>
    TaggedVariant(Kind&& kind) : value(std::forward<Kind>(kind)) {}

    friend bool operator==(const TaggedVariant& a, const TaggedVariant& b) { return a.value == b.value; }
};

}  // namespace varlo
