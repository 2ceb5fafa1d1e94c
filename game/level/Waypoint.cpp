/*
 * Turns a waypoint's stored offsets into world positions and reads or prints waypoints for the
 * engine's field system. Three offsets are kept side by side, one per constraint, so GetPosition
 * only has to pick one while UpdatePosition must move all three.
 */
#include "game/level/Waypoint.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/level/WaypointsGroup.hpp"

namespace game {

eng::Vec3 Waypoint::GetPosition(PositionConstraint constraint) {
    // The group's constraint overrides the argument, which counts only for a waypoint without a
    // group.
    if (wpGroup) constraint = wpGroup->XYZConstraint;
    switch (constraint) {
        case PositionConstraint::XY:
            position = xyPosition;
            break;
        case PositionConstraint::XZ:
            position = xzPosition;
            break;
        default:
            position = xyzPosition;
            break;
    }
    // Only the group's position is added, not its rotation: offset (3, 0, 4) under a group at (10,
    // 2, 0) gives (13, 2, 4).
    return wpGroup ? wpGroup->object().position() + position : position;
}

// Uses the constraint passed in, not the group's. Delta (1, 2, 3) under XZ drops y, so xyz and xz
// gain (1, 0, 3) and xy gains (1, 0, 0).
void Waypoint::UpdatePosition(const eng::Vec3& delta, PositionConstraint constraint) {
    eng::Vec3 d = delta;
    if (constraint == PositionConstraint::XY) d.z = 0;
    if (constraint == PositionConstraint::XZ) d.y = 0;
    xyzPosition += d;
    xyPosition += {d.x, d.y, 0};
    xzPosition += {d.x, 0, d.z};
}

}  // namespace game

namespace eng {

void FieldCodec<game::Waypoint>::read(game::Waypoint& v, const json& j, LoadContext& c) {
    if (!j.is_object()) c.fail("expected a waypoint object");
    // Also clears wpGroup, so the group has to link the waypoint after loading.
    v = game::Waypoint{};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const json& value = *it;
        if (k == "position") {
            FieldCodec<Vec3>::read(v.position, value, c);
        } else if (k == "xyzPosition") {
            FieldCodec<Vec3>::read(v.xyzPosition, value, c);
        } else if (k == "xyPosition") {
            FieldCodec<Vec3>::read(v.xyPosition, value, c);
        } else if (k == "xzPosition") {
            FieldCodec<Vec3>::read(v.xzPosition, value, c);
        } else if (k == "rotation") {
            // An empty array passes this test too; the size checks below reject it.
            bool numbers = value.is_array() && std::all_of(value.begin(), value.end(),
                                                           [](const json& x) { return x.is_number(); });
            auto at = [&](size_t i) {
                float f = 0;
                FieldCodec<float>::read(f, value[i], c);  // within the range of a float
                return f;
            };
            if (numbers && value.size() == 3) v.rotation = Quat::euler(at(0), at(1), at(2));
            else if (numbers && value.size() == 4) v.rotation = Quat{at(0), at(1), at(2), at(3)}.normalized();
            else c.fail("waypoint rotation: expected [x, y, z] Euler degrees or [x, y, z, w]");
        } else {
            c.fail("waypoint: unknown key \"" + k + "\"");
        }
    }
}

std::string FieldCodec<game::Waypoint>::write(const game::Waypoint& v) {
    return fmt::format("{{xyz {}, xy {}, xz {}}}", FieldCodec<Vec3>::write(v.xyzPosition),
                       FieldCodec<Vec3>::write(v.xyPosition), FieldCodec<Vec3>::write(v.xzPosition));
}

}  // namespace eng
