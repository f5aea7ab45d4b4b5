// Points of the Ed25519 curve -x^2 + y^2 = 1 + d x^2 y^2 over GF(2^255 - 19),
// in extended coordinates (X:Y:Z:T) with x = X/Z, y = Y/Z, xy = T/Z. Only what
// the signature check needs: decoding, small-order test, [a]B - [b]P and the
// comparison with an encoding. Variable time (public data only). Pure,
// thread-safe (the base point's table is built once, on first use).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "verify/field25519.hpp"

namespace tesmarind::curve {

struct Point {
  Fe X, Y, Z, T;
};

// The strict decoding: y below p, x^2 = (y^2 - 1) / (d y^2 + 1) must have a
// root, and the sign bit may not ask for -0. Anything else does not decode.
std::optional<Point> decodePoint(std::span<const std::uint8_t, 32> encoding);

// Whether [8]P is the identity (P lies in the torsion subgroup of order 8).
bool hasSmallOrder(const Point& p);

// [a]B - [b]P for scalars a, b below 2^253 (B the base point).
Point baseMinusMultiple(std::span<const std::uint8_t, 32> a, const Point& p, std::span<const std::uint8_t, 32> b);

// Whether two points are equal (compared projectively, without inversion).
bool samePoint(const Point& a, const Point& b);

std::array<std::uint8_t, 32> encodePoint(const Point& p);

}  // namespace tesmarind::curve
