#include "verify/edwards25519.hpp"

#include <vector>

#include "common/ascii.hpp"
#include "verify/scalar25519.hpp"

namespace tesmarind::curve {
namespace {

constexpr std::array<std::uint8_t, 32> bytesOfHex(const char (&hex)[65]) {
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i)
    out[i] = static_cast<std::uint8_t>(hexDigitValue(hex[2 * i]) << 4 | hexDigitValue(hex[2 * i + 1]));
  return out;
}

// d = -121665 / 121666, 2d, and sqrt(-1) = 2^((p-1)/4), little-endian.
constexpr Fe curveD = feFromBytes(bytesOfHex("a3785913ca4deb75abd841414d0a700098e879777940c78c73fe6f2bee6c0352"));
constexpr Fe curve2D = feFromBytes(bytesOfHex("59f1b226949bd6eb56b183829a14e00030d1f3eef2808e19e7fcdf56dcd90624"));
constexpr Fe sqrtMinusOne = feFromBytes(bytesOfHex("b0a00e4a271beec478e42fad0618432fa7d7fb3d99004d2b0bdfc14f8024832b"));
// The base point's encoding: y = 4/5, x even.
constexpr std::array<std::uint8_t, 32> baseEncoding =
    bytesOfHex("5866666666666666666666666666666666666666666666666666666666666666");

// The result of a doubling or addition before its last multiplications:
// x = E/G and y = H/F (so X = EF, Y = GH, Z = FG, T = EH).
struct Completed {
  Fe E, F, G, H;
};
// X:Y:Z without T, enough for a doubling.
struct Projective {
  Fe X, Y, Z;
};
// An addend prepared for the addition formula.
struct Cached {
  Fe yPlusX, yMinusX, Z, t2d;
};
// An addend with Z = 1 (the base point's table).
struct AffineCached {
  Fe yPlusX, yMinusX, t2d;
};

Projective toProjective(const Completed& c) { return {feMul(c.E, c.F), feMul(c.G, c.H), feMul(c.F, c.G)}; }
Point toPoint(const Completed& c) { return {feMul(c.E, c.F), feMul(c.G, c.H), feMul(c.F, c.G), feMul(c.E, c.H)}; }
Projective toProjective(const Point& p) { return {p.X, p.Y, p.Z}; }
Cached toCached(const Point& p) { return {feAdd(p.Y, p.X), feSub(p.Y, p.X), p.Z, feMul(p.T, curve2D)}; }

// Doubling for a = -1 (Hisil, Wong, Carter, Dawson 2008): E = 2XY,
// G = Y^2 - X^2, F = G - 2Z^2, H = -(X^2 + Y^2).
Completed twice(const Projective& p) {
  const Fe xx = feSquare(p.X);
  const Fe yy = feSquare(p.Y);
  const Fe zz2 = feAdd(feSquare(p.Z), feSquare(p.Z));
  const Fe sum = feAdd(xx, yy);
  const Fe e = feSub(feSquare(feAdd(p.X, p.Y)), sum);
  const Fe g = feSub(yy, xx);
  return {e, feSub(g, zz2), g, feNeg(sum)};
}

// p + q (or p - q when `subtract`), where q is given by Y+X, Y-X, its 2dT and 2Z.
Completed addParts(const Point& p, const Fe& qYPlusX, const Fe& qYMinusX, const Fe& qT2d, const Fe& zz2,
                   bool subtract) {
  // -q swaps Y+X with Y-X and negates T.
  const Fe& plus = subtract ? qYMinusX : qYPlusX;
  const Fe& minus = subtract ? qYPlusX : qYMinusX;
  const Fe a = feMul(feSub(p.Y, p.X), minus);
  const Fe b = feMul(feAdd(p.Y, p.X), plus);
  const Fe c = feMul(p.T, qT2d);
  const Fe e = feSub(b, a);
  const Fe h = feAdd(b, a);
  return subtract ? Completed{e, feAdd(zz2, c), feSub(zz2, c), h} : Completed{e, feSub(zz2, c), feAdd(zz2, c), h};
}

Completed add(const Point& p, const Cached& q, bool subtract) {
  const Fe zz = feMul(p.Z, q.Z);
  return addParts(p, q.yPlusX, q.yMinusX, q.t2d, feAdd(zz, zz), subtract);
}

Completed add(const Point& p, const AffineCached& q, bool subtract) {
  return addParts(p, q.yPlusX, q.yMinusX, q.t2d, feAdd(p.Z, p.Z), subtract);
}

constexpr int baseWidth = 8;   // 64 odd multiples of B, built once
constexpr int pointWidth = 5;  // 8 odd multiples of the key, built per check

// B, 3B, 5B, ..., 127B with Z = 1.
const std::vector<AffineCached>& baseTable() {
  static const std::vector<AffineCached> table = [] {
    const Point b = *decodePoint(baseEncoding);
    const Point b2 = toPoint(twice(toProjective(b)));
    const Cached b2c = toCached(b2);
    std::vector<AffineCached> out;
    Point m = b;
    for (int i = 0; i < 1 << (baseWidth - 2); ++i) {
      const Fe zInv = feInvert(m.Z);
      const Fe x = feMul(m.X, zInv);
      const Fe y = feMul(m.Y, zInv);
      out.push_back({feAdd(y, x), feSub(y, x), feMul(feMul(x, y), curve2D)});
      m = toPoint(add(m, b2c, false));
    }
    return out;
  }();
  return table;
}

const Point identity{feZero, feOne, feOne, feZero};

}  // namespace

