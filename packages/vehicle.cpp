/*
 * Drives a car with Bullet's btRaycastVehicle and supplies its pedal panel and chase camera. Each
 * physics step turns throttle and steering into engine force, brake and wheel angles, and Bullet
 * turns the wheel rays into spring and tyre impulses on the chassis; each frame poses the visible
 * wheels from the result. The Bullet objects live in a Rig, built in the first physics step that
 * finds a body and dropped on disable or when the body changes. The wheels' authored places are
 * recorded once and serve every rebuild.
 */
#include "packages/vehicle.hpp"

#include <cmath>

#include "engine/physics.hpp"
#include "engine/physics_bullet.hpp"
#include "packages/drone.hpp"

namespace pkg {

using eng::Quat;
using eng::Vec3;

namespace {

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

// Share of the remaining gap to close in `dt`. The exponential makes the result independent of
// frame rate: two steps of dt / 2 leave exp(-rate * dt) of the gap, just as one step does. Rate 5
// at 0.02 s closes about 9.5 %.
float smoothing_factor(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

// Where a ray from `a` to `b` (box frame) enters a box of half sizes `h`; false when it misses
// or starts inside.
bool ray_box(const btVector3& a, const btVector3& b, const btVector3& h, btScalar& t, btVector3& normal) {
    btVector3 d = b - a;
    // Cuts the ray against the box's three pairs of faces; lo..hi is the part of it, as fractions
    // of a to b, inside all pairs so far. From y = 3 to y = -1 against half height 1, the y faces
    // are crossed at 0.5 and 1, so the ray enters at 0.5 through the top with normal +y.
    btScalar lo = 0, hi = 1;
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces the ray never crosses them: it lies between them all the
        // way or misses the box. This also avoids dividing by almost zero.
        if (std::fabs(d[i]) < btScalar(1e-9)) {
            if (a[i] < -h[i] || a[i] > h[i]) return false;
            continue;
        }
        btScalar t1 = (-h[i] - a[i]) / d[i], t2 = (h[i] - a[i]) / d[i];
        // t1 belongs to the face at -h, whose normal points to the negative side; a swap means the
        // ray comes from the other side and enters at +h.
        btScalar s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > lo) {
            lo = t1;
            axis = i;
            side = s;
        }
        hi = std::min(hi, t2);
        // The ray has left one pair of faces before entering another, or would reach the box only
        // beyond its end, since hi starts at 1.
        if (lo > hi) return false;
    }
    if (axis < 0) return false;  // starts inside
    t = lo;
    normal.setZero();
    normal[axis] = side;
    return true;
}

// Wheel rays hit solid things other than the car itself; trigger volumes on the road are not
// ground. Boxes (roads, kerbs, ramps) are hit exactly: Bullet's general convex ray test wanders
// by centimetres on large boxes, which the springs would feel as a bumpy road.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    WheelRaycaster(btCollisionWorld* world, const btCollisionObject* self) : world_(world), self_(self) {}

    // Works in two stages: the broadphase gathers objects whose bounds the ray may cross, then
    // test() narrows them to the nearest hit. A null result tells Bullet that the wheel is in the
    // air.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Gather : btBroadphaseRayCallback {
            std::vector<const btCollisionObject*>& out;
            Gather(const btVector3& a, const btVector3& b, std::vector<const btCollisionObject*>& o) : out(o) {
                btVector3 dir = (b - a).normalized();
                for (int i = 0; i < 3; ++i) {
                    // The broadphase expects these fields filled in by the callback. A zero
                    // component gets a huge inverse instead of a division by zero, and the signs
                    // pick which corner of a bounding box is met first on each axis.
                    m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
                    m_signs[i] = m_rayDirectionInverse[i] < 0;
                }
                // The ray's length, which stops the broadphase from gathering objects beyond its
                // end.
                m_lambda_max = dir.dot(b - a);
            }
            bool process(const btBroadphaseProxy* proxy) override {
                out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
                return true;
            }
        };
        found_.clear();
        Gather gather(from, to, found_);
        world_->getBroadphase()->rayTest(from, to, gather);

        // Hit fractions lie in 0..1, so 2 loses to any hit.
        best_ = 2;
        best_object_ = nullptr;
        for (const btCollisionObject* o : found_) {
            if (o == self_ || eng::bullet::is_trigger(o) || !o->getCollisionShape()) continue;
            test(o, o->getCollisionShape(), o->getWorldTransform(), from, to);
        }
        if (!best_object_) return nullptr;
        result.m_hitPointInWorld = from.lerp(to, best_);
        result.m_hitNormalInWorld = best_normal_.normalized();
        result.m_distFraction = best_;
        return const_cast<btCollisionObject*>(best_object_);
    }

