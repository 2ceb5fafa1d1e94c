#include "game/level/Waypoint.hpp"

#include <fmt/format.h>

#include "game/level/WaypointsGroup.hpp"

namespace game {

eng::Vec3 Waypoint::GetPosition(PositionConstraint constraint) {
    if (wpGroup) constraint = wpGroup->XYZConstraint;
    switch (constraint) {
        case PositionConstraint::XY: position = xyPosition; break;
        case PositionConstraint::XZ: position = xzPosition; break;
        default: position = xyzPosition; break;
    }
    return wpGroup ? wpGroup->object().position() + position : position;
}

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
    v = game::Waypoint{};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k == "position") FieldCodec<Vec3>::read(v.position, *it, c);
        else if (k == "xyzPosition") FieldCodec<Vec3>::read(v.xyzPosition, *it, c);
        else if (k == "xyPosition") FieldCodec<Vec3>::read(v.xyPosition, *it, c);
        else if (k == "xzPosition") FieldCodec<Vec3>::read(v.xzPosition, *it, c);
        else if (k == "rotation") {
            const json& r = *it;
            bool numbers = r.is_array() && std::all_of(r.begin(), r.end(), [](const json& x) { return x.is_number(); });
            if (numbers && r.size() == 3) v.rotation = Quat::euler(r[0].get<float>(), r[1].get<float>(), r[2].get<float>());
            else if (numbers && r.size() == 4)
                v.rotation = Quat{r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()}.normalized();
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
