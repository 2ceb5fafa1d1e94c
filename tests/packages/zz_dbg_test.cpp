/*
 * Steps the test track scene frame by frame under throttle and prints a trace of the car's pose,
 * velocity and wheel contact. The only thing asserted is that the scene opens; the rest is for
 * reading.
 */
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
  // a ramp
  auto& ramp = e.create_object("Ramp"); ramp.set_position({0, 0, 120}); ramp.set_euler_angles({-8, 0, 0}); ramp.add_component<BoxCollider>().size = {8, 1, 20};
  // The environment variable N sets the number of frames. The default of 100 covers 2 s, so the
  // throttle, released at frame 500, stays on throughout unless N is larger.
  int N = getenv("N") ? atoi(getenv("N")) : 100;
  float minup = 1; int mingr = 4;
  for (int i = 0; i < N; ++i) {
    e.input.set_axis("Vertical", i < 500 ? 1 : 0);
    e.input.set_axis("Horizontal", 0);
    e.frame(0.02f);
    Vec3 p = car->position(), v = rb->velocity();
    Vec3 eu = car->euler_angles();
    minup = std::min(minup, car->up().y); mingr = std::min(mingr, vc->wheels_on_ground());
    if (i % 10 == 0) printf("%d pos %.2f %.3f %.2f vel %.2f %.2f %.2f eu %.2f %.2f %.2f ground %d spd %.2f steer %.1f\n", i, p.x, p.y, p.z, v.x, v.y, v.z, eu.x, eu.y, eu.z, vc->wheels_on_ground(), vc->speed_kmh(), vc->steer_angle());
  }
  printf("minup %.3f mingr %d\n", minup, mingr);
}
