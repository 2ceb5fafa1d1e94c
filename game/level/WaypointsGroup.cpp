/*
 * Holds one path's waypoints and points each back at this group, which GetPosition needs to place
 * them in the world.
 */
#include "game/level/WaypointsGroup.hpp"

#include <nlohmann/json.hpp>

#include "engine/registry.hpp"

namespace game {

void WaypointsGroup::when_created() {
    for (auto& wp : waypoints) wp.wpGroup = this;
}

eng::List<Waypoint>& WaypointsGroup::GetWaypointChildren(bool reparent) {
    if (reparent)
        for (auto& wp : waypoints) wp.wpGroup = this;
    return waypoints;
}

// Leaves wpGroup as it came; GetWaypointChildren(true) links the new entry.
void WaypointsGroup::AddWaypoint(const Waypoint& wp) { waypoints.push_back(wp); }

void register_WaypointsGroup() {
    eng::register_class<WaypointsGroup>("WaypointsGroup")
        .field("XYZConstraint", &WaypointsGroup::XYZConstraint)
        .field("waypoints", &WaypointsGroup::waypoints);
}

}  // namespace game