private:
    void test(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& at, const btVector3& from,
              const btVector3& to) {
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            auto* box = static_cast<const btBoxShape*>(shape);
            // The ray is moved into the box's frame. A rigid transform leaves the fraction along
            // the ray unchanged, so `t` compares directly with best_; only the normal has to be
            // turned back to world space.
            btTransform inv = at.inverse();
            btScalar t;
            btVector3 n;
            if (ray_box(inv * from, inv * to, box->getHalfExtentsWithMargin(), t, n) && t < best_)
                keep(o, t, at.getBasis() * n);
            // Returns on a miss too, so a box never falls through to the general ray test below.
            return;
        }
        if (shape->isCompound()) {
            auto* c = static_cast<const btCompoundShape*>(shape);
            // Child transforms are relative to their parent and are chained on the way down, so
            // nested compounds work. The object reported stays the one that owns the whole shape.
            for (int i = 0; i < c->getNumChildShapes(); ++i)
                test(o, c->getChildShape(i), at * c->getChildTransform(i), from, to);
            return;
        }
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        btCollisionObjectWrapper w(nullptr, shape, o, at, -1, -1);
        btCollisionWorld::rayTestSingleInternal(a, b, &w, cb);
        if (cb.hasHit() && cb.m_closestHitFraction < best_) keep(o, cb.m_closestHitFraction, cb.m_hitNormalWorld);
    }
    void keep(const btCollisionObject* o, btScalar t, const btVector3& n) {
        best_ = t;
        best_normal_ = n;
        best_object_ = o;
    }

    btCollisionWorld* world_;
    const btCollisionObject* self_;
    std::vector<const btCollisionObject*> found_;
    btScalar best_ = 2;
    btVector3 best_normal_{0, 1, 0};
    const btCollisionObject* best_object_ = nullptr;
};

}  // namespace

// The raycast vehicle is stepped by hand in our physics step, just before the world's step,
// rather than as a Bullet action after it: its spring and tyre impulses then meet gravity and
// contacts in the same step, so a car at rest reads zero velocity. It keeps no registration in
// the world, so a body taken away by the physics never leaves anything dangling.
struct VehicleController::Rig {
    // Not owned. It is compared with the Rigidbody's current body to notice a replacement.
    btRigidBody* chassis = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    // Declared after the raycaster so that it is destroyed first: it keeps a plain pointer to it.
    std::unique_ptr<btRaycastVehicle> vehicle;
    // Bullet places a body's origin at its centre of mass, so wheel points handed to it are taken
    // relative to this.
    Vec3 com;                 // chassis origin in the car's frame
    std::vector<Vec3> mount;  // wheel mounts in the car's frame
};

VehicleController::VehicleController() = default;
// Defined here, where Rig is a complete type, as deleting one requires.
VehicleController::~VehicleController() { tear_down(); }

void VehicleController::tear_down() { rig_.reset(); }

// Also false when the physics has given the car another body, until the next physics step rebuilds
// the rig.
bool VehicleController::ready() const {
    auto* rb = get_component<eng::Rigidbody>();
    return rig_ && rb && eng::bullet::body_of(*rb) == rig_->chassis;
}

