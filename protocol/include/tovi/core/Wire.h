#pragma once

// The strict JSON codec of every wire record.
//
// A record lists its fields once and both directions follow from that list:
//
//   struct WindowInfo {
//       std::uint32_t id = 0;
//       std::string title;
//       std::optional<std::string> note;          // optional: omitted when absent, null reads as absent
//       static constexpr auto wireFields() {
//           return std::tuple{Wire::field("id", &WindowInfo::id), Wire::field("title", &WindowInfo::title),
//                             Wire::field("note", &WindowInfo::note)};
//       }
//   };
//
// Value rules: whole numbers within the field's range (7.0 counts as whole), booleans only as
// true/false, Bytes as strict padded standard Base64, Uuid as the canonical form (written upper
// case), std::vector as arrays (std::optional elements as null), enumerations with text raw
// values through an ADL function `wireNames(E)` that returns the names in declaration order, and
// enumerations with associated values as a std::variant of case structs, each with a
// `static constexpr std::string_view wireName` and (when it carries values) its own
// `wireFields()` naming unlabeled values "_0", "_1", ….
//
// A record may add `bool wireValid() const`; decoding fails when it returns false. A type whose
// wire form is one of its members (a struct around a variant, say) names it with
// `static constexpr auto wireValue = &T::member`. Anything else specializes `WireCodec<T>`.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tovi/core/Base64.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/Uuid.h"

