#pragma once
// Small OpenGL helpers shared by the scene and interface renderers. Needs a current context.
#include <epoxy/gl.h>

#include <string>

namespace plat {

// The shading language the programs are written for: desktop GLSL 3.30 or GLSL ES 3.00. Set
// once, after the context is made and before any program is built.
void set_gles(bool on);
bool gles();

// Compiles and links a vertex + fragment program; 0 and a message on failure. Sources carry no
// #version line: the context's header and then `defines` go in front of each.
GLuint make_program(const char* vertex_src, const char* fragment_src, std::string& error,
                    const std::string& defines = {});

}  // namespace plat