std::optional<Point> decodePoint(std::span<const std::uint8_t, 32> encoding) {
  // y must be below p: the only 255-bit values that are not are p .. 2^255 - 1.
  bool allOnes = (encoding[31] & 0x7F) == 0x7F;
  for (std::size_t i = 1; i < 31 && allOnes; ++i) allOnes = encoding[i] == 0xFF;
  if (allOnes && encoding[0] >= 0xED) return std::nullopt;
  const bool xOdd = (encoding[31] & 0x80) != 0;

  const Fe y = feFromBytes(encoding);
  const Fe yy = feSquare(y);
  const Fe u = feSub(yy, feOne);
  const Fe v = feAdd(feMul(yy, curveD), feOne);
  // x = u v^3 (u v^7)^((p-5)/8) is a root of u/v, or of -u/v, when either exists.
  const Fe v3 = feMul(feSquare(v), v);
  const Fe v7 = feMul(feSquare(v3), v);
  Fe x = feMul(feMul(u, v3), fePow22523(feMul(u, v7)));
  const Fe vxx = feMul(v, feSquare(x));
  if (!feEqual(vxx, u)) {
    if (!feEqual(vxx, feNeg(u))) return std::nullopt;  // u/v is not a square: not a point
    x = feMul(x, sqrtMinusOne);
  }
  if (feIsZero(x) && xOdd) return std::nullopt;
  if (feIsOdd(x) != xOdd) x = feNeg(x);
  return Point{x, y, feOne, feMul(x, y)};
}

bool hasSmallOrder(const Point& p) {
  Projective q = toProjective(p);
  for (int i = 0; i < 3; ++i) q = toProjective(twice(q));
  return feIsZero(q.X) && feEqual(q.Y, q.Z);
}

Point baseMinusMultiple(std::span<const std::uint8_t, 32> a, const Point& p, std::span<const std::uint8_t, 32> b) {
  const auto aDigits = scalarNaf(a, baseWidth);
  const auto bDigits = scalarNaf(b, pointWidth);
  const auto& bTable = baseTable();
  std::array<Cached, 1 << (pointWidth - 2)> pTable;
  const Cached p2 = toCached(toPoint(twice(toProjective(p))));
  Point m = p;
  for (std::size_t i = 0; i < pTable.size(); ++i) {
    pTable[i] = toCached(m);
    if (i + 1 < pTable.size()) m = toPoint(add(m, p2, false));
  }

  std::size_t top = aDigits.size();
  while (top > 0 && aDigits[top - 1] == 0 && bDigits[top - 1] == 0) --top;
  if (top == 0) return identity;

  Projective r = toProjective(identity);
  Point full = identity;
  for (std::size_t i = top; i-- > 0;) {
    Completed c = twice(r);
    const int da = aDigits[i];
    const int db = bDigits[i];
    if (da != 0) {
      full = toPoint(c);
      c = add(full, bTable[static_cast<std::size_t>((da < 0 ? -da : da) / 2)], da < 0);
    }
    if (db != 0) {
      full = toPoint(c);
      // Subtracting [b]P: a positive digit subtracts, a negative one adds.
      c = add(full, pTable[static_cast<std::size_t>((db < 0 ? -db : db) / 2)], db > 0);
    }
    if (i == 0) return toPoint(c);
    r = toProjective(c);
  }
  return identity;  // not reached: the loop returns at i == 0
}

bool samePoint(const Point& a, const Point& b) {
  return feEqual(feMul(a.X, b.Z), feMul(b.X, a.Z)) && feEqual(feMul(a.Y, b.Z), feMul(b.Y, a.Z));
}

std::array<std::uint8_t, 32> encodePoint(const Point& p) {
  const Fe zInv = feInvert(p.Z);
  auto out = feToBytes(feMul(p.Y, zInv));
  if (feIsOdd(feMul(p.X, zInv))) out[31] |= 0x80;
  return out;
}

}  // namespace tesmarind::curve
