/*
 * Brings callbacks from other threads and from timers onto the main thread at the start of a
 * frame, and builds the interface pieces for the ads and consent surfaces. attach() hooks the
 * frame function into an engine and clears what the last one left. After that, post() fills the
 * waiting list under a lock, after() fills the timer list without one, and the frame function
 * drains both. Registered clients tick before the callbacks run and are asked about modality after
 * them.
 */
#include "packages/ads/house.hpp"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/registry.hpp"

namespace pkg::house {
namespace {

struct Queue {
    std::mutex lock;
    std::vector<std::function<void()>> waiting;  // guarded by lock
    std::vector<std::function<void()>> running;  // main thread only
};

// A local static is built on first use, so a post() during static initialisation already finds a
// constructed queue.
Queue& queue() {
    static Queue q;
    return q;
}

struct Timer {
    double due;
    std::function<void()> fn;
};
std::vector<Timer> g_timers;  // main thread only, in the order they were set

std::thread::id g_main = std::this_thread::get_id();
std::vector<Client> g_clients;
eng::Engine* g_engine = nullptr;

void start_of_frame(eng::Engine& e) {
    // Ticks run before the swap, so what a tick posts still runs in this frame. A tick must not
    // add a new client: growing the vector would break this loop.
    for (const Client& c : g_clients)
        if (c.tick) c.tick(e);
    Queue& q = queue();
    {
        // Held only while the lists change. A callback that calls post() would deadlock if it ran
        // under this non-recursive mutex.
        std::lock_guard<std::mutex> g(q.lock);
        // Answers that came due join the queue behind what other threads raised.
        if (!g_timers.empty()) {
            // Compacts in place: with A and C due out of A, B, C, D, B moves to slot 0, D to slot
            // 1, and the list shrinks to 2. Callbacks due together run in the order they were set,
            // not by due time.
            size_t kept = 0;
            for (size_t i = 0; i < g_timers.size(); ++i) {
                if (g_timers[i].due <= e.time.real_time + 1e-5)
                    q.waiting.push_back(std::move(g_timers[i].fn));
                else if (kept++ != i)
                    g_timers[kept - 1] = std::move(g_timers[i]);
            }
            g_timers.resize(kept);
        }
        if (!q.waiting.empty()) q.running.swap(q.waiting);
    }
    // A callback may post again: that one waits for the next frame.
    for (size_t i = 0; i < q.running.size(); ++i) {
        // One faulty callback must not cost the others nor the frame.
        try {
            if (q.running[i]) q.running[i]();
        } catch (const std::exception& ex) {
            e.log.error(std::string("Ads and consent: a callback failed: ") + ex.what());
        } catch (...) {
            e.log.error("Ads and consent: a callback failed: unknown error");
        }
    }
    q.running.clear();
    // Asked after the callbacks, so a surface that one of them opened or closed already counts in
    // this frame.
    bool modal = false;
    for (const Client& c : g_clients)
        if (c.modal && c.modal()) modal = true;
    // The surface has read its own keys; the game under it hears nothing this frame.
    if (modal) e.input.clear();
}

bool hooked(eng::Engine& e) {
    return std::find(e.frame_start.begin(), e.frame_start.end(), &start_of_frame) != e.frame_start.end();
}

}  // namespace

void post(std::function<void()> fn) {
    Queue& q = queue();
    std::lock_guard<std::mutex> g(q.lock);
    q.waiting.push_back(std::move(fn));
}

bool on_main_thread() { return std::this_thread::get_id() == g_main; }

void after(double real_seconds, std::function<void()> fn) {
    assert(on_main_thread() && "timers of the layers are set on the main thread");
    // The due time is absolute: at real time 10, a wait of 0.3 gives 10.3.
    g_timers.push_back(Timer{eng::engine().time.real_time + real_seconds, std::move(fn)});
}

void attach(eng::Engine& e) {
    assert(on_main_thread() && "the ads and consent layers are driven from the main thread");
    // The address alone is not enough: a new engine can be built where the old one stood, and its
    // frame_start then lacks the hook.
    if (g_engine == &e && hooked(e)) return;
    // A new engine: nothing of the last one's surfaces or answers may reach it.
    g_main = std::this_thread::get_id();
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> g(q.lock);
        q.waiting.clear();
    }
    queue().running.clear();
    g_timers.clear();
    for (const Client& c : g_clients)
        if (c.reset) c.reset();
    g_engine = &e;
    e.frame_start.push_back(&start_of_frame);
}

// Clients stay listed across engines. The same three pointers given again are ignored, or the tick
// would run twice a frame.
void add_client(const Client& c) {
    for (const Client& k : g_clients)
        if (k.tick == c.tick && k.modal == c.modal && k.reset == c.reset) return;
    g_clients.push_back(c);
}

eng::Object& overlay_root(std::string_view name, int sort_order) {
    eng::Engine& e = eng::engine();
    // The layer's own root lives among the kept objects; a new scene never takes it away.
    eng::Object& root = e.create_object(std::string(name));
    e.keep_across_loads(root);
    auto& c = root.add_component<eng::Canvas>();
    c.sort_order = sort_order;
    return root;
}

eng::RectTransform& place(eng::Object& o, eng::Vec2 anchor_min, eng::Vec2 anchor_max, eng::Vec2 offset,
                          eng::Vec2 size) {
    auto* rt = o.get_component<eng::RectTransform>();
    if (!rt) rt = &o.add_component<eng::RectTransform>();
    rt->anchor_min = anchor_min;
    rt->anchor_max = anchor_max;
    rt->offset = offset;
    rt->size = size;
    return *rt;
}

eng::Object& panel(eng::Object& parent, std::string name, eng::Color color) {
    eng::Object& o = parent.add_child(std::move(name));
    o.add_component<eng::Image>().color = color;
    return o;
}

eng::Text& label(eng::Object& parent, std::string name, std::string text, int font_size, eng::Color color,
                 eng::TextAlign align) {
    eng::Object& o = parent.add_child(std::move(name));
    auto& t = o.add_component<eng::Text>();
    t.text = std::move(text);
    t.font_size = font_size;
    t.color = color;
    t.alignment = align;
    return t;
}

eng::Object& button(eng::Object& parent, std::string name, std::string caption, std::function<void()> on_click) {
    eng::Object& o = panel(parent, std::move(name), {0.16f, 0.45f, 0.85f, 1});
    auto& act = o.add_component<HouseAction>();
    act.action = std::move(on_click);
    auto& b = o.add_component<eng::Button>();
    // Bound by name, so both strings must match what register_house() registers.
    b.on_click.add(o, "HouseAction", "press");
    eng::Text& t = label(o, "Caption", std::move(caption), 26, {1, 1, 1, 1}, eng::TextAlign::MiddleCenter);
    place(t.object(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    return o;
}

void register_house() {
    eng::register_class<HouseAction>("HouseAction").op("press", &HouseAction::press);
}

}  // namespace pkg::house
