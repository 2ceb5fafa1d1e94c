/*
 * Finds where a ray, or the centre of a moving sphere, first enters a box, sphere or capsule,
 * working in the shape's own frame. cast_prim is the way in: it measures the gap from the start to
 * the shape's core, settles starts that are inside or touching, and hands the rest to the enter
 * functions. These share one Entry, whose t begins at the cast's length and shrinks with each
 * accepted offer, so the pieces can be tried in any order.
 */
#include "engine/physics_cast_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace eng::detail {

// Solves t*t + 2bt + q = 0, which holds only for a unit d, and takes the smaller root. With m =
// (-5, 0, 0), d = (1, 0, 0) and radius 1, b is -5, q is 24 and disc is 1, so t is 4.
void enter_sphere(const D3& o, const D3& d, const D3& c, double radius, Entry& e) {
    D3 m = o - c;
    double b = dot3(m, d), q = dot3(m, m) - radius * radius;
    if (b >= 0) return;  // moving away
    double disc = b * b - q;
    if (disc < 0) return;
    double t = std::max(0.0, -b - std::sqrt(disc));
    e.offer(t, (m + d * t) * (1 / radius));
}

void enter_cylinder(const D3& o, const D3& d, int k, const D3& c, double lo, double hi, double radius, Entry& e) {
    int i = (k + 1) % 3, j = (k + 2) % 3;
    double mi = o[i] - c[i], mj = o[j] - c[j];
    double a = d[i] * d[i] + d[j] * d[j];
    double b = mi * d[i] + mj * d[j];
    double q = mi * mi + mj * mj - radius * radius;
    if (q <= 0 || b >= 0 || a < 1e-18) return;  // within its reach sideways, moving away, or along the axis
    double disc = b * b - a * q;
    if (disc < 0) return;
    double t = (-b - std::sqrt(disc)) / a;
    double y = o[k] + d[k] * t - c[k];
    if (y < lo || y > hi) return;
    D3 n;
    n[i] = (mi + d[i] * t) / radius;
    n[j] = (mj + d[j] * t) / radius;
    e.offer(t, n);
}

void enter_box(const D3& o, const D3& d, const D3& h, Entry& e) {
    double tmin = -std::numeric_limits<double>::infinity(), tmax = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them: outside them it misses, between
        // them they set no limit. Dividing by d[i] would blow up.
        if (std::fabs(d[i]) < 1e-12) {
            if (std::fabs(o[i]) > h[i]) return;
            continue;
        }
        double t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return;
    }
    if (axis < 0 || tmax < 0) return;
    D3 n;
    n[axis] = d[axis] < 0 ? 1 : -1;
    e.offer(std::max(0.0, tmin), n);
}

void enter_rounded_box(const D3& o, const D3& d, const D3& h, double r, Entry& e) {
    if (r <= 0) return enter_box(o, d, h, e);
    // The box grown square holds the rounded one; where it is entered on a flat face, so is the other.
    Entry outer{e.t};
    enter_box(o, d, h + D3{{r, r, r}}, outer);
    if (!outer.hit) return;
    D3 p = o + d * outer.t;
    // Counts the axes on which the entry point lies past the core box. With h = (1, 1, 1) and r =
    // 0.5, entry at (-1.5, 0.2, 0) is on a flat face, while (-1.5, 1.3, 0) is by an edge, where
    // the rounded surface lies further in and the pieces must decide.
    int beyond = 0;
    for (int i = 0; i < 3; ++i) beyond += std::fabs(p[i]) > h[i] ? 1 : 0;
    if (beyond <= 1) return e.offer(outer.t, outer.n);
    for (int k = 0; k < 3; ++k) {
        D3 s = h;
        s[k] += r;
        enter_box(o, d, s, e);
    }
    for (int k = 0; k < 3; ++k) {
        int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int si = -1; si <= 1; si += 2)
            for (int sj = -1; sj <= 1; sj += 2) {
                D3 c;
                c[i] = si * h[i];
                c[j] = sj * h[j];
                enter_cylinder(o, d, k, c, -h[k], h[k], r, e);
            }
    }
    for (int corner = 0; corner < 8; ++corner) {
        D3 c{{(corner & 1 ? 1 : -1) * h[0], (corner & 2 ? 1 : -1) * h[1], (corner & 4 ? 1 : -1) * h[2]}};
        enter_sphere(o, d, c, r, e);
    }
}

Met cast_prim(const Prim& p, const D3& o, const D3& d, double r, Entry& e) {
    // Closest point of the shape's core (box, centre or segment) and how far the grown shape reaches from it.
    D3 q;
    double rim = r;
    if (p.kind == ShapeKind::Box) {
        for (int i = 0; i < 3; ++i) q[i] = std::clamp(o[i], -p.half[i], p.half[i]);
    } else {
        rim += p.radius;
        if (p.kind == ShapeKind::Capsule) q[p.axis] = std::clamp(o[p.axis], -p.reach, p.reach);
    }
    D3 off = o - q;
    double gap = std::sqrt(dot3(off, off));
    // For a sphere of radius 0.5 against a box, a gap under 0.4999 is inside and one from there to
    // 0.5 is touching. The r / 2 limit keeps gap above zero for tiny spheres, so the division
    // below holds.
    if (r <= 0 ? gap <= rim : gap < rim - std::min(kStartInside, r / 2)) return Met::Inside;
    if (gap <= rim) {
        // A sphere just touching at the start meets the shape at once if it moves in.
        if (dot3(off, d) >= 0) return Met::No;
        e.offer(0, off * (1 / gap));
        return Met::Hit;
    }
    switch (p.kind) {
        case ShapeKind::Box: enter_rounded_box(o, d, p.half, r, e); break;
        case ShapeKind::Sphere: enter_sphere(o, d, D3{}, rim, e); break;
        case ShapeKind::Capsule: {
            D3 a, b;
            a[p.axis] = -p.reach;
            b[p.axis] = p.reach;
            enter_sphere(o, d, a, rim, e);
            enter_sphere(o, d, b, rim, e);
            if (p.reach > 0) enter_cylinder(o, d, p.axis, D3{}, -p.reach, p.reach, rim, e);
            break;
        }
        case ShapeKind::Mesh: break;
    }
    return e.hit ? Met::Hit : Met::No;
}

}  // namespace eng::detail
