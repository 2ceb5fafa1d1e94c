/*
 * Casts twenty short rays straight down over a wide, scaled box collider and prints whether each
 * hit and at what distance; nothing is asserted.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "engine/physics.hpp"
#include "support/engine_fixture.hpp"
using namespace eng;
TEST(Dbg, Ray) {
  Engine e; e.log.echo = true;
  auto& g = e.create_object("G"); g.set_position({0,-0.5f,400}); g.set_local_scale({400,1,1200}); g.add_component<BoxCollider>();
  e.frame(0.02f);
  for (float x : {0.0f, 0.85f, -0.85f, 3.3f, 17.1f}) for (float z : {0.0f, 1.65f, -1.55f, 55.5f}) {
    RaycastHit h; bool ok = raycast({x, 0.63f, z}, {0,-1,0}, 0.7f, h);
    printf("x %.2f z %.2f hit %d d %.5f\n", x, z, ok, h.distance);
  }
}