namespace tovi {

using Json = nlohmann::json;

// Customization point: `static bool write(Json&, const T&)` and
// `static bool read(const Json&, T&, Wire::Context&)`.
template <typename T>
struct WireCodec;

namespace Wire {

// The message of an enumeration with associated values that names zero or several cases.
inline constexpr std::string_view invalidKeyCountMessage = "Invalid number of keys found, expected one.";

// Carries the first failure's description out of a decode.
struct Context {
    std::string error;
    bool fail(std::string_view why) {
        if (error.empty()) error = why;
        return false;
    }
};

template <typename Owner, typename Member>
struct Field {
    std::string_view name;
    Member Owner::*member;
};

template <typename Owner, typename Member>
constexpr Field<Owner, Member> field(std::string_view name, Member Owner::*member) {
    return {name, member};
}

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
struct IsVariant : std::false_type {};
template <typename... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <typename T>
concept HasCodec = requires(Json& out, const Json& in, const T& value, T& target, Context& context) {
    { WireCodec<T>::write(out, value) } -> std::same_as<bool>;
    { WireCodec<T>::read(in, target, context) } -> std::same_as<bool>;
};

template <typename T>
concept HasFields = requires { T::wireFields(); };

template <typename T>
concept HasWireValue = requires { T::wireValue; };

template <typename T>
concept HasValidity = requires(const T& value) {
    { value.wireValid() } -> std::same_as<bool>;
};

template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires(T value) { wireNames(value); };

template <typename T>
concept WireCase = requires { T::wireName; };

} // namespace detail

template <typename T>
bool writeValue(Json& out, const T& value);
template <typename T>
bool readValue(const Json& in, T& value, Context& context);

// The raw text of an enumeration case with a text raw value.
template <detail::NamedEnum E>
std::string_view wireName(E value) {
    const auto names = wireNames(value);
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? names[index] : std::string_view{};
}

template <detail::NamedEnum E>
std::optional<E> enumFromWireName(std::string_view text) {
    const auto names = wireNames(E{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Writes the listed fields of a record into an object.
template <typename T>
bool writeFields(Json& out, const T& record) {
    if (!out.is_object()) out = Json::object();
    bool ok = true;
    std::apply(
        [&](const auto&... fields) {
            ((ok = ok && [&] {
                 const auto& member = record.*(fields.member);
                 using M = std::remove_cvref_t<decltype(member)>;
                 if constexpr (detail::IsOptional<M>::value) {
                     if (!member) return true;
                     return writeValue(out[std::string(fields.name)], *member);
                 } else {
                     return writeValue(out[std::string(fields.name)], member);
                 }
             }()),
             ...);
        },
        T::wireFields());
    return ok;
}

// Reads the listed fields of a record from an object; unknown members are ignored.
template <typename T>
bool readFields(const Json& in, T& record, Context& context) {
    if (!in.is_object()) return context.fail("expected an object");
    bool ok = true;
    std::apply(
        [&](const auto&... fields) {
            ((ok = ok && [&] {
                 auto& member = record.*(fields.member);
                 using M = std::remove_cvref_t<decltype(member)>;
                 const auto found = in.find(fields.name);
                 const bool absent = found == in.end() || found->is_null();
                 if constexpr (detail::IsOptional<M>::value) {
                     if (absent) {
                         member.reset();
                         return true;
                     }
                     typename M::value_type inner{};
                     if (!readValue(*found, inner, context)) return false;
                     member = std::move(inner);
                     return true;
                 } else {
                     if (absent) return context.fail("missing required member " + std::string(fields.name));
                     return readValue(*found, member, context);
                 }
             }()),
             ...);
        },
        T::wireFields());
    return ok;
}

namespace detail {

template <std::integral T>
bool readInteger(const Json& in, T& value, Context& context) {
    using Limits = std::numeric_limits<T>;
    if (in.is_number_unsigned()) {
        const auto raw = in.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(Limits::max())) return context.fail("number out of range");
        value = static_cast<T>(raw);
        return true;
    }
    if (in.is_number_integer()) {
        const auto raw = in.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (raw < 0 || static_cast<std::uint64_t>(raw) > static_cast<std::uint64_t>(Limits::max()))
                return context.fail("number out of range");
        } else {
            if (raw < static_cast<std::int64_t>(Limits::min()) || raw > static_cast<std::int64_t>(Limits::max()))
                return context.fail("number out of range");
        }
        value = static_cast<T>(raw);
        return true;
    }
    if (in.is_number_float()) {
        // A whole value written with a fraction or exponent (7.0, 1e2) is accepted.
        const double raw = in.get<double>();
        if (!std::isfinite(raw) || std::trunc(raw) != raw) return context.fail("not a whole number");
        const double low = static_cast<double>(Limits::min());
        // 2^(digits) is exact in a double; every value below it converts without overflow.
        const double high = std::ldexp(1.0, Limits::digits);
        if (raw < low || raw >= high) return context.fail("number out of range");
        value = static_cast<T>(raw);
        return true;
    }
    return context.fail("expected a number");
}

template <std::floating_point T>
bool readFloat(const Json& in, T& value, Context& context) {
    if (!in.is_number()) return context.fail("expected a number");
    const double raw = in.get<double>();
    if (std::abs(raw) > static_cast<double>(std::numeric_limits<T>::max()))
        return context.fail("number does not fit");
    value = static_cast<T>(raw);
    return true;
}

template <typename Case>
bool writeCase(Json& out, const Case& value) {
    Json body = Json::object();
    if constexpr (HasFields<Case>) {
        if (!writeFields(body, value)) return false;
    }
    out = Json::object();
    out[std::string(Case::wireName)] = std::move(body);
    return true;
}

template <typename Variant, std::size_t I = 0>
bool readCase(const Json& body, std::string_view key, Variant& value, Context& context) {
    if constexpr (I == std::variant_size_v<Variant>) {
        return context.fail("unknown case");
    } else {
        using Case = std::variant_alternative_t<I, Variant>;
        if (Case::wireName != key) return readCase<Variant, I + 1>(body, key, value, context);
        if (!body.is_object()) return context.fail("expected an object");
        Case result{};
        if constexpr (HasFields<Case>) {
            if (!readFields(body, result, context)) return false;
        }
        value = std::move(result);
        return true;
    }
}

template <typename... Cases>
bool isCaseName(std::string_view key, const std::variant<Cases...>*) {
    return ((Cases::wireName == key) || ...);
}

template <typename Variant>
bool readVariant(const Json& in, Variant& value, Context& context) {
    if (!in.is_object()) return context.fail("expected an object");
    const Json* body = nullptr;
    std::string_view key;
    int named = 0;
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (isCaseName(it.key(), static_cast<const Variant*>(nullptr))) {
            ++named;
            body = &it.value();
            key = it.key();
        }
    }
    if (named != 1) return context.fail(invalidKeyCountMessage);
    return readCase(*body, key, value, context);
}

} // namespace detail

template <typename T>
bool writeValue(Json& out, const T& value) {
    if constexpr (detail::HasCodec<T>) {
        return WireCodec<T>::write(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out = value;
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        out = value;
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return false;
        out = static_cast<double>(value);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        out = Base64::encode(value);
        return true;
    } else if constexpr (std::is_same_v<T, Uuid>) {
        out = value.string();
        return true;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (!value) {
            out = nullptr;
            return true;
        }
        return writeValue(out, *value);
    } else if constexpr (detail::IsVector<T>::value) {
        out = Json::array();
        for (const auto& element : value) {
            Json item;
            if (!writeValue(item, element)) return false;
            out.push_back(std::move(item));
        }
        return true;
    } else if constexpr (detail::NamedEnum<T>) {
        const auto text = wireName(value);
        if (text.empty()) return false;
        out = std::string(text);
        return true;
    } else if constexpr (detail::IsVariant<T>::value) {
        return std::visit([&](const auto& alternative) { return detail::writeCase(out, alternative); }, value);
    } else if constexpr (detail::HasWireValue<T>) {
        return writeValue(out, value.*(T::wireValue));
    } else if constexpr (detail::HasFields<T>) {
        out = Json::object();
        return writeFields(out, value);
    } else {
        static_assert(sizeof(T) == 0, "type has no wire form");
    }
}

template <typename T>
bool readValue(const Json& in, T& value, Context& context) {
    bool ok = false;
    if constexpr (detail::HasCodec<T>) {
        ok = WireCodec<T>::read(in, value, context);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!in.is_boolean()) return context.fail("expected true or false");
        value = in.get<bool>();
        ok = true;
    } else if constexpr (std::is_integral_v<T>) {
        ok = detail::readInteger(in, value, context);
    } else if constexpr (std::is_floating_point_v<T>) {
        ok = detail::readFloat(in, value, context);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!in.is_string()) return context.fail("expected a string");
        value = in.get_ref<const std::string&>();
        ok = true;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        if (!in.is_string()) return context.fail("expected a string");
        auto decoded = Base64::decode(in.get_ref<const std::string&>());
        if (!decoded) return context.fail("invalid Base64");
        value = std::move(*decoded);
        ok = true;
    } else if constexpr (std::is_same_v<T, Uuid>) {
        if (!in.is_string()) return context.fail("expected a string");
        auto parsed = Uuid::parse(in.get_ref<const std::string&>());
        if (!parsed) return context.fail("invalid UUID");
        value = *parsed;
        ok = true;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (in.is_null()) {
            value.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!readValue(in, inner, context)) return false;
        value = std::move(inner);
        ok = true;
    } else if constexpr (detail::IsVector<T>::value) {
        if (!in.is_array()) return context.fail("expected an array");
        T result;
        result.reserve(in.size());
        for (const auto& item : in) {
            typename T::value_type element{};
            if (!readValue(item, element, context)) return false;
            result.push_back(std::move(element));
        }
        value = std::move(result);
        ok = true;
    } else if constexpr (detail::NamedEnum<T>) {
        if (!in.is_string()) return context.fail("expected a string");
        auto parsed = enumFromWireName<T>(in.get_ref<const std::string&>());
        if (!parsed) return context.fail("unknown raw value");
        value = *parsed;
        ok = true;
    } else if constexpr (detail::IsVariant<T>::value) {
        ok = detail::readVariant(in, value, context);
    } else if constexpr (detail::HasWireValue<T>) {
        ok = readValue(in, value.*(T::wireValue), context);
    } else if constexpr (detail::HasFields<T>) {
        ok = readFields(in, value, context);
    } else {
        static_assert(sizeof(T) == 0, "type has no wire form");
    }
    if constexpr (detail::HasValidity<T>) {
        if (ok && !value.wireValid()) return context.fail("invalid record");
    }
    return ok;
}

