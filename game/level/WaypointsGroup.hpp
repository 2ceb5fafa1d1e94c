#pragma once
// One walking path: a list of waypoints placed relative to this object.
#include "engine/object.hpp"
#include "game/level/Waypoint.hpp"

namespace game {

class WaypointsGroup : public eng::Behaviour {
public:
    PositionConstraint XYZConstraint = PositionConstraint::XYZ;
    eng::List<Waypoint> waypoints;

    void when_created() override;

    eng::List<Waypoint>& GetWaypointChildren(bool reparent = true);
    void AddWaypoint(const Waypoint& wp);
};

void register_WaypointsGroup();

}  // namespace game
