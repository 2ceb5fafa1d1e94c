#pragma once
// One point of a walking path, stored relative to its group's scene object.
#include <array>
#include <string_view>

#include "engine/registry.hpp"

namespace game {

enum class PositionConstraint { XYZ = 0, XY = 1, XZ = 2 };
enum class TravelDirection { FORWARD = 0, REVERSE = 1 };
enum class EndpointBehavior { STOP = 0, LOOP = 1, PINGPONG = 2 };
enum class MovementType { LERP = 0, FORWARD_TRANSLATE = 1 };

class WaypointsGroup;

struct Waypoint {
    eng::Vec3 position;
    eng::Quat rotation;
    eng::Vec3 xyzPosition;
    eng::Vec3 xyPosition;
    eng::Vec3 xzPosition;
    eng::Ref<WaypointsGroup> wpGroup;

    // World position: the group's object plus the offset kept for the constraint in use.
    eng::Vec3 GetPosition(PositionConstraint constraint = PositionConstraint::XYZ);
    void UpdatePosition(const eng::Vec3& delta, PositionConstraint constraint);
};

}  // namespace game

template <>
struct eng::EnumNames<game::PositionConstraint> {
    static constexpr std::array<std::string_view, 3> names{"XYZ", "XY", "XZ"};
};
template <>
struct eng::EnumNames<game::TravelDirection> {
    static constexpr std::array<std::string_view, 2> names{"FORWARD", "REVERSE"};
};
template <>
struct eng::EnumNames<game::EndpointBehavior> {
    static constexpr std::array<std::string_view, 3> names{"STOP", "LOOP", "PINGPONG"};
};
template <>
struct eng::EnumNames<game::MovementType> {
    static constexpr std::array<std::string_view, 2> names{"LERP", "FORWARD_TRANSLATE"};
};

// Scene files give a waypoint as {"xyzPosition": [x,y,z], "xyPosition": ..., "xzPosition": ...,
// "position": ..., "rotation": [x,y,z] Euler degrees or [x,y,z,w]}; missing keys stay zero.
template <>
struct eng::FieldCodec<game::Waypoint> {
    static constexpr const char* type = "waypoint";
    static void read(game::Waypoint& v, const json& j, LoadContext& c);
    static std::string write(const game::Waypoint& v);
};
