#pragma once
// Draws Dear ImGui's draw lists with OpenGL 3.3 or ES 3.0 (our own small back end: Debian's
// OpenGL 3 back end loads desktop OpenGL by itself and cannot serve an ES context).
#include <imgui.h>

#include <string>

#include "platform/gl_util.hpp"

namespace plat {

class DrawListRenderer {
public:
    bool init(std::string& error);
    void shutdown();
    // The atlas's pixels become a texture whose id the atlas then carries.
    GLuint upload_font(ImFontAtlas& atlas);
    void render(const ImDrawData* d, int width, int height);

private:
    GLuint prog_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
    GLint u_proj_ = -1, u_tex_ = -1;
};

}  // namespace plat