// Pedal 0 accelerates, 1 brakes or reverses, 2 steers left and 3 steers right, as the two input
// methods below read them. Other indices are ignored.
void VehicleController::set_pedal(int which, bool held) {
    if (which >= 0 && which < 4) pedals_[static_cast<size_t>(which)] = held;
}

void VehicleController::stop() {
    // A pedal still under a finger counts as released until it is pressed again. The input axes
    // are not cleared here, so with use_input a held key drives on at the next step.
    pedals_ = {};
    code_throttle_ = code_steer_ = 0;
    steer_ = 0;
    if (auto* rb = get_component<eng::Rigidbody>()) {
        rb->set_velocity({});
        rb->set_angular_velocity({});
    }
}

float VehicleController::throttle_input() const {
    // Sources add up and are then clamped: a pedal together with a key still gives 1, and
    // accelerate with brake cancels to 0, which physics_step treats as coasting.
    float t = code_throttle_ + (pedals_[0] ? 1.0f : 0.0f) - (pedals_[1] ? 1.0f : 0.0f);
    if (use_input) t += eng::input().axis("Vertical");
    return std::clamp(t, -1.0f, 1.0f);
}

float VehicleController::steer_input() const {
    float s = code_steer_ + (pedals_[3] ? 1.0f : 0.0f) - (pedals_[2] ? 1.0f : 0.0f);
    if (use_input) s += eng::input().axis("Horizontal");
    return std::clamp(s, -1.0f, 1.0f);
}

float VehicleController::forward_speed() const {
    auto* rb = get_component<eng::Rigidbody>();
    return rb ? eng::dot(rb->velocity(), object().forward()) : 0.0f;
}

