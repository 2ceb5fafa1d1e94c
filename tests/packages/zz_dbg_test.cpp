#include <gtest/gtest.h>
#include <cstdio>
#include "engine/builtins.hpp"
#include "engine/physics.hpp"
#include "engine/scene_file.hpp"
#include "packages/vehicle.hpp"
#include "support/engine_fixture.hpp"
using namespace eng;
TEST(Dbg, Car) {
  Engine e; e.log.echo = true;
  e.builder = make_file_scene_builder(MEDIBOT_SOURCE_DIR "/assets");
  ASSERT_TRUE(e.open_scene_now({90, "test track", "scenes/test_track.json"}));
  Object* car = e.find_path("/Vehicle/Car");
  auto* vc = car->get_component<pkg::VehicleController>();
  auto* rb = car->get_component<Rigidbody>();
  for (int i = 0; i < 400; ++i) {
    if (i == 50) e.input.set_axis("Vertical", 1);
    e.frame(0.02f);
    Vec3 p = car->position(), v = rb->velocity();
    if (i % 10 == 0 || i < 5) printf("%d pos %.3f %.3f %.3f vel %.3f %.3f %.3f up %.3f ground %d spd %.2f\n", i, p.x, p.y, p.z, v.x, v.y, v.z, car->up().y, vc->wheels_on_ground(), vc->speed_kmh());
  }
}
