#pragma once
// Walks its object along one of several waypoint paths; the path is picked by the end scene's
// counter, and the end of the path out hands back to the end scene.
#include "engine/object.hpp"
#include "game/level/Waypoint.hpp"

namespace game {

class WaypointsGroup;

class WaypointsTraveler : public eng::Behaviour {
public:
    using MoveStep = bool (WaypointsTraveler::*)();

    eng::List<eng::Ref<WaypointsGroup>> Waypoints;
    PositionConstraint XYZConstraint = PositionConstraint::XYZ;
    bool AutoStart = false;
    float MoveSpeed = 5;
    float LookAtSpeed = 3;
    int StartIndex = 0;
    bool AutoPositionAtStart = true;
    TravelDirection StartTravelDirection = TravelDirection::FORWARD;
    EndpointBehavior EndReachedBehavior = EndpointBehavior::LOOP;
    MovementType StartingMovementType = MovementType::LERP;
    MoveStep moveFunc = nullptr;
    int positionIndex = -1;
    eng::List<Waypoint> waypointsList;
    eng::Vec3 nextPosition;
    eng::Vec3 startPosition;
    eng::Vec3 destinationPosition;
    float distanceToNextWaypoint = 0;
    float distanceTraveled = 0;
    float timeTraveled = 0;
    int travelIndexCounter = 1;
    bool isMoving = false;
    eng::Vec3 positionOriginal;
    eng::Quat rotationOriginal;

    void when_enabled() override;
    void first_frame() override;
    void every_frame() override;

    void Move(bool flag) { isMoving = flag; }
    void SetWaypointsGroup(WaypointsGroup* group);
    void ResetTraveler();
    void StartAtIndex(int ndx, bool autoPosition = true);
    bool IsMoving() const { return isMoving; }

private:
    void NextWaypoint();
    bool MoveLerpSimple();
    bool MoveForwardToNext();
    void LookAtTarget();
};

void register_WaypointsTraveler();

}  // namespace game
