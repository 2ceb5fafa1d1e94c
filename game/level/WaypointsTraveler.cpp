/*
 * Moves an object leg by leg along a private copy of a path. Enabling copies the group selected by
 * EndScene::counter, the first frame records the starting pose and prepares the first leg, and
 * each later frame runs the step in moveFunc until it reports arrival, when NextWaypoint sets up
 * the next leg. The same counter also decides what happens at the end of a path that stops.
 */
#include "game/level/WaypointsTraveler.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"
#include "game/level/EndScene.hpp"
#include "game/level/WaypointsGroup.hpp"

namespace game {

namespace {

// Copies the waypoints, so later edits to the group's list do not show here until the path is
// taken again. A null group leaves the list empty.
void take_path(eng::List<Waypoint>& into, WaypointsGroup* group) {
    into.items.clear();
    if (!group) return;
    into = group->waypoints;
    // The copy must keep pointing at its group even when the group is set up after us.
    for (auto& wp : into)
        if (!wp.wpGroup) wp.wpGroup = group;
}

}  // namespace

void WaypointsTraveler::when_enabled() {
    eng::log("on");
    // With no groups assigned, waypointsList keeps what it already holds. Otherwise the counter
    // must be a valid index into Waypoints.
    if (Waypoints.size() > 0) take_path(waypointsList, &*Waypoints[EndScene::counter]);
}

void WaypointsTraveler::first_frame() {
    positionOriginal = object().position();
    rotationOriginal = object().rotation();
    ResetTraveler();
    // Set last, because NextWaypoint inside the reset can change isMoving.
    isMoving = AutoStart;
}

void WaypointsTraveler::every_frame() {
    if (isMoving && moveFunc)
        if ((this->*moveFunc)()) NextWaypoint();
}

// Replaces the path in the current slot but not the leg under way; the new points are used from
// the next NextWaypoint or ResetTraveler.
void WaypointsTraveler::SetWaypointsGroup(WaypointsGroup* group) {
    Waypoints[EndScene::counter] = eng::Ref<WaypointsGroup>(group);
    take_path(waypointsList, group);
}

void WaypointsTraveler::ResetTraveler() {
    object().set_position(positionOriginal);
    object().set_rotation(rotationOriginal);
    StartAtIndex(StartIndex, AutoPositionAtStart);
    // StartAtIndex leaves the index one short of the start, so this step, with travelIndexCounter
    // at 1, lands on it. The reverse sign is set only afterwards, for the following legs.
    NextWaypoint();
    travelIndexCounter = StartTravelDirection == TravelDirection::REVERSE ? -1 : 1;
    moveFunc = StartingMovementType == MovementType::LERP ? &WaypointsTraveler::MoveLerpSimple
                                                          : &WaypointsTraveler::MoveForwardToNext;
}

// REVERSE counts from the far end: with 5 points, ndx 1 becomes 5 - 1 - 1 = 3 and positionIndex 2.
// Out-of-range values are clamped, so a forward 9 becomes 4.
void WaypointsTraveler::StartAtIndex(int ndx, bool autoPosition) {
    int count = waypointsList.size();
    if (StartTravelDirection == TravelDirection::REVERSE) ndx = count - 1 - ndx;
    if (ndx < 0)
        ndx = 0;
    else if (ndx > count - 1)
        ndx = count - 1;
    positionIndex = ndx - 1;
    if (autoPosition) object().set_position(waypointsList[ndx].GetPosition(XYZConstraint));
}

void WaypointsTraveler::NextWaypoint() {
    int count = waypointsList.size();
    if (count == 0) return;
    int last = count - 1;
    // An end counts only when heading outwards, so the first step from index -1 is not stopped.
    // LOOP falls through to the wrap below.
    bool at_end = (positionIndex == 0 && travelIndexCounter < 0) || (positionIndex == last && travelIndexCounter > 0);
    if (at_end) {
        if (EndReachedBehavior == EndpointBehavior::PINGPONG) {
            // With 4 points, arriving at index 3 flips the step to -1 and the next target is index
            // 2.
            travelIndexCounter = -travelIndexCounter;
        } else if (EndReachedBehavior == EndpointBehavior::STOP) {
            // Only the walk out hands back to the end scene; the walk back just holds at its end.
            if (EndScene::counter == 0) {
                // Cleared before the call, so whatever stop_walking sets on this traveler is not
                // overwritten.
                isMoving = false;
                if (EndScene::instance) EndScene::instance->stop_walking();
            } else {
                isMoving = true;
            }
            return;
        }
    }

    positionIndex += travelIndexCounter;
    if (positionIndex > last)
        positionIndex = 0;
    else if (positionIndex < 0)
        positionIndex = last;

    nextPosition = waypointsList[positionIndex].GetPosition(XYZConstraint);
    eng::Vec3 here = object().position();
    // Keeping the object's own coordinate on the unused axis holds the walk in its plane and
    // leaves that gap out of the leg's length.
    if (XYZConstraint == PositionConstraint::XY)
        nextPosition.z = here.z;
    else if (XYZConstraint == PositionConstraint::XZ)
        nextPosition.y = here.y;

    startPosition = here;
    destinationPosition = nextPosition;
    distanceToNextWaypoint = eng::distance(startPosition, destinationPosition);
    distanceTraveled = 0;
}

// Places the object from the leg's start each frame: with length 10, speed 5 and frames of 0.5,
// the fraction grows by 0.25 and the leg ends on the fourth. Any excess distance is dropped, not
// carried into the next leg.
bool WaypointsTraveler::MoveLerpSimple() {
    if (MoveSpeed < 0) MoveSpeed = 0;
    float dt = eng::time().delta;
    timeTraveled += dt;
    distanceTraveled += dt * MoveSpeed;
    // Two waypoints in the same spot make a leg of length zero: it is walked at once.
    float fraction = distanceToNextWaypoint > 0 ? distanceTraveled / distanceToNextWaypoint : 1.0f;
    object().set_position(eng::lerp(startPosition, destinationPosition, eng::clamp01(fraction)));
    LookAtTarget();
    return fraction >= 1;
}

bool WaypointsTraveler::MoveForwardToNext() {
    if (MoveSpeed < 0) MoveSpeed = 0;
    float step = eng::time().delta * MoveSpeed;
    // Snaps to the target once it is nearer than one step, which would otherwise overshoot it.
    if (eng::distance(object().position(), destinationPosition) < step) {
        object().set_position(destinationPosition);
        return true;
    }
    // This mode moves along the object's own heading, so it must turn to arrive. A speed of zero,
    // which means no turning in the lerp mode, becomes a practically instant turn here.
    if (LookAtSpeed <= 0) LookAtSpeed = std::numeric_limits<float>::max();
    LookAtTarget();
    eng::Vec3 axis = XYZConstraint == PositionConstraint::XY ? object().up() : object().forward();
    object().set_position(object().position() + axis * step);
    return false;
}

void WaypointsTraveler::LookAtTarget() {
    if (LookAtSpeed <= 0) return;
    eng::Vec3 dir = nextPosition - object().position();
    // Standing on the target gives no direction; keep the heading rather than snap to a default.
    if (dir.sqr_length() < 1e-12f) return;
    eng::Quat target;
    if (XYZConstraint == PositionConstraint::XY) {
        // The up axis is the heading in this plane, hence the 90 taken off: a target straight
        // above gives 90 - 90 = 0.
        float angle = std::atan2(dir.y, dir.x) * eng::kRad2Deg - 90;
        target = eng::Quat::angle_axis(angle, eng::Vec3::forward());
    } else if (XYZConstraint == PositionConstraint::XZ) {
        // Measured from the z axis: a target along +z gives 0, one along +x gives 90.
        float angle = std::atan2(dir.x, dir.z) * eng::kRad2Deg;
        target = eng::Quat::angle_axis(angle, eng::Vec3::up());
    } else {
        target = eng::Quat::look_rotation(dir);
    }
    object().set_rotation(eng::rotate_towards(object().rotation(), target, LookAtSpeed * eng::time().delta));
}

void register_WaypointsTraveler() {
    using W = WaypointsTraveler;
    // moveFunc is not registered; it is derived from StartingMovementType in ResetTraveler, so a
    // changed type takes effect only at the next reset.
    eng::register_class<W>("WaypointsTraveler")
        .field("Waypoints", &W::Waypoints)
        .field("XYZConstraint", &W::XYZConstraint)
        .field("AutoStart", &W::AutoStart)
        .field("MoveSpeed", &W::MoveSpeed)
        .field("LookAtSpeed", &W::LookAtSpeed)
        .field("StartIndex", &W::StartIndex)
        .field("AutoPositionAtStart", &W::AutoPositionAtStart)
        .field("StartTravelDirection", &W::StartTravelDirection)
        .field("EndReachedBehavior", &W::EndReachedBehavior)
        .field("StartingMovementType", &W::StartingMovementType)
        .field("positionIndex", &W::positionIndex)
        .field("waypointsList", &W::waypointsList)
        .field("nextPosition", &W::nextPosition)
        .field("startPosition", &W::startPosition)
        .field("destinationPosition", &W::destinationPosition)
        .field("distanceToNextWaypoint", &W::distanceToNextWaypoint)
        .field("distanceTraveled", &W::distanceTraveled)
        .field("timeTraveled", &W::timeTraveled)
        .field("travelIndexCounter", &W::travelIndexCounter)
        .field("isMoving", &W::isMoving)
        .field("positionOriginal", &W::positionOriginal)
        .op("Move", &W::Move)
        .op("ResetTraveler", &W::ResetTraveler);
}

}  // namespace game