// The JSON value of a record, or nothing when a float is not finite.
template <typename T>
std::optional<Json> toJson(const T& value) {
    Json out;
    if (!writeValue(out, value)) return std::nullopt;
    return out;
}

template <typename T>
std::optional<T> fromJson(const Json& in, std::string* error = nullptr) {
    Context context;
    T value{};
    if (!readValue(in, value, context)) {
        if (error) *error = context.error;
        return std::nullopt;
    }
    return value;
}

// Compact UTF-8 JSON text; an empty buffer when encoding fails (a non-finite float, or text that
// is not valid UTF-8: it has no JSON form, and writing a stand-in would report a different text as sent).
template <typename T>
Bytes encode(const T& value) {
    const auto json = toJson(value);
    if (!json) return {};
    try {
        const std::string text = json->dump(-1, ' ', false, Json::error_handler_t::strict);
        return Bytes(text.begin(), text.end());
    } catch (const Json::type_error&) {
        return {};
    }
}

// Parses valid UTF-8 JSON text; nothing on any failure, with its description in `error`.
Json parse(ByteView bytes, bool& ok);

template <typename T>
std::optional<T> decode(ByteView bytes, std::string* error = nullptr) {
    bool ok = false;
    const Json json = parse(bytes, ok);
    if (!ok) {
        if (error) *error = "invalid JSON";
        return std::nullopt;
    }
    return fromJson<T>(json, error);
}

} // namespace Wire
} // namespace tovi