int VehicleController::wheels_on_ground() const {
    if (!ready()) return 0;
    int n = 0;
    for (int i = 0; i < rig_->vehicle->getNumWheels(); ++i)
        n += rig_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

void VehicleController::when_enabled() {
    // Every enable is a fresh start: re-placing must not carry inputs, steering or wheel spin.
    pedals_ = {};
    code_throttle_ = code_steer_ = 0;
    steer_ = 0;
    tear_down();
    // Recorded only at the first enable. Later the wheels stand where place_wheels last put them,
    // steered, spun and sprung, and reading them again would make that pose the new rest.
    if (!rest_known_) {
        std::vector<Vec3> at;
        std::vector<Quat> turn;
        for (auto& w : wheels) {
            at.push_back(object().inverse_transform_point(w->position()));
            // The wheel's turn relative to the car; place_wheels multiplies the car's rotation
            // back in front of it.
            turn.push_back(object().rotation().conjugate() * w->rotation());
        }
        if (at.size() < 2) eng::setup_error("VehicleController needs at least two wheels");
        rest_ = std::move(at);
        rest_rot_ = std::move(turn);
        rest_known_ = true;
    }
    if (!get_component<eng::Rigidbody>()) eng::setup_error("VehicleController needs a Rigidbody on its object");
    // The rig is gone at this point, so this puts the wheels at their recorded rest poses.
    place_wheels();
}

void VehicleController::when_disabled() {
    tear_down();
    pedals_ = {};
}

void VehicleController::when_destroyed() { tear_down(); }

void VehicleController::build() {
    auto* rb = get_component<eng::Rigidbody>();
    if (!rb || rest_.size() < 2) return;  // reported when enabled
    btRigidBody* chassis = eng::bullet::body_of(*rb, true);
    if (!chassis) return;  // not in the world (yet)
    auto rig = std::make_unique<Rig>();
    rig->chassis = chassis;
    rig->com = object().inverse_transform_point(vec(chassis->getCenterOfMassPosition()));

    // An inverse mass of 0 is Bullet's mark for a body that forces do not move; 1 then avoids the
    // division by zero.
    float mass = chassis->getInvMass() > 0 ? 1.0f / chassis->getInvMass() : 1.0f;
    float g = std::fabs(eng::physics_gravity().y);
    size_t n = rest_.size();

    // Weight on each wheel at rest, from where the centre of mass sits between the axles, so
    // that each spring holds its wheel exactly at its authored place: no settling on a re-place.
    std::vector<float> share(n, 1.0f / static_cast<float>(n));
    // The first two wheels are the front axle and the others the rear. With the front at z = 1.5,
    // the rear at -1.5 and the centre of mass at 0.3, the front carries 1.8 / 3 = 0.6: 0.3 for
    // each front wheel and 0.2 for each of two rear ones.
    if (n >= 4) {
        float zf = (rest_[0].z + rest_[1].z) / 2, zr = 0;
        for (size_t i = 2; i < n; ++i) zr += rest_[i].z;
        zr /= static_cast<float>(n - 2);
        // Axles at the same z give no lever to divide by, so the equal shares stay.
        if (std::fabs(zf - zr) > 1e-3f) {
            // The clamp leaves each axle some load even when the centre of mass lies outside the
            // wheelbase.
            float front = std::clamp((rig->com.z - zr) / (zf - zr), 0.05f, 0.95f);
            share[0] = share[1] = front / 2;
            for (size_t i = 2; i < n; ++i) share[i] = (1 - front) / static_cast<float>(n - 2);
        }
    }

    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = suspension_stiffness;
    tuning.m_suspensionCompression = suspension_compression;
    tuning.m_suspensionDamping = suspension_damping;
    tuning.m_frictionSlip = friction_slip;
    tuning.m_maxSuspensionForce = mass * g * 4;
    float stiff = std::max(suspension_stiffness, 1.0f);
    // The spring's free length: room for the static compression plus the travel below rest.
    float rest_length = suspension_travel + share[0] * g / stiff;
    // Bullet multiplies the spring force by the chassis mass, so mass cancels out and a wheel
    // carrying `share` sinks by share * g / stiffness. With share 0.3, g 9.81 and stiffness 30
    // that is about 0.098, and 0.2 of travel makes a free length of 0.298. The most loaded wheel
    // decides, as all wheels share one length.
    for (size_t i = 1; i < n; ++i) rest_length = std::max(rest_length, suspension_travel + share[i] * g / stiff);
    // Bullet takes this in centimetres, hence the factor 100. Travel equal to the free length lets
    // the spring close completely.
    tuning.m_maxSuspensionTravelCm = rest_length * 100;

    rig->raycaster = std::make_unique<WheelRaycaster>(eng::bullet::dynamics_world(), chassis);
    rig->vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, rig->raycaster.get());
    // Axis indices for right, up and forward: x, y and z.
    rig->vehicle->setCoordinateSystem(0, 1, 2);
    for (size_t i = 0; i < n; ++i) {
        float static_length = rest_length - share[i] * g / stiff;
        // The mount sits above the wheel's authored place by the loaded spring's length, so a
        // wheel hanging that far below it lands exactly on rest_.
        Vec3 mount = rest_[i] + Vec3::up() * static_length;
        rig->mount.push_back(mount);
        btWheelInfo& w = rig->vehicle->addWheel(bt(mount - rig->com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                rest_length, wheel_radius, tuning, i < 2);
        w.m_rollInfluence = roll_influence;
    }
    // Sets every spring to its free length, so it has to come before the loop that writes the
    // compressed lengths.
    rig->vehicle->resetSuspension();
    for (int i = 0; i < rig->vehicle->getNumWheels(); ++i) {
        // Start each wheel compressed to its rest place, as the spring will hold it.
        rig->vehicle->getWheelInfo(i).m_raycastInfo.m_suspensionLength =
            rest_length - share[static_cast<size_t>(i)] * g / stiff;
        rig->vehicle->updateWheelTransform(i, false);
    }
    rig_ = std::move(rig);
}

void VehicleController::physics_step() {
    auto* rb = get_component<eng::Rigidbody>();
    if (!rb || !rest_known_) return;  // reported when enabled
    btRigidBody* chassis = eng::bullet::body_of(*rb, true);
    // The vehicle holds a pointer to the old chassis, so it must go before anything below uses it;
    // build() then makes a new one in this same step.
    if (rig_ && chassis != rig_->chassis) tear_down();
    if (!chassis) return;
    if (!rig_) build();
    if (!rig_) return;

    // The physics may have moved the centre of mass (colliders changed): keep the mounts put.
    Vec3 com = object().inverse_transform_point(vec(chassis->getCenterOfMassPosition()));
    // The limit is a squared distance, so shifts up to 0.001 units are ignored. Rewriting only the
    // connection points keeps spring lengths and wheel spin, which a rebuild would reset.
    if ((com - rig_->com).sqr_length() > 1e-6f) {
        rig_->com = com;
        for (int i = 0; i < rig_->vehicle->getNumWheels(); ++i)
            rig_->vehicle->getWheelInfo(i).m_chassisConnectionPointCS = bt(rig_->mount[static_cast<size_t>(i)] - com);
    }

    float dt = eng::time().delta;
    float throttle = throttle_input();
    float steer_in = steer_input();
    float fs = eng::dot(vec(chassis->getLinearVelocity()), object().forward());
    // Dividing by 3.6 turns km/h into m/s: 90 becomes 25. The floor of 0.1 keeps the divisions by
    // these speeds away from zero.
    float top = std::max(top_speed / 3.6f, 0.1f);
    float back = std::max(reverse_speed / 3.6f, 0.1f);
    // Full force up to 90 % of the limit, then a straight fall to none at the limit. For a limit
    // of 25, a speed of 22.5 gives 1, 24 gives 0.4 and 25 gives 0.
    auto taper = [](float v, float vmax) { return std::clamp((vmax - v) / (0.1f * vmax), 0.0f, 1.0f); };

    float engine = 0, brake = 0;
    // Input against the motion brakes until the car is slower than 0.5, and only then does the
    // engine push the other way. Full throttle while rolling back at 2 therefore gives full brake
    // and no engine force. In reverse the negative throttle makes the engine force negative.
    if (throttle > 0.01f) {
        if (fs < -0.5f) brake = throttle * max_brake_force;
        else engine = throttle * max_motor_force * taper(fs, top);
    } else if (throttle < -0.01f) {
        if (fs > 0.5f) brake = -throttle * max_brake_force;
        else engine = throttle * max_motor_force * taper(-fs, back);
    } else {
        // Rolling out; standing, the brakes hold it.
        brake = std::fabs(fs) < 0.3f ? max_brake_force : rolling_brake_force;
    }
    // Past the limit the taper has already cut the engine to 0; this adds drag, for instance
    // downhill. Taking the larger value keeps a harder brake already chosen.
    if (engine == 0 && (fs > top || -fs > back)) brake = std::max(brake, rolling_brake_force);

    float speed_share = std::clamp(std::fabs(fs) / top, 0.0f, 1.0f);
    // The available lock shrinks with speed: a maximum of 30 degrees with high_speed_steer 0.4
    // leaves 30 * 0.7 = 21 at half of top speed.
    float lock = max_steer_angle * eng::lerpf(1.0f, high_speed_steer, speed_share);
    // steer_ stays in degrees and moves by at most steer_speed * dt per step, so a key press does
    // not throw the wheels over at once. It is converted to radians only when handed to Bullet.
    steer_ = eng::move_towards(steer_, steer_in * lock, steer_speed * dt);

    int n = rig_->vehicle->getNumWheels();
    int driven = 0;
    auto drives = [&](int i) {
        switch (drive) {
            case Drive::Front: return i < 2;
            // With fewer than three wheels there is no rear axle, so rear drive falls back to all
            // of them.
            case Drive::Rear: return i >= 2 || n < 3;
            default: return true;
        }
    };
    for (int i = 0; i < n; ++i) driven += drives(i);
    for (int i = 0; i < n; ++i) {
        // The force is split over the driven wheels, so the total is the same for every drive
        // layout. Undriven wheels get an explicit 0 because Bullet keeps the last value set.
        rig_->vehicle->applyEngineForce(drives(i) && driven ? engine / static_cast<float>(driven) : 0.0f, i);
        // Bullet takes the brake as the largest impulse per step at each wheel.
        rig_->vehicle->setBrake(brake / static_cast<float>(n) * dt, i);
        rig_->vehicle->setSteeringValue(i < 2 ? steer_ * eng::kDeg2Rad : 0.0f, i);
    }
    // A car at rest may have been put to sleep, and the update below is skipped for a sleeping
    // body, so input has to wake it first.
    if (engine != 0 || std::fabs(steer_in) > 0.01f) chassis->activate(true);
    // Asleep, Bullet neither integrates the body nor clears what we would add to it.
    if (chassis->isActive()) rig_->vehicle->updateVehicle(dt);
}

void VehicleController::place_wheels() {
    for (int i = 0; i < wheels.size() && static_cast<size_t>(i) < rest_.size(); ++i) {
        if (!wheels[i]) continue;
        auto& w = *wheels[i];
        Vec3 centre = rest_[static_cast<size_t>(i)];
        Quat turn = Quat::identity();
        if (rig_) {
            const btWheelInfo& info = rig_->vehicle->getWheelInfo(i);
            // Measures down from the mount by the spring's current length. At the static length
            // this gives rest_ again, so wheels do not jump when the rig appears or goes.
            centre = rig_->mount[static_cast<size_t>(i)] - Vec3::up() * info.m_raycastInfo.m_suspensionLength;
            // The right-hand factor applies first: the wheel spins about its axle and is then
            // steered about the car's up axis. Wrapping the accumulated rotation to one turn keeps
            // the angle small after a long drive.
            turn = Quat::angle_axis(info.m_steering * eng::kRad2Deg, Vec3::up()) *
                   Quat::angle_axis(std::fmod(info.m_rotation, 2 * eng::kPi) * eng::kRad2Deg, Vec3::right());
        }
        w.set_position(object().transform_point(centre));
        // The authored turn applies before spin and steering, so a wheel model that was placed
        // rotated keeps its orientation on the axle.
        w.set_rotation(object().rotation() * turn * rest_rot_[static_cast<size_t>(i)]);
    }
}

void VehicleController::every_frame() { place_wheels(); }

// ---- CarControls ----

void CarControls::press(int which, bool on) {
    // Remembers which pedals this panel pressed, so when_disabled releases those and leaves pedals
    // set by other callers alone.
    held_[static_cast<size_t>(which)] = on;
    vehicle->set_pedal(which, on);
}

// The panel writes neither axis itself. Carrying the names makes them read neutral while it is
// off, so a car with use_input then gets nothing from keys or sticks either, unless another
// enabled control carries them.
void CarControls::when_enabled() { carried_.enable(eng::input(), {"Horizontal", "Vertical"}); }

void CarControls::when_disabled() {
    // A finger on a pedal when the canvas goes away never lifts: let go of everything.
    for (int i = 0; i < 4; ++i) {
        if (held_[static_cast<size_t>(i)] && vehicle) vehicle->set_pedal(i, false);
        held_[static_cast<size_t>(i)] = false;
    }
    carried_.disable();
}

void CarControls::when_destroyed() { carried_.destroy(); }

// ---- VehicleCamera ----

Vec3 VehicleCamera::wanted_position() const {
    Vec3 f = target->forward();
    // Only the heading counts, so the camera does not dip or climb as the car pitches over a ramp.
    // For a car at the origin facing +z, distance 6 and height 2.5 give (0, 2.5, -6).
    Vec3 flat = Vec3{f.x, 0, f.z}.normalized();
    // A target pointing straight up or down has no horizontal heading, so the world's forward
    // takes its place.
    if (flat.sqr_length() < 1e-6f) flat = Vec3::forward();
    return target->position() - flat * distance + Vec3::up() * height;
}

// Takes the viewpoint as an argument so callers can aim from the place the camera is about to
// have.
Quat VehicleCamera::wanted_rotation(const Vec3& from) const {
    Vec3 look = target->position() + Vec3::up() * look_height - from;
    // With the camera on the look point there is no direction to face, so the current rotation
    // stays.
    return look.sqr_length() > 1e-8f ? Quat::look_rotation(look) : object().rotation();
}

void VehicleCamera::snap() {
    Vec3 p = wanted_position();
    object().set_position(p);
    object().set_rotation(wanted_rotation(p));
}

void VehicleCamera::when_enabled() {
    if (!target) eng::setup_error("VehicleCamera has no target");
    // Starts in place, so the view does not sweep in from wherever the camera object was.
    snap();
}

void VehicleCamera::after_every_frame() {
    if (!target) return;  // reported when enabled
    float dt = eng::time().delta;
    // Position comes first because the rotation below aims from the new place; aiming from the old
    // one would lag by a frame of movement. The two rates are independent.
    Vec3 p = eng::lerp(object().position(), wanted_position(), smoothing_factor(position_smoothing, dt));
    object().set_position(p);
    float k = smoothing_factor(rotation_smoothing, dt);
    object().set_rotation(Quat::slerp(object().rotation(), wanted_rotation(p), k));
}

// ---- registration ----

void register_vehicle_and_drone() {
    // This function has its own guard, so calling it directly as well as through register_packages
    // registers the classes once.
    static bool done = false;
    if (done) return;
    done = true;
    // Field and operation strings are the names scenes refer to; renaming a member is harmless as
    // long as its string stays.
    eng::register_class<VehicleController>("VehicleController")
        .field("wheels", &VehicleController::wheels)
        .field("drive", &VehicleController::drive)
        .field("max_motor_force", &VehicleController::max_motor_force)
        .field("max_brake_force", &VehicleController::max_brake_force)
        .field("max_steer_angle", &VehicleController::max_steer_angle)
        .field("steer_speed", &VehicleController::steer_speed)
        .field("high_speed_steer", &VehicleController::high_speed_steer)
        .field("top_speed", &VehicleController::top_speed)
        .field("reverse_speed", &VehicleController::reverse_speed)
        .field("wheel_radius", &VehicleController::wheel_radius)
        .field("suspension_travel", &VehicleController::suspension_travel)
        .field("suspension_stiffness", &VehicleController::suspension_stiffness)
        .field("suspension_damping", &VehicleController::suspension_damping)
        .field("suspension_compression", &VehicleController::suspension_compression)
        .field("friction_slip", &VehicleController::friction_slip)
        .field("roll_influence", &VehicleController::roll_influence)
        .field("rolling_brake_force", &VehicleController::rolling_brake_force)
        .field("use_input", &VehicleController::use_input)
        .op("stop", &VehicleController::stop);
    eng::register_class<CarControls>("CarControls")
        .field("vehicle", &CarControls::vehicle)
        .op("accelerate_down", &CarControls::accelerate_down)
        .op("accelerate_up", &CarControls::accelerate_up)
        .op("brake_down", &CarControls::brake_down)
        .op("brake_up", &CarControls::brake_up)
        .op("left_down", &CarControls::left_down)
        .op("left_up", &CarControls::left_up)
        .op("right_down", &CarControls::right_down)
        .op("right_up", &CarControls::right_up);
    eng::register_class<VehicleCamera>("VehicleCamera")
        .field("target", &VehicleCamera::target)
        .field("distance", &VehicleCamera::distance)
        .field("height", &VehicleCamera::height)
        .field("look_height", &VehicleCamera::look_height)
        .field("position_smoothing", &VehicleCamera::position_smoothing)
        .field("rotation_smoothing", &VehicleCamera::rotation_smoothing);
    register_drone();
}

}  // namespace pkg
